#pragma once
// Helpers shared by the core tests: a temporary folder, whole-file reads and writes, a zlib
// stream of many zeros, a stream that fails midway, payload builders, CP932
// literals, and a child process under a memory limit.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "ByteStream.h"
#include "Cp932.h"
#include "Errors.h"
#include "TestBytes.h"

// CP932 bytes of a UTF-8 literal.
inline std::string Sj(const char* utf8) { return Cp932FromUtf8(utf8); }

class TTempDir {
 public:
  TTempDir() {
    char pattern[] = "/tmp/tonfalo-core-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    FPath = made;
  }
  ~TTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  std::string File(const std::string& name) const { return FPath + "/" + name; }
  const std::string& Path() const { return FPath; }
  // Names in the folder, so a test can see that no temporary file was left behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(FPath)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string FPath;
};

inline TBytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const TBytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFileText(const std::string& path) {
  const TBytes b = ReadFileBytes(path);
  return std::string(b.begin(), b.end());
}

inline void WriteFileText(const std::string& path, const std::string& text) {
  WriteFileBytes(path, TBytes(text.begin(), text.end()));
}

// A zlib stream whose payload is head followed by zeros, mebibytes MiB in all, built without
// deflating it whole: the first MiB is deflated as usual, and the deflate data of one MiB of zeros
// after a window of zeros is repeated for each further MiB. A GiB of payload takes about a
// megabyte of stream.
inline TBytes ZerosZlib(const TBytes& head, std::size_t mebibytes) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  TBytes first(head);
  first.resize(kMiB, 0);
  auto deflateSome = [](z_stream& z, const TBytes& in, int flush) {
    TBytes out(deflateBound(&z, static_cast<uLong>(in.size())) + 64);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, flush), Z_OK);
    EXPECT_EQ(z.avail_in, 0u);
    out.resize(out.size() - z.avail_out);
    return out;
  };
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, Z_BEST_COMPRESSION), Z_OK);
  TBytes stream = deflateSome(z, first, Z_SYNC_FLUSH);
  deflateEnd(&z);
  const TBytes zeros(kMiB, 0);
  z_stream raw{};
  EXPECT_EQ(deflateInit2(&raw, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  EXPECT_EQ(deflateSetDictionary(&raw, zeros.data(), 32768), Z_OK);
  const TBytes more = deflateSome(raw, zeros, Z_SYNC_FLUSH);
  deflateEnd(&raw);
  auto adler = adler32(adler32(0, Z_NULL, 0), first.data(), static_cast<uInt>(first.size()));
  const auto zerosAdler = adler32(adler32(0, Z_NULL, 0), zeros.data(), static_cast<uInt>(kMiB));
  for (std::size_t i = 1; i < mebibytes; ++i) {
    stream.insert(stream.end(), more.begin(), more.end());
    adler = adler32_combine(adler, zerosAdler, static_cast<z_off_t>(kMiB));
  }
  // An empty last block, then the checksum, most significant byte first.
  stream.push_back(0x03);
  stream.push_back(0x00);
  for (int shift = 24; shift >= 0; shift -= 8)
    stream.push_back(static_cast<std::uint8_t>(adler >> shift));
  return stream;
}

// After KeePassXC's FailDevice: takes the first Limit bytes, then fails every write like a full
// disk.
class TFailingStream : public TStream {
 public:
  explicit TFailingStream(std::size_t limit) : FLimit(limit) {}
  void ReadBuffer(void*, std::size_t) override { throw EReadError("not readable"); }
  void WriteBuffer(const void* buf, std::size_t n) override {
    if (FWritten.size() + n > FLimit) throw EWriteError("書き込みに失敗しました: 容量がありません");
    const auto* p = static_cast<const std::uint8_t*>(buf);
    FWritten.insert(FWritten.end(), p, p + n);
  }
  bool CanRead(std::uint64_t n) override { return n == 0; }
  const TBytes& Written() const { return FWritten; }

 private:
  std::size_t FLimit;
  TBytes FWritten;
};

// Little-endian payload builder.
class TPayload {
 public:
  TPayload& I32(std::int32_t v) {
    for (int i = 0; i < 4; ++i)
      FBytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    return *this;
  }
  TPayload& Raw(const TBytes& b) {
    FBytes.insert(FBytes.end(), b.begin(), b.end());
    return *this;
  }
  TPayload& Text(const std::string& s) {
    I32(static_cast<std::int32_t>(s.size()));
    FBytes.insert(FBytes.end(), s.begin(), s.end());
    return *this;
  }
  const TBytes& Bytes() const { return FBytes; }

 private:
  TBytes FBytes;
};

inline TBytes HexBytes(const std::string& hex) {
  TBytes out;
  std::string digits;
  for (char c : hex) {
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  }
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Parameter structs of table-driven tests name their case in a const char* Case field; this
// prints that name instead of the struct's raw bytes.
#define TONFALO_PRINT_CASE(Type) \
  inline void PrintTo(const Type& value, std::ostream* os) { *os << value.Case; }

// AddressSanitizer reserves terabytes of address space up front, so a limit on it cannot be used
// there; the tests that use one say so and skip.
#if defined(__SANITIZE_ADDRESS__)
#define TONFALO_ADDRESS_LIMIT_USABLE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TONFALO_ADDRESS_LIMIT_USABLE 0
#endif
#endif
#ifndef TONFALO_ADDRESS_LIMIT_USABLE
#define TONFALO_ADDRESS_LIMIT_USABLE 1
#endif

// Runs body in a child process whose address space is limited to limitBytes (RLIMIT_AS): an
// allocation beyond that fails there and nowhere else. Returns "" when body returned "", else what
// went wrong: body's own text, or the exception that ended it (std::bad_alloc when the limit was
// reached).
inline std::string RunWithAddressLimit(std::size_t limitBytes,
                                       const std::function<std::string()>& body) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    ::close(pipeEnds[0]);
    std::string outcome;
    try {
      const rlimit limit{limitBytes, limitBytes};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) throw std::runtime_error("setrlimit failed");
      outcome = body();
    } catch (const std::bad_alloc&) {
      outcome = "std::bad_alloc: more memory than the limit";
    } catch (const std::exception& e) {
      outcome = std::string("exception: ") + e.what();
    }
    (void)!::write(pipeEnds[1], outcome.data(), outcome.size());
    ::_exit(0);  // no destructors or exit handlers of the test program run in the child
  }
  ::close(pipeEnds[1]);
  std::string outcome;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    outcome.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipeEnds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "the child ended abnormally (status " + std::to_string(status) + ")";
  return outcome;
}
