#pragma once
// Shared by the fuzz targets: a private scratch folder in memory-backed storage, and the zlib
// wrapping that turns a fuzzed payload into a data file the real loader opens.

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// A folder of its own per process, so parallel fuzzing jobs never share a file.
inline const std::string& ScratchFolder() {
  static const std::string folder = [] {
    std::string pattern = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    pattern += "/tonfalo-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return folder;
}

inline void WriteWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) std::abort();
}

// The payload as one zlib stream, stored without compression: the loaders' own code, not
// zlib's, is what the fuzzer should explore.
inline void WritePayloadFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  uLongf packedSize = compressBound(static_cast<uLong>(size));
  std::vector<std::uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, data, static_cast<uLong>(size), Z_NO_COMPRESSION) !=
      Z_OK) {
    std::abort();
  }
  WriteWholeFile(path, packed.data(), packedSize);
}
