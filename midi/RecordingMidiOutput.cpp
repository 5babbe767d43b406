/*
 * Plays the part of a port whose behaviour a test scripts through the shared record. The record
 * holds both what happened (messages, opens, volumes) and what shall happen (refusals, delays, a
 * new port list). The output reads and writes it under the record's own lock, which also guards
 * the output's port names.
 */
#include "RecordingMidiOutput.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

std::vector<TRecordedMessage> TMidiRecord::Messages() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FMessages;
}

std::vector<std::uint32_t> TMidiRecord::MessageValues() const {
  std::lock_guard<std::mutex> lock(FLock);
  std::vector<std::uint32_t> values;
  values.reserve(FMessages.size());
  for (const auto& message : FMessages) values.push_back(message.Message);
  return values;
}

std::size_t TMidiRecord::Count() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FMessages.size();
}

std::vector<std::size_t> TMidiRecord::HandOvers() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FHandOvers;
}

// Counts everything recorded since the last Clear, so a count already reached returns at once. The
// lock is released while waiting, which lets SendPass add messages.
bool TMidiRecord::WaitForCount(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(FLock);
  return FChanged.wait_for(lock, timeout, [&] { return FMessages.size() >= count; });
}

// Volumes, the refresh count, the open port and the scripted behaviour stay.
void TMidiRecord::Clear() {
  std::lock_guard<std::mutex> lock(FLock);
  FMessages.clear();
  FHandOvers.clear();
  FOpens.clear();
}

std::int32_t TMidiRecord::OpenPort() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FOpenPort;
}

std::vector<std::int32_t> TMidiRecord::Opens() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FOpens;
}

void TMidiRecord::RefuseOpen(std::int32_t port, std::string reason) {
  std::lock_guard<std::mutex> lock(FLock);
  FRefused[port] = std::move(reason);
}

void TMidiRecord::SlowOpen(std::chrono::milliseconds duration) {
  std::lock_guard<std::mutex> lock(FLock);
  FOpenDuration = duration;
}

std::vector<int> TMidiRecord::Volumes() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FVolumes;
}

// Ignored while closed. The port still counts as open afterwards, so messages sent to it go on
// being recorded.
void TMidiRecord::LosePort(std::string reason) {
  std::lock_guard<std::mutex> lock(FLock);
  if (FOpenPort >= 0) FLost = std::move(reason);
}

// Only stored here; a second call before the next refresh replaces the first list.
void TMidiRecord::ChangePorts(std::vector<std::string> names) {
  std::lock_guard<std::mutex> lock(FLock);
  FNewNames = std::move(names);
}

std::size_t TMidiRecord::Refreshes() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FRefreshes;
}

TRecordingMidiOutput::TRecordingMidiOutput(std::vector<std::string> portNames,
                                           std::shared_ptr<TMidiRecord> record,
                                           std::shared_ptr<TMidiClock> clock)
    : FPortNames(std::move(portNames)), FRecord(std::move(record)), FClock(std::move(clock)) {
  // Tests the members because the parameters have already been moved from.
  if (!FRecord || !FClock) throw std::invalid_argument("TRecordingMidiOutput: no record or clock");
}

std::vector<std::string> TRecordingMidiOutput::PortNames() {
  std::lock_guard<std::mutex> lock(FRecord->FLock);
  return FPortNames;
}

bool TRecordingMidiOutput::RefreshPorts() {
  std::lock_guard<std::mutex> lock(FRecord->FLock);
  ++FRecord->FRefreshes;
  if (!FRecord->FNewNames) return false;
  std::vector<std::string> names = std::move(*FRecord->FNewNames);
  // A scripted list serves one refresh, even when it equals the present one; moving from it alone
  // would leave the optional set.
  FRecord->FNewNames.reset();
  if (names == FPortNames) return false;
  // Runs before FPortNames is replaced, since the open index refers to the old list. With port 1
  // open in {A, B}, a new list {B} makes it port 0.
  if (std::int32_t& open = FRecord->FOpenPort; open >= 0) {
    const auto found =
        std::find(names.begin(), names.end(), FPortNames[static_cast<std::size_t>(open)]);
    if (found == names.end()) {
      FRecord->FLost = "ポートがなくなりました";
    } else {
      open = static_cast<std::int32_t>(found - names.begin());
    }
  }
  FPortNames = std::move(names);
  return true;
}

std::string TRecordingMidiOutput::Lost() {
  std::lock_guard<std::mutex> lock(FRecord->FLock);
  return FRecord->FOpenPort >= 0 ? FRecord->FLost : std::string();
}

// The request is recorded and the port marked closed before anything can fail, so a failed open
// still shows in Opens and leaves the port at -1.
void TRecordingMidiOutput::OpenPort(std::int32_t index) {
  std::chrono::milliseconds duration;
  {
    std::lock_guard<std::mutex> lock(FRecord->FLock);
    FRecord->FOpens.push_back(index);
    FRecord->FOpenPort = -1;
    FRecord->FLost.clear();
    duration = FRecord->FOpenDuration;
  }
  // Sleeps without the lock, so the record can still be read and a pass sent meanwhile returns at
  // once on the closed port. Refusals are looked up afterwards, so one added during the sleep
  // counts.
  std::this_thread::sleep_for(duration);
  std::lock_guard<std::mutex> lock(FRecord->FLock);
  if (index < 0 || index >= static_cast<std::int32_t>(FPortNames.size()))
    throw NoSuchPortError(index);
  if (auto refused = FRecord->FRefused.find(index); refused != FRecord->FRefused.end())
    throw std::runtime_error(refused->second);
  FRecord->FOpenPort = index;
}

void TRecordingMidiOutput::ClosePort() {
  std::lock_guard<std::mutex> lock(FRecord->FLock);
  FRecord->FOpenPort = -1;
  FRecord->FLost.clear();
}

void TRecordingMidiOutput::SetVolume(int percent) {
  std::lock_guard<std::mutex> lock(FRecord->FLock);
  FRecord->FVolumes.push_back(percent);
}

// The one-element span makes a single Send appear as a hand-over of 1.
void TRecordingMidiOutput::Send(std::uint32_t message) { SendPass(std::span(&message, 1)); }

void TRecordingMidiOutput::SendPass(std::span<const std::uint32_t> messages) {
  // One reading for the whole pass, so its messages all carry the same time.
  const std::uint32_t now = FClock->Now();
  {
    std::lock_guard<std::mutex> lock(FRecord->FLock);
    // A closed port records neither messages nor a hand-over.
    if (FRecord->FOpenPort < 0) return;
    for (const std::uint32_t message : messages)
      FRecord->FMessages.push_back(TRecordedMessage{now, FRecord->FOpenPort, message});
    FRecord->FHandOvers.push_back(messages.size());
  }
  // Notifies after unlocking, so a woken WaitForCount does not run straight into a lock held here.
  FRecord->FChanged.notify_all();
}
