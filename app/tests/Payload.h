#pragma once
// The payloads of menus.dat and records.dat: one zlib stream each.

#include <zlib.h>

#include <QByteArray>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "ByteStream.h"
#include "TrainingMenu.h"

inline QByteArray Compress(const QByteArray& payload) {
  uLongf size = compressBound(static_cast<uLong>(payload.size()));
  QByteArray out(static_cast<qsizetype>(size), '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(payload.constData()),
                static_cast<uLong>(payload.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    throw std::runtime_error("compress2 failed");
  out.resize(static_cast<qsizetype>(size));
  return out;
}

// The whole payload of a zlib stream; throws when the stream is damaged or unfinished.
inline QByteArray Decompress(const QByteArray& file) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) throw std::runtime_error("inflateInit failed");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.constData()));
  stream.avail_in = static_cast<uInt>(file.size());
  QByteArray out;
  char buffer[4096];
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, static_cast<qsizetype>(sizeof buffer - stream.avail_out));
  }
  inflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("damaged zlib stream");
  return out;
}

inline QByteArray Int32Bytes(std::int32_t value) {
  TMemoryStream stream;
  stream.WriteInt32(value);
  return QByteArray(reinterpret_cast<const char*>(stream.Data().data()),
                    static_cast<qsizetype>(stream.Data().size()));
}

inline QByteArray MenuBytes(const TTrainingMenu& menu) {
  TMemoryStream stream;
  menu.SaveToStream(stream);
  return QByteArray(reinterpret_cast<const char*>(stream.Data().data()),
                    static_cast<qsizetype>(stream.Data().size()));
}
