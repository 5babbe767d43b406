#pragma once
// The payloads of menus.dat and records.dat as the window tests hold them: the shared test bytes
// (one zlib stream each, stream forms of menus and entries) in QByteArray form.

#include <QByteArray>
#include <cstdint>

#include "ByteStream.h"
#include "TestBytes.h"
#include "TrainingMenu.h"

inline QByteArray ToQByteArray(const TBytes& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<qsizetype>(bytes.size()));
}

inline TBytes ToBytes(const QByteArray& bytes) {
  return TBytes(bytes.constData(), bytes.constData() + bytes.size());
}

inline QByteArray Compress(const QByteArray& payload) {
  return ToQByteArray(Compress(ToBytes(payload)));
}

// The whole payload of a zlib stream; throws when the stream is damaged or unfinished.
inline QByteArray Decompress(const QByteArray& file) {
  return ToQByteArray(Decompress(ToBytes(file)));
}

inline QByteArray Int32Bytes(std::int32_t value) {
  TMemoryStream stream;
  stream.WriteInt32(value);
  return ToQByteArray(stream.Data());
}

inline QByteArray MenuBytes(const TTrainingMenu& menu) { return ToQByteArray(StreamForm(menu)); }
