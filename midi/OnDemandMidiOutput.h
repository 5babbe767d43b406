#pragma once
// An output whose ports are listed only once someone asks for them (ListEveryPort), then from
// the next RefreshPorts on. Until then it lists nothing and makes nothing: the system's ports
// start an ALSA sequencer client and a JACK client, with their libraries' memory, which a learner
// who plays on the built-in synthesizer never needs.

#include <memory>

#include "MidiOutput.h"

class TOnDemandMidiOutput final : public TMidiOutput {
 public:
  // `make` is called once, by the first RefreshPorts after ListEveryPort.
  explicit TOnDemandMidiOutput(TMidiOutputFactory make);

  std::vector<std::string> PortNames() override;
  bool RefreshPorts() override;
  void ListEveryPort() override { FWanted = true; }
  std::string Lost() override;
  void OpenPort(std::int32_t index) override;
  void ClosePort() override;
  void SetVolume(int percent) override;
  void Send(std::uint32_t message) override;
  void SendPass(std::span<const std::uint32_t> messages) override;

 private:
  TMidiOutputFactory FMake;
  bool FWanted = false;
  std::unique_ptr<TMidiOutput> FOutput;  // made at the first refresh that is wanted
  int FVolume = -1;                      // the last volume given, for an output made later
};
