#pragma once
// The system's MIDI output ports through RtMidi: the ALSA sequencer's, then JACK's. An API that
// cannot start here (no /dev/snd/seq, no JACK server) contributes no ports and no error.

#include <memory>
#include <string>
#include <vector>

#include "MidiOutput.h"

class RtMidiOut;

// Sets JACK_NO_START_SERVER=1 in this process's environment unless it is already set so: JACK
// then never starts a server of its own when asked for ports.
void KeepJackServerStopped();

class TRtMidiOutput final : public TMidiOutput {
 public:
  // Keeps the JACK server stopped first (KeepJackServerStopped), so listing never starts one,
  // then reads every API's port list once.
  TRtMidiOutput();
  ~TRtMidiOutput() override;

  std::vector<std::string> PortNames() override;
  // Lists every API's ports again (cheap: ALSA and JACK keep their lists at hand). A JACK
  // server that went away takes its ports along.
  bool RefreshPorts() override;
  // The open port is no longer listed, or its JACK server went away.
  std::string Lost() override;
  // The port is found again by its full name, so a port list that changed since the device was
  // created cannot open another port under the same index. Throws when it is gone or refuses,
  // with RtMidi's reason.
  void OpenPort(std::int32_t index) override;
  void ClosePort() override;
  void Send(std::uint32_t message) override;

 private:
  struct TApi;
  struct TPort {
    TApi* Api;
    std::string RawName;  // as the API names it, for finding it again
    std::string Name;     // as listed
  };
  std::vector<std::unique_ptr<TApi>> FApis;
  std::vector<TPort> FPorts;
  TApi* FOpenApi = nullptr;
  std::string FOpenRawName;
  std::string FLost;  // set by RefreshPorts while a port is open
};

// A port's listed name: RtMidi's name with ALSA's trailing "client:port" numbers removed, so a
// saved name still matches after the numbers change. JACK names stay as they are.
std::string ListedPortName(const std::string& rawName, bool alsa);
