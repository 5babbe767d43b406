#pragma once
// Permission bits in tests. Tests often run as root, whose file-permission overrides
// (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) make a mode-000 file readable and a mode-000 folder
// searchable. While a TNoFileOverride lives, the calling thread runs without them, so the
// permission bits count as for any user. Capabilities are per thread: the window's start-up and
// shutdown run on this (the GUI) thread.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

class TNoFileOverride {
 public:
  TNoFileOverride() {
    if (::geteuid() != 0) {
      FActive = true;  // the bits already count
      return;
    }
    if (!Get(FSaved)) {
      FWhy = "capget failed";
      return;
    }
    __user_cap_data_struct reduced[_LINUX_CAPABILITY_U32S_3] = {FSaved[0], FSaved[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    if (!Set(reduced)) {
      FWhy = "capset failed: running as root, the file permission overrides cannot be dropped";
      return;
    }
    FActive = FDropped = true;
  }
  ~TNoFileOverride() {
    if (FDropped) Set(FSaved);
  }
  TNoFileOverride(const TNoFileOverride&) = delete;
  TNoFileOverride& operator=(const TNoFileOverride&) = delete;

  // Whether permission bits now stop this thread; if not, WhyNot says why.
  bool Active() const { return FActive; }
  const std::string& WhyNot() const { return FWhy; }

 private:
  static bool Get(__user_cap_data_struct* data) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
  }
  static bool Set(__user_cap_data_struct* data) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
  }

  __user_cap_data_struct FSaved[_LINUX_CAPABILITY_U32S_3] = {};
  bool FActive = false;
  bool FDropped = false;
  std::string FWhy;
};
