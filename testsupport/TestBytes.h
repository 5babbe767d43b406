#pragma once
// Bytes for the tests of every folder: the stream form of a menu, a test or a history entry, and
// zlib's own one-shot calls, independent of the streams under test, for building data files by
// hand and opening the ones the program wrote.

#include <zlib.h>

#include <cstdint>
#include <vector>

#include "ByteStream.h"
#include "TestRecord.h"

using TBytes = std::vector<std::uint8_t>;

// The stream form of anything with SaveToStream: a menu or a test record.
template <typename T>
TBytes StreamForm(const T& object) {
  TMemoryStream stream;
  object.SaveToStream(stream);
  return stream.Data();
}

// One entry of the history's payload: the finishing time, then the record's stream form.
TBytes EntryForm(double time, const TTestRecord& record);

// The payload deflated as one zlib stream.
TBytes Compress(const TBytes& payload, int level = Z_DEFAULT_COMPRESSION);

// The payload of one complete zlib stream; throws std::runtime_error when the stream is
// damaged or unfinished, or when bytes follow it.
TBytes Decompress(const TBytes& stream);
