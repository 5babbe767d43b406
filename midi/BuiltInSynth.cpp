/*
 * Stands in for the synthesizer until its port is first opened, then passes calls on to the one
 * the plug-in made. Before that, messages are dropped, closing does nothing and Lost() gives an
 * empty text.
 */
#include "BuiltInSynth.h"

#include <algorithm>

#include "PluginLibrary.h"

namespace {

class TBuiltInSynthOutput final : public TMidiOutput {
 public:
  std::vector<std::string> PortNames() override { return {kBuiltInSynthName}; }

  void OpenPort(std::int32_t index) override {
    ClosePort();
    if (index != 0) throw NoSuchPortError(index);
    // If PluginEntry throws, FSynth stays empty and the next open tries again.
    if (!FSynth) {
      const auto entry =
          reinterpret_cast<TSynthPluginEntry>(PluginEntry(kSynthPluginFile, kSynthPluginEntry));
      FSynth.reset(entry());
      FSynth->SetVolume(FVolume);
    }
    FSynth->OpenPort(0);
  }

  void ClosePort() override {
    if (FSynth) FSynth->ClosePort();
  }

  void SetVolume(int percent) override {
    // Kept even without a synthesizer, so OpenPort can hand it over later; 130 is stored as 100.
    FVolume = std::clamp(percent, 0, 100);
    if (FSynth) FSynth->SetVolume(FVolume);
  }

  void Send(std::uint32_t message) override {
    if (FSynth) FSynth->Send(message);
  }

  void SendPass(std::span<const std::uint32_t> messages) override {
    if (FSynth) FSynth->SendPass(messages);
  }

  std::string Lost() override { return FSynth ? FSynth->Lost() : std::string(); }

 private:
  int FVolume = 100;
  // Made by the plug-in on the first open and kept: it knows its workers still stopping.
  std::unique_ptr<TMidiOutput> FSynth;
};

}  // namespace

std::unique_ptr<TMidiOutput> MakeBuiltInSynthOutput() {
  return std::make_unique<TBuiltInSynthOutput>();
}
