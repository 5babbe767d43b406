#include "HistoryJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "ByteStream.h"
#include "Errors.h"
#include "FileStream.h"
#include "KeepAside.h"

namespace {

constexpr char kHeader[8] = {'T', 'o', 'n', 'f', 'a', 'l', 'o', 'K'};
constexpr char kOldHeader[8] = {'T', 'o', 'n', 'f', 'a', 'l', 'o', 'J'};
constexpr std::size_t kHeaderSize = 20;  // the mark, the base count, its hash, their CRC-32
constexpr std::uint32_t kLeast = 12;     // the shortest entry: its index and time
// What the search for the next whole entry past damage may checksum, in bytes. Real damage (a
// flipped bit, a torn write, a block of zeros) costs a few kilobytes; a file full of lengths
// that fit ends its search here, and what lies beyond stays in the copy kept aside.
constexpr std::uint64_t kSearchBudget = 64u << 20;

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

TBytes HeaderBytes(std::uint32_t baseCount, std::uint32_t baseHash) {
  TBytes out(std::begin(kHeader), std::end(kHeader));
  PutUInt32(out, baseCount);
  PutUInt32(out, baseHash);
  PutUInt32(out, Crc(out.data(), out.size()));
  return out;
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

// The hash of the entry in a frame of EntryBytes: its time and record, without length, index
// and CRC.
std::uint32_t HashOfFrame(const TBytes& frame) { return Crc(frame.data() + 8, frame.size() - 12); }

std::uint32_t HashOfEntry(const TRecordManager& history, std::int32_t i) {
  TMemoryStream form;
  form.WriteDouble(history.TimeOf(i));
  history.Items(i).SaveToStream(form);
  return Crc(form.Data().data(), form.Data().size());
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

// The journal's bytes, read without waiting and without reading more than a journal holds.
struct TJournalBytes {
  enum { Missing, Unusable, Read } State = Missing;
  std::string Reason;  // why Unusable: the system's error text or what the file is
  TBytes Bytes;
};

TJournalBytes ReadJournal(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    // No journal, or no folder for one.
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return {TJournalBytes::Unusable, std::strerror(errno), {}};
  }
  // Not blocking: a pipe opens at once, and is then told by its type.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return {};  // a link to nothing
    return {TJournalBytes::Unusable, std::strerror(errno), {}};
  }
  TJournalBytes read{TJournalBytes::Read, {}, {}};
  if (::fstat(fd, &st) != 0) {
    read = {TJournalBytes::Unusable, std::strerror(errno), {}};
  } else if (!S_ISREG(st.st_mode)) {
    read = {TJournalBytes::Unusable, "通常のファイルではありません", {}};
  } else if (static_cast<std::uint64_t>(st.st_size) > THistoryJournal::kMaxSize) {
    read = {TJournalBytes::Unusable,
            "ジャーナルとしては大きすぎます (" + std::to_string(st.st_size) + " バイト)",
            {}};
  } else {
    // What the file held when looked at; a file that grows meanwhile is read no further.
    read.Bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < read.Bytes.size()) {
      const ssize_t n = ::read(fd, read.Bytes.data() + got, read.Bytes.size() - got);
      if (n > 0) {
        got += static_cast<std::size_t>(n);
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        read = {TJournalBytes::Unusable, std::strerror(errno), {}};
        break;
      }
    }
    read.Bytes.resize(std::min(got, read.Bytes.size()));
  }
  ::close(fd);
  return read;
}

struct TEntry {
  std::int32_t Index = 0;
  TDateTime Time = 0;
  std::unique_ptr<TTestRecord> Record;
  std::uint32_t Hash = 0;
};

// What a journal's bytes hold.
struct TJournalContent {
  bool Tied = false;  // the header names the history it follows; false in an old journal
  std::uint32_t BaseCount = 0;
  std::uint32_t BaseHash = 0;
  std::vector<TEntry> Entries;
  bool Damaged = false;  // bytes that are not a header or a whole entry
};

// The entry framed at `at`, when its length fits, its CRC-32 checks out and it reads whole.
// budget, while searching past damage, pays for the bytes checksummed.
std::optional<TEntry> EntryAt(const TBytes& bytes, std::size_t at, std::uint64_t* budget) {
  const std::uint32_t length = GetUInt32(&bytes[at]);
  if (length < kLeast || length > bytes.size() - at - 8) return std::nullopt;
  if (budget) {
    if (*budget < length) {
      *budget = 0;
      return std::nullopt;
    }
    *budget -= length;
  }
  const std::uint8_t* entry = &bytes[at + 4];
  if (GetUInt32(entry + length) != Crc(entry, length)) return std::nullopt;
  TMemoryStream stream(TBytes(entry, entry + length));
  TEntry read;
  read.Record = std::make_unique<TTestRecord>();
  try {
    read.Index = stream.ReadInt32();
    read.Time = stream.ReadDouble();
    read.Record->LoadFromStream(stream);
  } catch (const EReadError&) {
    return std::nullopt;
  }
  if (read.Index < 0) return std::nullopt;  // never written
  read.Hash = Crc(entry + 4, length - 4);
  return read;
}

TJournalContent Parse(const TBytes& bytes) {
  TJournalContent content;
  std::size_t at = 0;
  if (bytes.size() >= sizeof kOldHeader &&
      std::memcmp(bytes.data(), kOldHeader, sizeof kOldHeader) == 0) {
    at = sizeof kOldHeader;
  } else if (bytes.size() >= kHeaderSize &&
             std::memcmp(bytes.data(), kHeader, sizeof kHeader) == 0 &&
             GetUInt32(&bytes[16]) == Crc(bytes.data(), 16)) {
    content.Tied = true;
    content.BaseCount = GetUInt32(&bytes[8]);
    content.BaseHash = GetUInt32(&bytes[12]);
    at = kHeaderSize;
  } else {
    // Which history it follows cannot be told: none of it is taken.
    content.Damaged = true;
    return content;
  }
  // Entries are taken while they are whole. Past one that is not, the next whole entry is looked
  // for at every later offset: damage costs the entries it touches, not those after it.
  std::uint64_t budget = kSearchBudget;
  bool searching = false;
  while (bytes.size() - at >= 8 + kLeast) {
    std::optional<TEntry> entry = EntryAt(bytes, at, searching ? &budget : nullptr);
    if (entry) {
      at += 8 + std::size_t{GetUInt32(&bytes[at])};
      content.Entries.push_back(std::move(*entry));
      searching = false;
      continue;
    }
    content.Damaged = true;
    if (searching && budget == 0) break;
    searching = true;
    ++at;
  }
  if (at < bytes.size()) content.Damaged = true;
  return content;
}

}  // namespace

THistoryJournal::THistoryJournal(std::string path) : FPath(std::move(path)) {}

THistoryJournal::~THistoryJournal() { Close(); }

void THistoryJournal::Close() noexcept {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
}

TJournalRestore THistoryJournal::Restore(TRecordManager& history, THistoryFile file) {
  std::lock_guard lock(FLock);
  Close();
  FSize = 0;
  FLastIndex = -1;
  FLeftAlone = false;
  // What the history's file held: a journal that starts afresh follows it.
  const std::int32_t inFile = history.Count();
  const std::uint32_t fileHash = inFile > 0 ? HashOfEntry(history, inFile - 1) : 0;
  FBaseCount = static_cast<std::uint32_t>(inFile);
  FBaseHash = fileHash;

  const TJournalBytes read = ReadJournal(FPath);
  if (read.State == TJournalBytes::Missing) return {};

  // Moves the journal aside before anything else happens to it. When that fails, nothing is
  // taken from it and it is left as it is for the rest of the session.
  const auto keepAside = [&](const std::string& what) {
    try {
      return MoveAside(FPath);
    } catch (const EFileError& e) {
      FLeftAlone = true;
      throw EFileError(what + "\n" + e.what() + "\nこのファイルはそのままにします。");
    }
  };

  if (read.State == TJournalBytes::Unusable) {
    const std::string what = FileErrorText(FPath, "読め", read.Reason);
    const std::string kept = keepAside(what);
    return {0, what + "\nこのファイルは " + kept + " として残しました。"};
  }
  if (read.Bytes.empty()) {
    // Emptied by a save that held every entry.
    if (::unlink(FPath.c_str()) != 0 && errno != ENOENT)
      throw EFileError(FileErrorText(FPath, "削除でき", std::strerror(errno)));
    return {};
  }

  const TJournalContent content = Parse(read.Bytes);
  // Whether the journal follows this history: the entries its header says come before it are
  // the history's, and those the history's file holds already are the history's own.
  bool foreign = false;
  if (content.Tied && content.BaseCount > 0) {
    if (std::int64_t{content.BaseCount} <= inFile) {
      foreign = HashOfEntry(history, static_cast<std::int32_t>(content.BaseCount - 1)) !=
                content.BaseHash;
    } else {
      // The history lacks entries the journal came after: another history, unless the file
      // could not be read to its end (then what it gives follows what was read).
      foreign = file == THistoryFile::Whole;
    }
  }
  for (const TEntry& entry : content.Entries) {
    if (foreign) break;
    if (entry.Index < inFile) foreign = HashOfEntry(history, entry.Index) != entry.Hash;
  }
  if (foreign) {
    const std::string what = FPath + " は今の履歴に続くものではありません。";
    const std::string kept = keepAside(what);
    return {0, what + "そのテストは履歴に加えず、このファイルを " + kept + " として残しました。"};
  }
  std::string kept;
  if (content.Damaged) kept = keepAside(FPath + " は壊れていました。");

  // What stays in the journal is what the history's file still lacks, at its places now.
  TBytes rewritten = HeaderBytes(static_cast<std::uint32_t>(inFile), fileHash);
  std::int32_t restored = 0;
  for (const TEntry& entry : content.Entries) {
    if (entry.Index < inFile) continue;  // a save of the history holds it already
    history.Append(*entry.Record, entry.Time);
    ++restored;
    FLastIndex = history.Count() - 1;
    const TBytes again = EntryBytes(FLastIndex, entry.Time, history.Items(FLastIndex));
    rewritten.insert(rewritten.end(), again.begin(), again.end());
    FBaseCount = static_cast<std::uint32_t>(history.Count());
    FBaseHash = HashOfFrame(again);
  }
  std::string problem;
  if (content.Damaged) {
    problem = FPath + " は壊れていました。";
    if (restored > 0) problem += "読めたテスト " + std::to_string(restored) + " 件を履歴に戻し、";
    problem += "元のファイルを " + kept + " として残しました。";
  }

  if (restored == 0) {
    if (!content.Damaged && ::unlink(FPath.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
      throw EFileError(FileErrorText(FPath, "削除でき", std::strerror(errno)));
    return {0, problem};
  }
  try {
    TAtomicFileStream out(FPath);
    out.WriteBuffer(rewritten.data(), rewritten.size());
    out.Commit();
  } catch (const std::exception& e) {
    if (problem.empty()) throw;
    throw EWriteError(problem + "\n" + e.what());
  }
  return {restored, problem};
}

void THistoryJournal::OpenForAppend() {
  if (FFd >= 0) return;
  // Not blocking on a pipe that took the journal's name.
  FFd = ::open(FPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
               0666);
  if (FFd < 0) throw EFileError(FileErrorText(FPath, "書き込め", std::strerror(errno)));
  struct stat st {};
  const int error = ::fstat(FFd, &st) != 0 ? errno : 0;
  if (error != 0 || !S_ISREG(st.st_mode)) {
    Close();
    throw EFileError(FileErrorText(
        FPath, "書き込め", error != 0 ? std::strerror(error) : "通常のファイルではありません"));
  }
  FSize = static_cast<std::uint64_t>(st.st_size);
}

void THistoryJournal::Append(std::int32_t index, TDateTime time, const TTestRecord& record) {
  TBytes out = EntryBytes(index, time, record);
  std::lock_guard lock(FLock);
  // The history holds the entry now, whether the journal takes it or not.
  const std::uint32_t baseCount = FBaseCount;
  const std::uint32_t baseHash = FBaseHash;
  FBaseCount = static_cast<std::uint32_t>(index) + 1u;
  FBaseHash = HashOfFrame(out);
  if (FLeftAlone) {
    throw EFileError(FileErrorText(
        FPath, "書き込め", "前のファイルを別の名前で残せなかったため、そのままにしています"));
  }
  OpenForAppend();
  if (FSize == 0) {
    const TBytes header = HeaderBytes(baseCount, baseHash);
    out.insert(out.begin(), header.begin(), header.end());
  }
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
  if (FLeftAlone || FLastIndex < 0 || FLastIndex >= count) return;
  // Failing to empty it costs nothing: the next start skips the entries the file holds.
  const int emptied = FFd >= 0 ? ::ftruncate(FFd, 0) : ::truncate(FPath.c_str(), 0);
  if (emptied != 0) return;
  FSize = 0;
  FLastIndex = -1;
}

void THistoryJournal::Remove() noexcept {
  std::lock_guard lock(FLock);
  Close();
  if (!FLeftAlone) ::unlink(FPath.c_str());
  FSize = 0;
  FLastIndex = -1;
}
