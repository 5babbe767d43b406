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

// The process's one connection to RealtimeKit, kept between requests: opening a bus connection
// costs its authentication, 8-15 ms on a busy machine, and the first chord after a pause waits
// for the audio thread's request. Kept for the process's life; dropped after a failure, so the
// next request connects afresh (RealtimeKit or the bus restarted).
struct TRealtimeKit {
  sd_bus* Bus = nullptr;
  std::int32_t MaxPriority = 0;
  std::int64_t RtTimeMax = kDefaultRtTimeUsec;
};

std::string Reason(const sd_bus_error& error, int result) {
  return std::string("（") + (error.message ? error.message : std::strerror(-result)) + "）";
}

// Opens the connection and reads what RealtimeKit allows; empty when it did, else why not.
std::string Connect(const TBusLibrary& lib, TRealtimeKit& kit) {
  if (const int result = lib.OpenSystem(&kit.Bus); result < 0) {
    kit.Bus = nullptr;
    return std::string("システムバスにつながりません（") + std::strerror(-result) + "）";
  }
  lib.SetTimeout(kit.Bus, kBusTimeoutUsec);
  std::string failure;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  if (const int result = lib.GetProperty(kit.Bus, kService, kObject, kService,
                                         "MaxRealtimePriority", &error, 'i', &kit.MaxPriority);
      result < 0) {
    failure = "RealtimeKit に問い合わせられません" + Reason(error, result);
  } else if (kit.MaxPriority < 1) {
    failure = "RealtimeKit が実時間優先度を許しません";
  } else {
    lib.ErrorFree(&error);
    if (lib.GetProperty(kit.Bus, kService, kObject, kService, "RTTimeUSecMax", &error, 'x',
                        &kit.RtTimeMax) < 0 ||
        kit.RtTimeMax <= 0)
      kit.RtTimeMax = kDefaultRtTimeUsec;
  }
  lib.ErrorFree(&error);
  return failure;
}

// Asks for the thread's priority, after limiting the process's real-time CPU time as
// RealtimeKit demands; empty when it was given, else why not.
std::string MakeThreadRealtime(const TBusLibrary& lib, const TRealtimeKit& kit, pid_t thread,
                               int priority) {
  // RealtimeKit serves only processes that cannot hog the processor: a thread that runs this
  // long without sleeping gets a signal.
  rlimit limit{};
  getrlimit(RLIMIT_RTTIME, &limit);
  const auto wanted = static_cast<rlim_t>(kit.RtTimeMax);
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > wanted) limit.rlim_max = wanted;
  limit.rlim_cur = limit.rlim_max;
  if (setrlimit(RLIMIT_RTTIME, &limit) != 0)
    return std::string("RLIMIT_RTTIME を設定できません（") + std::strerror(errno) + "）";
  sd_bus_error error = SD_BUS_ERROR_NULL;
  std::string failure;
  if (const int result =
          lib.CallMethod(kit.Bus, kService, kObject, kService, "MakeThreadRealtime", &error,
                         nullptr, "tu", static_cast<std::uint64_t>(thread),
                         static_cast<std::uint32_t>(std::min(priority, int{kit.MaxPriority})));
      result < 0)
    failure = "RealtimeKit が断りました" + Reason(error, result);
  lib.ErrorFree(&error);
  return failure;
}

// Asks the desktop's RealtimeKit to give a thread of this process `priority` (lowered to what it
// allows). Empty when it did; else why not, in Japanese. Any thread.
std::string AskRealtimeKit(pid_t thread, int priority) {
  const TBusLibrary& lib = BusLibrary();
  if (!lib.Loaded) return "libsystemd がありません";
  static std::mutex lock;
  static TRealtimeKit kit;
  std::lock_guard<std::mutex> guard(lock);
  std::string failure = kit.Bus ? std::string() : Connect(lib, kit);
  if (failure.empty()) failure = MakeThreadRealtime(lib, kit, thread, priority);
  if (!failure.empty() && kit.Bus) kit.Bus = lib.CloseUnref(kit.Bus);
  return failure;
}

// A thread of this process at a real-time priority: SCHED_FIFO where the user may have it, else
// through RealtimeKit; failing both, it runs as before and says so once per process.
void RaiseThreadPriority(pid_t thread, int priority) {
  sched_param param{};
  param.sched_priority = priority;
  // The calling thread through pthread, which keeps the values pthread_getschedparam gives.
  if (thread == gettid() ? pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0
                         : sched_setscheduler(thread, SCHED_FIFO, &param) == 0)
    return;
  const std::string failure = AskRealtimeKit(thread, priority);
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
  RaiseThreadPriority(gettid(), kSenderPriority);
}

void RaiseAudioPriority() { RaiseThreadPriority(gettid(), kAudioPriority); }

void RaiseAudioPriorityOf(pid_t thread) { RaiseThreadPriority(thread, kAudioPriority); }

bool RaiseInheritedPriority() {
  sched_param param{};
  param.sched_priority = kAudioPriority;
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}
