#pragma once
// A MIDI output that records instead of sounding, for tests: each message is kept with the clock
// reading at which it was sent. The record is shared, so a test keeps reading it after a device
// took ownership of the port.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "MidiClock.h"
#include "MidiOutput.h"

struct TRecordedMessage {
  std::uint32_t Time = 0;     // clock reading at the send
  std::int32_t Port = 0;      // port index it went to
  std::uint32_t Message = 0;  // packed short message
  bool operator==(const TRecordedMessage&) const = default;
};

// What a recording port saw. Thread-safe: the sender thread writes, the test reads.
class TMidiRecord {
 public:
  std::vector<TRecordedMessage> Messages() const;
  std::vector<std::uint32_t> MessageValues() const;  // the packed messages alone, in order
  std::size_t Count() const;
  // How many messages each hand-over to the port carried (a Send carries one), in order.
  std::vector<std::size_t> HandOvers() const;
  // Waits until at least `count` messages were recorded; false on timeout.
  bool WaitForCount(std::size_t count, std::chrono::milliseconds timeout) const;
  void Clear();

  std::int32_t OpenPort() const;            // -1 while closed
  std::vector<std::int32_t> Opens() const;  // every port index asked for, in order
  // Makes later opens of that port fail, as a port that has gone away, with that reason.
  void RefuseOpen(std::int32_t port, std::string reason = "ポートが見つかりません");
  // Makes later opens take that long (on the opening thread), as a slow device.
  void SlowOpen(std::chrono::milliseconds duration);
  // The volumes the port was given, in order.
  std::vector<int> Volumes() const;
  // The open port stops reaching its device, with that reason (Lost), until the next open.
  void LosePort(std::string reason);
  // The port list the next RefreshPorts finds. The open port follows its name; when its name is
  // gone, it is lost ("ポートがなくなりました").
  void ChangePorts(std::vector<std::string> names);
  // How often the port list was read again.
  std::size_t Refreshes() const;

 private:
  friend class TRecordingMidiOutput;
  mutable std::mutex FLock;
  mutable std::condition_variable FChanged;
  std::vector<TRecordedMessage> FMessages;
  std::vector<std::size_t> FHandOvers;
  std::vector<std::int32_t> FOpens;
  std::map<std::int32_t, std::string> FRefused;
  std::chrono::milliseconds FOpenDuration{0};
  std::vector<int> FVolumes;
  std::int32_t FOpenPort = -1;
  std::string FLost;
  std::optional<std::vector<std::string>> FNewNames;
  std::size_t FRefreshes = 0;
};

class TRecordingMidiOutput final : public TMidiOutput {
 public:
  TRecordingMidiOutput(std::vector<std::string> portNames, std::shared_ptr<TMidiRecord> record,
                       std::shared_ptr<TMidiClock> clock = MakeSteadyMidiClock());

  std::vector<std::string> PortNames() override;
  bool RefreshPorts() override;
  std::string Lost() override;
  void OpenPort(std::int32_t index) override;
  void ClosePort() override;
  void SetVolume(int percent) override;
  void Send(std::uint32_t message) override;
  void SendPass(std::span<const std::uint32_t> messages) override;

 private:
  std::vector<std::string> FPortNames;
  std::shared_ptr<TMidiRecord> FRecord;
  std::shared_ptr<TMidiClock> FClock;
};
