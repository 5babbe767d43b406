#include "HistoryJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "ByteStream.h"
#include "Errors.h"
#include "FileStream.h"

namespace {

constexpr char kHeader[8] = {'T', 'o', 'n', 'f', 'a', 'l', 'o', 'J'};

using TBytes = std::vector<std::uint8_t>;

std::uint32_t Crc(const std::uint8_t* data, std::size_t n) {
  return static_cast<std::uint32_t>(crc32(0L, data, static_cast<uInt>(n)));
}

void PutUInt32(TBytes& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::uint32_t GetUInt32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// One entry as it stands in the file: length, entry, CRC-32.
TBytes EntryBytes(std::int32_t index, TDateTime time, const TTestRecord& record) {
  TMemoryStream body;
  body.WriteInt32(index);
  body.WriteDouble(time);
  record.SaveToStream(body);
  const TBytes& entry = body.Data();
  if (entry.size() > UINT32_MAX - 8) throw EWriteError("記録が大きすぎて控えられません");
  TBytes out;
  out.reserve(entry.size() + 8);
  PutUInt32(out, static_cast<std::uint32_t>(entry.size()));
  out.insert(out.end(), entry.begin(), entry.end());
  PutUInt32(out, Crc(entry.data(), entry.size()));
  return out;
}

void WriteAll(int fd, const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    const ssize_t written = ::write(fd, data, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category());
    }
    data += written;
    n -= static_cast<std::size_t>(written);
  }
}

}  // namespace

THistoryJournal::THistoryJournal(std::string path) : FPath(std::move(path)) {}

THistoryJournal::~THistoryJournal() { Close(); }

void THistoryJournal::Close() noexcept {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
}

std::int32_t THistoryJournal::Restore(TRecordManager& history) {
  std::lock_guard lock(FLock);
  Close();
  // No journal, or no folder for one.
  struct stat st {};
  if (::lstat(FPath.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return 0;
  const std::string file = ReadWholeFile(FPath, true);
  if (file.empty()) return 0;
  const TBytes bytes(file.begin(), file.end());

  TBytes kept(std::begin(kHeader), std::end(kHeader));
  std::int32_t restored = 0;
  FLastIndex = -1;
  // Entries are taken while they are whole; the first that is not ends the journal.
  std::size_t at = sizeof kHeader;
  const bool ours = bytes.size() >= at && std::memcmp(bytes.data(), kHeader, sizeof kHeader) == 0;
  while (ours && bytes.size() - at >= 4) {
    const std::uint32_t length = GetUInt32(&bytes[at]);
    if (bytes.size() - at - 4 < std::uint64_t{length} + 4) break;
    const std::uint8_t* entry = &bytes[at + 4];
    if (GetUInt32(entry + length) != Crc(entry, length)) break;
    at += 4 + std::size_t{length} + 4;
    TMemoryStream stream(TBytes(entry, entry + length));
    TTestRecord record;
    std::int32_t index = 0;
    TDateTime time = 0;
    try {
      index = stream.ReadInt32();
      time = stream.ReadDouble();
      record.LoadFromStream(stream);
    } catch (const EReadError&) {
      break;
    }
    if (index < history.Count()) continue;  // a save of the history holds it already
    history.Append(record, time);
    ++restored;
    FLastIndex = history.Count() - 1;
    const TBytes again = EntryBytes(FLastIndex, time, record);
    kept.insert(kept.end(), again.begin(), again.end());
  }

  // What stays in the journal is what the history's file still lacks, at its places now.
  if (restored == 0) {
    if (::unlink(FPath.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
      throw EFileError(FileErrorText(FPath, "削除でき", std::strerror(errno)));
    return 0;
  }
  TAtomicFileStream rewritten(FPath);
  rewritten.WriteBuffer(kept.data(), kept.size());
  rewritten.Commit();
  return restored;
}

void THistoryJournal::OpenForAppend() {
  if (FFd >= 0) return;
  FFd = ::open(FPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (FFd < 0) throw EFileError(FileErrorText(FPath, "書き込め", std::strerror(errno)));
  struct stat st {};
  if (::fstat(FFd, &st) != 0) {
    const int error = errno;
    Close();
    throw EFileError(FileErrorText(FPath, "書き込め", std::strerror(error)));
  }
  FSize = static_cast<std::uint64_t>(st.st_size);
}

void THistoryJournal::Append(std::int32_t index, TDateTime time, const TTestRecord& record) {
  TBytes out = EntryBytes(index, time, record);
  std::lock_guard lock(FLock);
  OpenForAppend();
  if (FSize == 0) out.insert(out.begin(), std::begin(kHeader), std::end(kHeader));
  try {
    WriteAll(FFd, out.data(), out.size());
  } catch (const std::system_error& e) {
    // A part of an entry would hide every later one from the next start.
    if (::ftruncate(FFd, static_cast<off_t>(FSize)) != 0) Close();
    throw EWriteError(FileErrorText(FPath, "書き込め", std::strerror(e.code().value())));
  }
  FSize += out.size();
  FLastIndex = std::max(FLastIndex, index);
}

void THistoryJournal::Covered(std::int32_t count) noexcept {
  std::lock_guard lock(FLock);
  if (FLastIndex < 0 || FLastIndex >= count) return;
  // Failing to empty it costs nothing: the next start skips the entries the file holds.
  const int emptied = FFd >= 0 ? ::ftruncate(FFd, 0) : ::truncate(FPath.c_str(), 0);
  if (emptied != 0) return;
  FSize = 0;
  FLastIndex = -1;
}

void THistoryJournal::Remove() noexcept {
  std::lock_guard lock(FLock);
  Close();
  ::unlink(FPath.c_str());
  FSize = 0;
  FLastIndex = -1;
}
