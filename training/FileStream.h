#pragma once
// File forms of the byte streams: a sequential reader, and an atomic writer that replaces its
// target only once every byte is on disk.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ByteStream.h"

// Something to pull bytes from in pieces of any size (the decompressing reader's input).
class TByteSource {
 public:
  virtual ~TByteSource() = default;
  // Reads up to n bytes; returns 0 only at the end. Throws EReadError when reading fails.
  virtual std::size_t ReadSome(void* buf, std::size_t n) = 0;
  // How many bytes the source holds from its start, when it can tell.
  virtual std::optional<std::uint64_t> TotalBytes() const { return std::nullopt; }
};

// A file opened read-only, read from its start to its end.
class TFileReadStream : public TStream, public TByteSource {
 public:
  // Throws EFileError naming the path when the file cannot be opened.
  explicit TFileReadStream(const std::string& path);
  ~TFileReadStream() override;
  TFileReadStream(const TFileReadStream&) = delete;
  TFileReadStream& operator=(const TFileReadStream&) = delete;

  void ReadBuffer(void* buf, std::size_t n) override;
  void WriteBuffer(const void* buf, std::size_t n) override;  // always throws EWriteError
  bool CanRead(std::uint64_t n) override;
  std::size_t ReadSome(void* buf, std::size_t n) override;
  std::optional<std::uint64_t> TotalBytes() const override { return FSize; }
  std::uint64_t Size() const { return FSize; }  // as the file was opened

 private:
  int FFd = -1;
  std::uint64_t FSize = 0;
  std::uint64_t FPosition = 0;
};

// Writes a temporary file of its own (".<name>.XXXXXX.tmp") beside the file path names; Commit
// flushes it to disk and renames it over that file. When path is a symbolic link, the file is
// the link's target: the temporary file goes beside the target and the link stays a link.
// Without a Commit (a failure on the way) the temporary file is removed and the file is left
// untouched.
class TAtomicFileStream : public TStream {
 public:
  // Throws EFileError naming the path when the temporary file cannot be created or path is a
  // link that cannot be followed (a loop, or a target in a missing folder).
  explicit TAtomicFileStream(std::string path);
  ~TAtomicFileStream() override;
  TAtomicFileStream(const TAtomicFileStream&) = delete;
  TAtomicFileStream& operator=(const TAtomicFileStream&) = delete;

  void ReadBuffer(void* buf, std::size_t n) override;  // always throws EReadError
  void WriteBuffer(const void* buf, std::size_t n) override;
  bool CanRead(std::uint64_t n) override;

  // fsync, close, rename over the target, then sync the folder. Throws EWriteError.
  void Commit();
  const std::string& TempPath() const { return FTempPath; }

 private:
  void Discard() noexcept;

  std::string FPath;
  std::string FTarget;  // path, or the file at the end of its links
  std::string FTempPath;
  int FFd = -1;
  bool FCommitted = false;
};

// The whole file; a missing file is empty. When strict, any other failure throws EFileError
// naming the path, so that a file that could not be read is never overwritten as if it were
// empty; otherwise such a file reads as empty too.
std::string ReadWholeFile(const std::string& path, bool strict);

// Removes the temporary files that saves of path cut off (a killed program) left beside the
// file it replaces, those last changed at least minAge ago: a save under way in another
// program is younger. Returns how many it removed; never throws.
std::size_t RemoveLeftoverTempFiles(const std::string& path, std::int64_t minAgeSeconds);

// "<path> を<verb>ません: <reason>": the one shape of every file error message.
std::string FileErrorText(const std::string& path, const char* verb, const std::string& reason);

// Runs body and rethrows any core failure with the file named in front of its text, keeping
// the failure's type: "menus.dat を読めません: 和音の数が負の値です (-1)".
void WithFileContext(const std::string& path, const char* verb, const std::function<void()>& body);

// Writes one compressed data file atomically: body writes the payload into a zlib stream over
// a TAtomicFileStream, which then replaces path. Any failure leaves path as it was.
void SaveCompressedFile(const std::string& path, const std::function<void(TStream&)>& body);
// How much of a compressed data file a load looks at: up to the last item it reads (damage
// behind that goes unnoticed, so a file that is mostly whole still gives all it holds), or the
// whole zlib stream with its checksum (nothing is taken from a file that is not whole).
enum class TLoadExtent { UpToLastItem, WholeStream };
// Opens path and a zlib reader over it, and lets body read the payload. With readWhole, tells
// whether what body read was all the file held, whole and with its checksum right.
void LoadCompressedFile(const std::string& path, const std::function<void(TStream&)>& body,
                        TLoadExtent extent = TLoadExtent::UpToLastItem, bool* readWhole = nullptr);

// One state of a file, told from another without reading it: the file itself (device and inode,
// a link's target for a link) and its size and modification time. A save replaces the file, so
// every save gives a new one.
struct TFileIdentity {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::int64_t Size = 0;
  std::int64_t ModifiedNs = 0;
  bool operator==(const TFileIdentity&) const = default;
};
// Empty when path cannot be looked at.
std::optional<TFileIdentity> IdentityOf(const std::string& path);
