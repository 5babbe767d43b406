/*
 * Turns records into bytes and runs bytes through zlib entirely in memory, reporting zlib's
 * refusals as std::runtime_error.
 */
#include "TestBytes.h"

#include <stdexcept>

TBytes EntryForm(double time, const TTestRecord& record) {
  TMemoryStream stream;
  stream.WriteDouble(time);
  record.SaveToStream(stream);
  return stream.Data();
}

TBytes Compress(const TBytes& payload, int level) {
  // compressBound gives the worst-case length, so the output fits; compress2 then overwrites size
  // with the length really used.
  uLongf size = compressBound(static_cast<uLong>(payload.size()));
  TBytes out(size);
  if (compress2(out.data(), &size, payload.data(), static_cast<uLong>(payload.size()), level) !=
      Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  out.resize(size);
  return out;
}

TBytes Decompress(const TBytes& stream) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw std::runtime_error("inflateInit failed");
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  TBytes out;
  int rc = Z_OK;
  // Z_OK means more may follow: a 200000-byte payload takes at least four 65536-byte rounds. A
  // truncated input ends the loop with Z_BUF_ERROR, once inflate can make no progress.
  while (rc == Z_OK) {
    std::uint8_t chunk[65536];
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
  }
  const uInt left = z.avail_in;
  inflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("the bytes are not one complete zlib stream");
  if (left != 0) throw std::runtime_error("bytes follow the zlib stream");
  return out;
}
