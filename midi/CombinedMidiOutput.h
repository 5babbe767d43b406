#pragma once
// Several outputs listed as one: the ports of the first part, then those of the next, and so on.
// At most one port of all of them is open.

#include <memory>
#include <vector>

#include "MidiOutput.h"

class TCombinedMidiOutput final : public TMidiOutput {
 public:
  explicit TCombinedMidiOutput(std::vector<std::unique_ptr<TMidiOutput>> parts);
  ~TCombinedMidiOutput() override;

  std::vector<std::string> PortNames() override;
  bool RefreshPorts() override;   // every part's
  void ListEveryPort() override;  // every part's
  std::string Lost() override;    // the open part's
  void OpenPort(std::int32_t index) override;
  void ClosePort() override;
  void SetVolume(int percent) override;  // to every part
  void Send(std::uint32_t message) override;
  void SendPass(std::span<const std::uint32_t> messages) override;

 private:
  struct TPart {
    std::unique_ptr<TMidiOutput> Output;
    std::vector<std::string> Names;  // as of the part's last refresh
  };
  std::vector<TPart> FParts;
  TMidiOutput* FOpen = nullptr;
};
