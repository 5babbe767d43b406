/*
 * Joins the port lists of several outputs into one numbering and turns an index in it back into a
 * part and that part's own port. FOpen points to the part last opened, and messages go to it
 * alone, while volume and refreshes reach every part.
 */
#include "CombinedMidiOutput.h"

TCombinedMidiOutput::TCombinedMidiOutput(std::vector<std::unique_ptr<TMidiOutput>> parts) {
  for (auto& output : parts) {
    // Null entries are skipped, so the other methods need not check for them.
    if (!output) continue;
    std::vector<std::string> names = output->PortNames();
    FParts.push_back(TPart{std::move(output), std::move(names)});
  }
}

TCombinedMidiOutput::~TCombinedMidiOutput() { ClosePort(); }

std::vector<std::string> TCombinedMidiOutput::PortNames() {
  std::vector<std::string> names;
  for (const TPart& part : FParts) names.insert(names.end(), part.Names.begin(), part.Names.end());
  return names;
}

bool TCombinedMidiOutput::RefreshPorts() {
  bool changed = false;
  for (TPart& part : FParts) {
    if (!part.Output->RefreshPorts()) continue;
    part.Names = part.Output->PortNames();
    changed = true;
  }
  return changed;
}

void TCombinedMidiOutput::ListEveryPort() {
  for (TPart& part : FParts) part.Output->ListEveryPort();
}

std::string TCombinedMidiOutput::Lost() { return FOpen ? FOpen->Lost() : std::string(); }

void TCombinedMidiOutput::OpenPort(std::int32_t index) {
  ClosePort();
  std::int32_t within = index;
  for (TPart& part : FParts) {
    const auto count = static_cast<std::int32_t>(part.Names.size());
    if (within >= 0 && within < count) {
      part.Output->OpenPort(within);
      // Set only after the open succeeded: if it throws, FOpen stays null.
      FOpen = part.Output.get();
      return;
    }
    // With parts of 2 and 3 ports, index 3 becomes 1, the second part's second port.
    within -= count;
  }
  throw NoSuchPortError(index);
}

void TCombinedMidiOutput::ClosePort() {
  if (!FOpen) return;
  FOpen->ClosePort();
  FOpen = nullptr;
}

void TCombinedMidiOutput::SetVolume(int percent) {
  for (TPart& part : FParts) part.Output->SetVolume(percent);
}

void TCombinedMidiOutput::Send(std::uint32_t message) {
  if (FOpen) FOpen->Send(message);
}

void TCombinedMidiOutput::SendPass(std::span<const std::uint32_t> messages) {
  if (FOpen) FOpen->SendPass(messages);
}
