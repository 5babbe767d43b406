// Feeds records.dat payloads to the history's loader. The loader may refuse any input with one
// of the core's failures; it must never crash, hang or allocate without bound, and what it does
// keep must write back as the very bytes it was read from.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "ByteStream.h"
#include "FuzzSupport.h"
#include "RecordManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = ScratchFolder() + "/records.dat";
  WritePayloadFile(path, data, size);
  TRecordManager records;
  try {
    records.LoadFromFile(path);
  } catch (const std::runtime_error&) {
    return 0;  // refused: EReadError, ECompressionError, EFileError
  } catch (const std::out_of_range&) {
    return 0;  // ERangeError
  }
  TMemoryStream again;
  again.WriteInt32(records.Count());
  for (std::int32_t i = 0; i < records.Count(); ++i) {
    again.WriteDouble(records.TimeOf(i));
    const TTestRecord& record = records.Items(i);
    record.SaveToStream(again);
    // What the results tab asks of every selected entry.
    for (std::int32_t q = 0; q < record.ItemCount(); ++q) {
      (void)record.GivenAnswer(q);
    }
  }
  const auto& bytes = again.Data();
  if (bytes.size() > size || (!bytes.empty() && std::memcmp(bytes.data(), data, bytes.size()) != 0))
    std::abort();
  return 0;
}
