#pragma once
// Shared by journal_fuzz and make_seeds: the history the fuzzed journal is read after, and how
// an input becomes records.journal. The first byte of an input chooses:
//   even: the rest is the file as it is (damage, old and foreign journals, other files);
//   odd:  the rest is entries, each a length (u16) and that many bytes of entry (its index, time
//         and record), which are framed with their lengths and CRC-32s after a header of today's
//         form. Its base is (first >> 1) % 4 of the history's two tests (3 lies beyond them), with
//         the true hash, so mutations reach the entries and the checks of what they follow.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ByteStream.h"
#include "RecordManager.h"
#include "TestBytes.h"
#include "TrainingMenu.h"

inline TRecordManager JournalFuzzHistory() {
  TRecordManager history;
  TTrainingMenu menu;
  menu.Title = "two";
  menu.QuestionCount = 1;
  const std::int32_t notes[] = {60, 64, 67};
  menu.AddChord(notes, "C");
  TTestRecord record;
  record.Prepare(menu);
  history.Append(record, 46000.5);
  history.Append(record, 46001.5);
  return history;
}

inline void JournalFuzzPut32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

inline std::vector<std::uint8_t> JournalFromInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || data[0] % 2 == 0)
    return std::vector<std::uint8_t>(data + (size > 0 ? 1 : 0), data + size);
  const std::uint32_t base = (data[0] >> 1) % 4;
  std::uint32_t hash = 0;
  const TRecordManager history = JournalFuzzHistory();
  if (base > 0 && base <= static_cast<std::uint32_t>(history.Count())) {
    const std::int32_t last = static_cast<std::int32_t>(base - 1);
    const TBytes form = EntryForm(history.TimeOf(last), history.Items(last));
    hash = static_cast<std::uint32_t>(crc32(0L, form.data(), static_cast<uInt>(form.size())));
  }
  std::vector<std::uint8_t> out = {'T', 'o', 'n', 'f', 'a', 'l', 'o', 'K'};
  JournalFuzzPut32(out, base);
  JournalFuzzPut32(out, hash);
  JournalFuzzPut32(out, static_cast<std::uint32_t>(crc32(0L, out.data(), 16)));
  std::size_t at = 1;
  while (size - at >= 2) {
    std::size_t n = data[at] | static_cast<std::size_t>(data[at + 1]) << 8;
    at += 2;
    n = std::min(n, size - at);
    JournalFuzzPut32(out, static_cast<std::uint32_t>(n));
    out.insert(out.end(), data + at, data + at + n);
    JournalFuzzPut32(out, static_cast<std::uint32_t>(crc32(0L, data + at, static_cast<uInt>(n))));
    at += n;
  }
  return out;
}
