/*
 * Frees a z_stream with the zlib End call for its direction, and turns failures into text.
 */
#include "ZStream.h"

#include <zlib.h>

void TZStreamDeleter::operator()(z_stream_s* z) const noexcept {
  if (Deflate) {
    deflateEnd(z);
  } else {
    inflateEnd(z);
  }
  delete z;
}

std::string ZlibText(const z_stream_s& z, int code) {
  std::string text = z.msg ? z.msg : "";
  if (text.empty()) text = zError(code);
  return text;
}
