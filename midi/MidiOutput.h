#pragma once
// The platform's MIDI output as the device sees it: a list of ports, of which at most one is
// open, and a send of one packed short message. Port names are UTF-8. The list is read again
// only when asked (RefreshPorts); an open port stays open through it.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

class TMidiOutput {
 public:
  virtual ~TMidiOutput() = default;
  // Line i names port index i, as of the last RefreshPorts (or the creation).
  virtual std::vector<std::string> PortNames() = 0;
  // Reads the system's port list again; true when PortNames changed. Never while an open runs,
  // nor during a Send (the device sees to both). By default the list never changes.
  virtual bool RefreshPorts() { return false; }
  // From the next RefreshPorts on, also lists the ports the output keeps back until someone asks
  // for them (TOnDemandMidiOutput). By default every port is listed from the creation.
  virtual void ListEveryPort() {}
  // Why the open port no longer reaches its device (its sound server or its port went away), in
  // Japanese; empty while it works or while nothing is open. Cheap: a look at what the port
  // already knows. Not during an open or a Send (the device sees to it).
  virtual std::string Lost() { return {}; }
  // Closes any open port, then opens port index. When the index does not exist or the port
  // cannot be opened, the port stays closed and a std::runtime_error says why, in Japanese.
  virtual void OpenPort(std::int32_t index) = 0;
  // Closes the open port, if any.
  virtual void ClosePort() = 0;
  // Sends one packed short message (status in bits 0-7, data 1 in 8-15, data 2 in 16-23) to the
  // open port: 3 bytes on the wire for 8x, 9x, Ax, Bx, Ex, 2 bytes for Cx, Dx. Nothing when
  // closed. Called from the sender thread, under the device's lock.
  virtual void Send(std::uint32_t message) = 0;
  // The built-in synthesizer's loudness, 0..100 %; the volume stays for later opens. A port that
  // sends to a device of its own ignores it: nothing goes out for it.
  virtual void SetVolume(int /*percent*/) {}
  // Sends the messages one pass of the sender found due, in order: they belong to the same
  // millisecond. A port that places messages on a time line of its own gives them one time, so
  // a chord stays one chord however long the sending takes. By default, one Send each.
  virtual void SendPass(std::span<const std::uint32_t> messages) {
    for (const std::uint32_t message : messages) Send(message);
  }
};

// The failure of an open of a port index that the output does not list.
inline std::runtime_error NoSuchPortError(std::int32_t index) {
  return std::runtime_error("ポート番号 " + std::to_string(index) + " はありません");
}

using TMidiOutputFactory = std::function<std::unique_ptr<TMidiOutput>()>;

// The real outputs of this machine: the built-in synthesizer "内蔵シンセサイザー" first, then the
// system's MIDI ports (ALSA sequencer, then JACK), which are listed only from the first
// RefreshPorts after ListEveryPort on. Sets JACK_NO_START_SERVER=1 in this process's environment
// (call it before other threads start: a change of the environment while another thread reads it
// is a race). An API that cannot start contributes no ports; nothing is shown or printed.
std::unique_ptr<TMidiOutput> MakeSystemMidiOutput();
