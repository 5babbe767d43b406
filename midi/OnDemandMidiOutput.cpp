/*
 * Forwards each call to an output that is made late. ListEveryPort only sets a flag; the next
 * RefreshPorts makes the output, and until then the port list is empty and opening fails.
 */
#include "OnDemandMidiOutput.h"

#include <utility>

TOnDemandMidiOutput::TOnDemandMidiOutput(TMidiOutputFactory make) : FMake(std::move(make)) {}

std::vector<std::string> TOnDemandMidiOutput::PortNames() {
  return FOutput ? FOutput->PortNames() : std::vector<std::string>{};
}

bool TOnDemandMidiOutput::RefreshPorts() {
  if (FOutput) return FOutput->RefreshPorts();
  if (!FWanted) return false;
  FOutput = FMake();
  // Hands over a volume set before the output existed; -1 means none was given.
  if (FVolume >= 0) FOutput->SetVolume(FVolume);
  // The list was empty before, so one port is already a change.
  return !FOutput->PortNames().empty();
}

std::string TOnDemandMidiOutput::Lost() { return FOutput ? FOutput->Lost() : std::string(); }

void TOnDemandMidiOutput::OpenPort(std::int32_t index) {
  if (!FOutput) throw NoSuchPortError(index);
  FOutput->OpenPort(index);
}

void TOnDemandMidiOutput::ClosePort() {
  if (FOutput) FOutput->ClosePort();
}

void TOnDemandMidiOutput::SetVolume(int percent) {
  FVolume = percent;
  if (FOutput) FOutput->SetVolume(percent);
}

void TOnDemandMidiOutput::Send(std::uint32_t message) {
  if (FOutput) FOutput->Send(message);
}

void TOnDemandMidiOutput::SendPass(std::span<const std::uint32_t> messages) {
  if (FOutput) FOutput->SendPass(messages);
}
