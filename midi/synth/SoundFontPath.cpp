#include "SoundFontPath.h"

#include <filesystem>
#include <system_error>

const std::vector<std::string>& GeneralMidiSoundFontCandidates() {
  static const std::vector<std::string> kCandidates{
      "/usr/share/sounds/sf2/default-GM.sf2",
      "/usr/share/sounds/sf3/default-GM.sf3",
      "/usr/share/sounds/sf2/TimGM6mb.sf2",
      "/usr/share/sounds/sf2/FluidR3_GM.sf2",
  };
  return kCandidates;
}

std::string FindSoundFont(const std::vector<std::string>& candidates) {
  for (const std::string& path : candidates) {
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) return path;  // a dangling link is not
  }
  return {};
}
