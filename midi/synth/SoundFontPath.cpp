/*
 * Picks the first regular file from an ordered list of paths, and looks up loudness corrections
 * for a font file. The two lookups share no state: a caller hands the path chosen by the first to
 * the second. Both pass a std::error_code to the file system calls, so a path that is missing or
 * cannot be examined gives an empty result, not a filesystem exception.
 */
#include "SoundFontPath.h"

#include <filesystem>
#include <string_view>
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

namespace {

struct TKnownFont {
  std::string_view Name;
  // Compared together with the name, so a different font stored under a known name does not get
  // these levels.
  std::uintmax_t Size;
  TProgramGains Levels;
};

// Printed by midi/bench/synth_loudness_table.
constexpr TKnownFont kKnownFonts[] = {
    {"TimGM6mb.sf2",
     5969788,
     {0,    -1,   -27,  -13, -81, -55,  -6,  -46,  -22,  15,   -48,  -89, 9,    140, -65,  -3,
      -76,  -84,  -104, -58, -79, -78,  -85, -54,  -54,  -10,  -48,  -18, -18,  -59, -96,  -64,
      -30,  -62,  -32,  -65, -68, 20,   -26, -42,  -97,  -101, -119, -90, -76,  14,  -86,  17,
      -213, -51,  -103, -77, -75, -60,  -73, -88,  -51,  -68,  -66,  -21, -130, -18, -84,  -150,
      -61,  -95,  -59,  -36, -82, -93,  -79, -82,  -102, -80,  -101, -78, -60,  -75, -130, -130,
      -108, -123, -109, -78, -72, -122, -75, -102, -114, -75,  -64,  -81, -87,  -62, -60,  -29,
      -53,  -72,  -52,  -67, -75, -51,  -89, -83,  -4,   -41,  13,   -18, -10,  -90, -90,  -93,
      -16,  147,  -6,   265, -51, 59,   -34, 68,   133,  129,  -63,  179, -1,   107, 75,   -24}},
};

}  // namespace

std::optional<TProgramGains> KnownProgramGains(const std::string& path) {
  std::error_code error;
  // Resolves links first: a default-GM.sf2 that links to TimGM6mb.sf2 is compared under the
  // target's name.
  const std::filesystem::path file = std::filesystem::canonical(path, error);
  if (error) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error) return std::nullopt;
  for (const TKnownFont& font : kKnownFonts)
    if (font.Name == file.filename().string() && font.Size == size) return font.Levels;
  return std::nullopt;
}
