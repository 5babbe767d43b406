#pragma once
// MIDI output: a device with up to sixteen channels whose messages a sender thread releases in
// one-millisecond passes (see MidiThread.h for the timing rules).
//
// Threads: the GUI thread calls everything on TMidiDevice and TMidiChannel; the sender thread
// runs the passes and, from inside them, SendPass. Locks: the queue lock, then the device lock;
// nothing takes them the other way.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "MidiClock.h"
#include "MidiEvent.h"
#include "MidiOutput.h"
#include "MidiThread.h"

class TMidiDevice;

// One MIDI channel of a device. Every operation queues through the device's Schedule; none
// sends directly. Owned by its device.
class TMidiChannel {
 public:
  // Packs a short message: channelNumber + 16 * statusNibble in the status byte, then the data
  // bytes. A data value of 128 or more is sent as 0 (replaced, not masked: 200 becomes 0).
  static std::uint32_t MakeShortMessage(std::uint8_t channelNumber, std::uint8_t statusNibble,
                                        std::uint8_t data1, std::uint8_t data2);
  // Velocity 255 means the channel's last velocity (127 on a fresh channel). The velocity used is
  // kept as the last one before the data rule applies, so 200 is kept though it is sent as 0.
  void NoteOn(std::int32_t delay, std::uint8_t note, std::uint8_t velocity);
  void PlayNote(std::uint8_t note, std::uint8_t velocity);  // NoteOn with delay 0
  // A note-on with velocity 0, after `delay` passes.
  void NoteOff(std::int32_t delay, std::uint8_t note);
  void ProgramChange(std::uint8_t program);
  // Drops this channel's queued events, then queues All Sound Off for the next pass.
  void Reset();

  std::int32_t Number() const { return FNumber; }
  std::uint8_t Velocity() const { return FVelocity; }

  TMidiChannel(const TMidiChannel&) = delete;
  TMidiChannel& operator=(const TMidiChannel&) = delete;

 private:
  friend class TMidiDevice;
  TMidiChannel(TMidiDevice& device, std::int32_t number);

  std::int32_t FNumber;
  TMidiDevice& FDevice;
  std::uint8_t FVelocity = kFreshVelocity;
};

class TMidiDevice {
 public:
  // Reads the output's port names once, creates channelCount channels (numbers 0, 1, ...) and
  // starts the sender thread, which reads `clock`. The device starts closed. Throws
  // std::invalid_argument when channelCount is outside 0..16 or output is null.
  TMidiDevice(std::unique_ptr<TMidiOutput> output, std::int32_t channelCount,
              std::shared_ptr<TMidiClock> clock = MakeSteadyMidiClock());
  // Stops and joins the sender (pending events are dropped unsent), then closes the port.
  // Sounding notes get no release.
  ~TMidiDevice();
  TMidiDevice(const TMidiDevice&) = delete;
  TMidiDevice& operator=(const TMidiDevice&) = delete;

  const std::vector<std::string>& DeviceNames() const;  // UTF-8; line i is device index i
  std::int32_t FDeviceID = 0;                           // what Open opens
  // Reads the port list again. When it changed, DeviceNames holds the new list, FDeviceID
  // follows its port to the port's new index (-1 when that port is gone) and the result is true.
  // An open port stays open. Skipped (false) while an Open or Close runs: never waits for one.
  bool RefreshPorts();
  // From the next RefreshPorts on, the list holds the ports that the output keeps back until
  // asked (MakeSystemMidiOutput's system ports) too.
  void ListEveryPort();
  // Why the open port no longer reaches its device, in Japanese; empty while it works, while
  // closed, and while an Open or Close runs.
  std::string Lost();
  // Closes, then opens port FDeviceID. False (and closed) when that fails, also for an index
  // that does not exist; OpenError then says why. The port is opened without the device lock,
  // so a sender that falls due meanwhile drops its messages at once instead of waiting for a
  // slow open (and the GUI thread, queueing, never waits behind it).
  bool Open();
  void Close();
  bool IsOpen();
  // Why the last Open failed, in Japanese; empty while open and before the first Open.
  std::string OpenError();
  // The built-in synthesizer's loudness, 0..100 %; sends nothing to an external port.
  void SetVolume(int percent);
  // Sends at once when open; nothing when closed. Called by the sender thread.
  void SendNow(std::uint32_t message);
  // Sends what one pass found due, in order, with one lock. Called by the sender thread.
  void SendPass(std::span<const std::uint32_t> messages);
  // Queues a message to go out after `delay` passes.
  void Schedule(std::int32_t delay, std::uint32_t message);
  // Throws std::out_of_range for an index outside 0..channelCount-1.
  TMidiChannel& Channel(std::int32_t i);
  std::int32_t ChannelCount() const { return static_cast<std::int32_t>(FChannels.size()); }
  // Reset on every channel, channel 0 first.
  void ResetAllChannels();
  // Events queued and not yet sent or dropped.
  std::size_t PendingCount();

 private:
  friend class TMidiChannel;
  // Marks the device closed, then closes the port (FOpenLock held).
  void CloseWhileOpening();

  // Open and Close one at a time: held while the port opens or closes. The sender never takes it.
  std::mutex FOpenLock;
  std::mutex FLock;  // guards FOpen and FOpenError, and the port while a pass is sent to it
  std::unique_ptr<TMidiOutput> FOutput;
  bool FOpen = false;
  std::string FOpenError;
  std::vector<std::string> FDeviceNames;
  std::vector<std::unique_ptr<TMidiChannel>> FChannels;
  std::unique_ptr<TMidiThread> FThread;  // last: the sender starts when everything else exists
};
