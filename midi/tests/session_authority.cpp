// Stands in for the desktop session's authority (the PolicyKit service) on a private system bus,
// for RealtimeKit, which asks it whether a user may have real-time priority: a container has no
// logged-in session for it to find. Answers every question with yes, or with no when started
// with "deny". The address is DBUS_SYSTEM_BUS_ADDRESS.

#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstring>

namespace {

bool gAllow = true;

int Check(sd_bus_message* message, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(message, "(bba{ss})", gAllow ? 1 : 0, 0, 0);
}

const sd_bus_vtable kAuthority[] = {SD_BUS_VTABLE_START(0),
                                    SD_BUS_METHOD("CheckAuthorization", "(sa{sv})sa{ss}us",
                                                  "(bba{ss})", Check, SD_BUS_VTABLE_UNPRIVILEGED),
                                    SD_BUS_VTABLE_END};

}  // namespace

int main(int argc, char** argv) {
  gAllow = !(argc > 1 && std::strcmp(argv[1], "deny") == 0);
  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0 ||
      sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/PolicyKit1/Authority",
                               "org.freedesktop.PolicyKit1.Authority", kAuthority, nullptr) < 0 ||
      sd_bus_request_name(bus, "org.freedesktop.PolicyKit1", 0) < 0) {
    std::fprintf(stderr, "session_authority: cannot serve on the system bus\n");
    return 1;
  }
  for (;;) {
    const int result = sd_bus_process(bus, nullptr);
    if (result < 0) return 1;
    if (result == 0 && sd_bus_wait(bus, UINT64_MAX) < 0) return 1;
  }
}
