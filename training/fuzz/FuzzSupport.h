#pragma once
// Shared by the fuzz targets of the data files: the zlib wrapping that turns a fuzzed payload into
// a data file the real loader opens.

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzFiles.h"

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
