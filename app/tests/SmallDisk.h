#pragma once
// A small, real file system (tmpfs) mounted over a test's folder, to be filled to the last byte:
// what the window does when the disk is full. Mounting needs root (CI runs as root); elsewhere
// the tests that need it are skipped with the reason.

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

class TSmallDisk {
 public:
  // Mounts a file system of sizeKiB over folder (which should be empty).
  TSmallDisk(std::string folder, int sizeKiB) : FFolder(std::move(folder)) {
    const std::string options = "size=" + std::to_string(sizeKiB) + "k,mode=0777";
    if (::mount("tonfalo-test", FFolder.c_str(), "tmpfs", 0, options.c_str()) == 0) {
      FMounted = true;
    } else {
      FProblem = std::string("cannot mount a small tmpfs here: ") + std::strerror(errno);
    }
  }
  ~TSmallDisk() {
    if (FMounted) ::umount2(FFolder.c_str(), MNT_DETACH);
  }
  TSmallDisk(const TSmallDisk&) = delete;
  TSmallDisk& operator=(const TSmallDisk&) = delete;

  bool Mounted() const { return FMounted; }
  const std::string& Problem() const { return FProblem; }

  // Takes every free byte with a file of its own.
  void Fill() {
    const int fd = ::open(FillerPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::vector<char> block(4096, 'x');
    for (std::size_t size = block.size(); size > 0;) {
      if (::write(fd, block.data(), size) < 0) {
        if (errno != ENOSPC) break;
        size /= 2;  // the last pages may take less than a block
      }
    }
    ::close(fd);
  }
  // Gives the room back.
  void Free() { ::unlink(FillerPath().c_str()); }

 private:
  std::string FillerPath() const { return FFolder + "/filler"; }

  std::string FFolder;
  bool FMounted = false;
  std::string FProblem;
};
