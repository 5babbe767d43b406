#include "SenderPriority.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>

namespace {

constexpr int kSenderPriority = 5;
constexpr int kAudioPriority = 10;
constexpr std::int64_t kDefaultRtTimeUsec = 200000;  // what RealtimeKit allows by default
constexpr std::uint64_t kBusTimeoutUsec = 2000000;

constexpr const char* kService = "org.freedesktop.RealtimeKit1";
constexpr const char* kObject = "/org/freedesktop/RealtimeKit1";

// libsystemd's bus calls, looked up when first needed: a machine without it (or without a system
// bus) runs at normal priority.
struct TBusLibrary {
  decltype(&sd_bus_open_system) OpenSystem = nullptr;
  decltype(&sd_bus_set_method_call_timeout) SetTimeout = nullptr;
  decltype(&sd_bus_get_property_trivial) GetProperty = nullptr;
  decltype(&sd_bus_call_method) CallMethod = nullptr;
  decltype(&sd_bus_error_free) ErrorFree = nullptr;
  decltype(&sd_bus_flush_close_unref) CloseUnref = nullptr;
  bool Loaded = false;
};

const TBusLibrary& BusLibrary() {
  static const TBusLibrary library = [] {
    TBusLibrary lib;
    void* handle = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return lib;
    auto find = [handle](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
      return function != nullptr;
    };
    lib.Loaded = find(lib.OpenSystem, "sd_bus_open_system") &&
                 find(lib.SetTimeout, "sd_bus_set_method_call_timeout") &&
                 find(lib.GetProperty, "sd_bus_get_property_trivial") &&
                 find(lib.CallMethod, "sd_bus_call_method") &&
                 find(lib.ErrorFree, "sd_bus_error_free") &&
                 find(lib.CloseUnref, "sd_bus_flush_close_unref");
    return lib;
  }();
  return library;
}

// Asks the desktop's RealtimeKit to give the calling thread `priority` (lowered to what it
// allows), after limiting the process's real-time CPU time as it demands. Empty when it did;
// else why not, in Japanese.
std::string AskRealtimeKit(int priority) {
  const TBusLibrary& lib = BusLibrary();
  if (!lib.Loaded) return "libsystemd がありません";
  sd_bus* bus = nullptr;
  if (const int result = lib.OpenSystem(&bus); result < 0)
    return std::string("システムバスにつながりません（") + std::strerror(-result) + "）";
  lib.SetTimeout(bus, kBusTimeoutUsec);
  std::string failure;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  auto reason = [&error](int result) {
    std::string text = error.message ? error.message : std::strerror(-result);
    return "（" + text + "）";
  };
  std::int32_t maxPriority = 0;
  std::int64_t rtTimeMax = kDefaultRtTimeUsec;
  if (const int result = lib.GetProperty(bus, kService, kObject, kService, "MaxRealtimePriority",
                                         &error, 'i', &maxPriority);
      result < 0) {
    failure = "RealtimeKit に問い合わせられません" + reason(result);
  } else if (maxPriority < 1) {
    failure = "RealtimeKit が実時間優先度を許しません";
  } else {
    lib.ErrorFree(&error);
    if (lib.GetProperty(bus, kService, kObject, kService, "RTTimeUSecMax", &error, 'x',
                        &rtTimeMax) < 0 ||
        rtTimeMax <= 0)
      rtTimeMax = kDefaultRtTimeUsec;
    lib.ErrorFree(&error);
    // RealtimeKit serves only processes that cannot hog the processor: a thread that runs this
    // long without sleeping gets a signal.
    rlimit limit{};
    getrlimit(RLIMIT_RTTIME, &limit);
    const auto wanted = static_cast<rlim_t>(rtTimeMax);
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > wanted) limit.rlim_max = wanted;
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_RTTIME, &limit) != 0) {
      failure = std::string("RLIMIT_RTTIME を設定できません（") + std::strerror(errno) + "）";
    } else if (const int result =
                   lib.CallMethod(bus, kService, kObject, kService, "MakeThreadRealtime", &error,
                                  nullptr, "tu", static_cast<std::uint64_t>(gettid()),
                                  static_cast<std::uint32_t>(std::min(priority, int{maxPriority})));
               result < 0) {
      failure = "RealtimeKit が断りました" + reason(result);
    }
  }
  lib.ErrorFree(&error);
  lib.CloseUnref(bus);
  return failure;
}

// The calling thread at a real-time priority: SCHED_FIFO where the user may have it, else
// through RealtimeKit; failing both, it runs as before and says so once per process.
void RaiseThreadPriority(int priority) {
  sched_param param{};
  param.sched_priority = priority;
  if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return;
  const std::string failure = AskRealtimeKit(priority);
  if (failure.empty()) return;
  static std::once_flag told;
  std::call_once(told, [&failure] {
    std::fprintf(stderr, "Tonfalo: 音声と MIDI のスレッドは通常の優先度で動きます: %s\n",
                 failure.c_str());
  });
}

}  // namespace

void RaiseSenderPriority() {
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  // Below the audio threads of sound servers and synthesizers (which run at 60 and above, 20 and
  // below through RealtimeKit): the sender only hands messages over, the audio must never wait
  // for it.
  RaiseThreadPriority(kSenderPriority);
}

void RaiseAudioPriority() { RaiseThreadPriority(kAudioPriority); }

bool RaiseInheritedPriority() {
  sched_param param{};
  param.sched_priority = kAudioPriority;
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}
