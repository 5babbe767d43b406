#include "CombinedMidiOutput.h"

TCombinedMidiOutput::TCombinedMidiOutput(std::vector<std::unique_ptr<TMidiOutput>> parts) {
  for (auto& output : parts) {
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

bool TCombinedMidiOutput::OpenPort(std::int32_t index) {
  ClosePort();
  if (index < 0) return false;
  for (TPart& part : FParts) {
    const auto count = static_cast<std::int32_t>(part.Names.size());
    if (index < count) {
      if (!part.Output->OpenPort(index)) return false;
      FOpen = part.Output.get();
      return true;
    }
    index -= count;
  }
  return false;
}

void TCombinedMidiOutput::ClosePort() {
  if (!FOpen) return;
  FOpen->ClosePort();
  FOpen = nullptr;
}

void TCombinedMidiOutput::Send(std::uint32_t message) {
  if (FOpen) FOpen->Send(message);
}

void TCombinedMidiOutput::SendPass(std::span<const std::uint32_t> messages) {
  if (FOpen) FOpen->SendPass(messages);
}
