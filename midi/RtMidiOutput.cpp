#include "RtMidiOutput.h"

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <cstdlib>
#include <iostream>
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

// RtMidi's JACK output makes a new buffer on every failed attempt to reach the server and keeps
// only the last, so without a server it is not even asked.
bool JackServerAnswers() {
  jack_client_t* client = jack_client_open(kClientName, JackNoStartServer, nullptr);
  if (!client) return false;
  jack_client_close(client);
  return true;
}

}  // namespace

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
};

TRtMidiOutput::TRtMidiOutput() {
  setenv("JACK_NO_START_SERVER", "1", 1);
  QuietAudioLibraries();
  std::vector<RtMidi::Api> compiled;
  RtMidi::getCompiledApi(compiled);
  for (RtMidi::Api kind : {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK}) {
    if (std::find(compiled.begin(), compiled.end(), kind) == compiled.end()) continue;
    if (kind == RtMidi::UNIX_JACK && !JackServerAnswers()) continue;
    auto api = std::make_unique<TApi>();
    api->Kind = kind;
    std::vector<std::string> rawNames;
    try {
      {
        TQuietCerr quiet;
        api->Out = std::make_unique<RtMidiOut>(kind, kClientName);
      }
      api->Out->setErrorCallback(&ThrowRtMidiError);
      const unsigned count = api->Out->getPortCount();
      for (unsigned i = 0; i < count; ++i) rawNames.push_back(api->Out->getPortName(i));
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

void TRtMidiOutput::OpenPort(std::int32_t index) {
  ClosePort();
  if (index < 0 || index >= static_cast<std::int32_t>(FPorts.size())) throw NoSuchPortError(index);
  const TPort& port = FPorts[static_cast<std::size_t>(index)];
  std::string reason = "ポートがなくなりました";
  try {
    RtMidiOut& out = *port.Api->Out;
    const unsigned count = out.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
      if (out.getPortName(i) != port.RawName) continue;
      out.openPort(i, kClientName);
      FOpenApi = port.Api;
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
    FOpenApi->Out->closePort();
  } catch (...) {
  }
  FOpenApi = nullptr;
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
