#include "RtMidiOutput.h"

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>

#include "MidiWire.h"
#include "QuietAudioLibraries.h"

namespace {

constexpr const char* kClientName = "Tonfalo";

// RtMidi reports failures through this callback instead of throwing (or, in JACK's openPort
// without a server, going on with a null client). Throwing here turns every failure into an
// exception the caller catches.
void ThrowRtMidiError(RtMidiError::Type type, const std::string& text, void*) {
  throw RtMidiError(text, type);
}

// RtMidi's constructors print their failures on std::cerr before an error callback can be set;
// while one runs, those lines go here instead.
class TQuietCerr {
 public:
  TQuietCerr() : FSaved(std::cerr.rdbuf(FSink.rdbuf())) {}
  ~TQuietCerr() { std::cerr.rdbuf(FSaved); }
  TQuietCerr(const TQuietCerr&) = delete;
  TQuietCerr& operator=(const TQuietCerr&) = delete;

 private:
  std::ostringstream FSink;
  std::streambuf* FSaved;
};

}  // namespace

// A client of our own that is never activated (no processing, no ports): JACK tells it when the
// server shuts down, which RtMidi keeps to itself, and it reads the server's port list.
class TJackWatch {
 public:
  TJackWatch() : FClient(jack_client_open("Tonfalo-watch", JackNoStartServer, nullptr)) {
    if (FClient) jack_on_info_shutdown(FClient, &ServerGone, this);
  }
  ~TJackWatch() {
    if (FClient) jack_client_close(FClient);
  }
  TJackWatch(const TJackWatch&) = delete;
  TJackWatch& operator=(const TJackWatch&) = delete;

  bool Answers() const { return FClient != nullptr; }
  // Why the server is gone, in Japanese; empty while it runs.
  std::string Gone() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FGone;
  }

 private:
  static void ServerGone(jack_status_t, const char* reason, void* data) {
    auto* watch = static_cast<TJackWatch*>(data);
    std::lock_guard<std::mutex> lock(watch->FLock);
    watch->FGone = std::string("JACK サーバーが動いていません（") +
                   (reason && *reason ? reason : "shut down") + "）";
  }

  jack_client_t* FClient;
  mutable std::mutex FLock;
  std::string FGone;
};

std::string ListedPortName(const std::string& rawName, bool alsa) {
  if (!alsa) return rawName;
  // From the end: digits, ':', digits, then the blank before them.
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t end = rawName.size();
  std::size_t i = end;
  while (i > 0 && isDigit(rawName[i - 1])) --i;
  if (i == end || i == 0 || rawName[i - 1] != ':') return rawName;
  end = --i;
  while (i > 0 && isDigit(rawName[i - 1])) --i;
  if (i == end || i == 0 || (rawName[i - 1] != ' ' && rawName[i - 1] != '\t')) return rawName;
  while (i > 0 && (rawName[i - 1] == ' ' || rawName[i - 1] == '\t')) --i;
  return rawName.substr(0, i);
}

struct TRtMidiOutput::TApi {
  RtMidi::Api Kind;
  std::unique_ptr<RtMidiOut> Out;
  std::unique_ptr<TJackWatch> Jack;  // JACK's: asked before RtMidi, which cannot tell

  // The server is gone: RtMidi is not asked again (its client has lost the server).
  bool Gone() const { return Jack && !Jack->Gone().empty(); }
  // Its ports as RtMidi names them; none once the server is gone.
  std::vector<std::string> RawNames() const {
    std::vector<std::string> names;
    if (Gone()) return names;
    const unsigned count = Out->getPortCount();
    for (unsigned i = 0; i < count; ++i) names.push_back(Out->getPortName(i));
    return names;
  }
};

void KeepJackServerStopped() {
  const char* value = std::getenv("JACK_NO_START_SERVER");
  if (!value || std::strcmp(value, "1") != 0) setenv("JACK_NO_START_SERVER", "1", 1);
}

TRtMidiOutput::TRtMidiOutput() {
  KeepJackServerStopped();
  QuietAudioLibraries();
  std::vector<RtMidi::Api> compiled;
  RtMidi::getCompiledApi(compiled);
  for (RtMidi::Api kind : {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK}) {
    if (std::find(compiled.begin(), compiled.end(), kind) == compiled.end()) continue;
    auto api = std::make_unique<TApi>();
    api->Kind = kind;
    if (kind == RtMidi::UNIX_JACK) {
      // RtMidi's JACK output makes a new buffer on every failed attempt to reach the server and
      // keeps only the last, so without a server it is not even asked.
      api->Jack = std::make_unique<TJackWatch>();
      if (!api->Jack->Answers()) continue;
    }
    std::vector<std::string> rawNames;
    try {
      {
        TQuietCerr quiet;
        api->Out = std::make_unique<RtMidiOut>(kind, kClientName);
      }
      api->Out->setErrorCallback(&ThrowRtMidiError);
      rawNames = api->RawNames();
    } catch (...) {
      continue;  // this API cannot start here: no ports from it
    }
    for (const std::string& raw : rawNames)
      FPorts.push_back(TPort{api.get(), raw, ListedPortName(raw, kind == RtMidi::LINUX_ALSA)});
    FApis.push_back(std::move(api));
  }
}

TRtMidiOutput::~TRtMidiOutput() { ClosePort(); }

std::vector<std::string> TRtMidiOutput::PortNames() {
  std::vector<std::string> names;
  for (const TPort& port : FPorts) names.push_back(port.Name);
  return names;
}

bool TRtMidiOutput::RefreshPorts() {
  std::vector<TPort> ports;
  bool openListed = false;
  for (const auto& api : FApis) {
    std::vector<std::string> rawNames;
    try {
      rawNames = api->RawNames();
    } catch (...) {
      // listed as having no ports this time
    }
    for (const std::string& raw : rawNames) {
      ports.push_back(TPort{api.get(), raw, ListedPortName(raw, api->Kind == RtMidi::LINUX_ALSA)});
      if (api.get() == FOpenApi && raw == FOpenRawName) openListed = true;
    }
  }
  if (FOpenApi && FLost.empty()) {
    if (FOpenApi->Gone())
      FLost = FOpenApi->Jack->Gone();
    else if (!openListed)
      FLost = "デバイスが見つかりません（" + FOpenRawName + "）";
  }
  const bool changed = !std::equal(
      ports.begin(), ports.end(), FPorts.begin(), FPorts.end(),
      [](const TPort& a, const TPort& b) { return a.Api == b.Api && a.RawName == b.RawName; });
  FPorts = std::move(ports);
  return changed;
}

std::string TRtMidiOutput::Lost() {
  if (!FOpenApi) return {};
  if (FOpenApi->Gone()) return FOpenApi->Jack->Gone();  // the cause of any port gone with it
  return FLost;
}

void TRtMidiOutput::OpenPort(std::int32_t index) {
  ClosePort();
  if (index < 0 || index >= static_cast<std::int32_t>(FPorts.size())) throw NoSuchPortError(index);
  const TPort& port = FPorts[static_cast<std::size_t>(index)];
  if (port.Api->Gone()) throw std::runtime_error(port.Api->Jack->Gone());
  std::string reason = "ポートがなくなりました";
  try {
    RtMidiOut& out = *port.Api->Out;
    const unsigned count = out.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
      if (out.getPortName(i) != port.RawName) continue;
      out.openPort(i, kClientName);
      FOpenApi = port.Api;
      FOpenRawName = port.RawName;
      FLost.clear();
      return;
    }
  } catch (const std::exception& error) {
    reason = std::string("ポートを開けません（") + error.what() + "）";
  }
  throw std::runtime_error(reason);
}

void TRtMidiOutput::ClosePort() {
  if (!FOpenApi) return;
  try {
    if (!FOpenApi->Gone()) FOpenApi->Out->closePort();
  } catch (...) {
  }
  FOpenApi = nullptr;
  FOpenRawName.clear();
  FLost.clear();
}

void TRtMidiOutput::Send(std::uint32_t message) {
  if (!FOpenApi) return;
  const std::vector<std::uint8_t> bytes = ShortMessageBytes(message);
  if (bytes.empty()) return;
  try {
    FOpenApi->Out->sendMessage(bytes.data(), bytes.size());
  } catch (...) {
    // a full buffer or a vanished port loses this message only
  }
}
