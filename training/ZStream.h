#pragma once
// What the zlib reader and writer share: ownership of a z_stream, and zlib's text for a failure.

#include <memory>
#include <string>

struct z_stream_s;

struct TZStreamDeleter {
  bool Deflate;
  void operator()(z_stream_s* z) const noexcept;
};
using TZStreamPtr = std::unique_ptr<z_stream_s, TZStreamDeleter>;

// The stream's own message for code, or zlib's text for the code when it has none.
std::string ZlibText(const z_stream_s& z, int code);
