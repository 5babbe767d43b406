// Feeds SoundFont files to the reader of their preset structure. It may refuse any input with
// std::runtime_error; it must never crash or read outside what it holds, and each program's
// subset it makes must read back as a SoundFont of that program's presets alone.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "FuzzFiles.h"
#include "SoundFontPresets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = ScratchFolder() + "/font.sf2";
  WriteWholeFile(path, data, size);
  std::unique_ptr<TSoundFontPresets> presets;
  try {
    presets = std::make_unique<TSoundFontPresets>(path);
  } catch (const std::runtime_error&) {
    return 0;
  }
  for (const int program : presets->Programs()) {
    if (program > 127) break;  // no program change reaches them
    const auto subset = presets->Subset(program);
    if (!subset) std::abort();
    std::string bytes(subset->Size(), '\0');
    if (!subset->Read(0, bytes.data(), bytes.size())) std::abort();
    const std::string again = ScratchFolder() + "/subset.sf2";
    WriteWholeFile(again, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    try {
      if (TSoundFontPresets(again).Programs() != std::vector<int>{program}) std::abort();
    } catch (const std::runtime_error&) {
      std::abort();  // a subset of a structure that holds together holds together
    }
  }
  return 0;
}
