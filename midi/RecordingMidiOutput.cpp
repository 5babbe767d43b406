#include "RecordingMidiOutput.h"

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

bool TMidiRecord::WaitForCount(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(FLock);
  return FChanged.wait_for(lock, timeout, [&] { return FMessages.size() >= count; });
}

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

TRecordingMidiOutput::TRecordingMidiOutput(std::vector<std::string> portNames,
                                           std::shared_ptr<TMidiRecord> record,
                                           std::shared_ptr<TMidiClock> clock)
    : FPortNames(std::move(portNames)), FRecord(std::move(record)), FClock(std::move(clock)) {
  if (!FRecord || !FClock) throw std::invalid_argument("TRecordingMidiOutput: no record or clock");
}

std::vector<std::string> TRecordingMidiOutput::PortNames() { return FPortNames; }

void TRecordingMidiOutput::OpenPort(std::int32_t index) {
  std::chrono::milliseconds duration;
  {
    std::lock_guard<std::mutex> lock(FRecord->FLock);
    FRecord->FOpens.push_back(index);
    FRecord->FOpenPort = -1;
    duration = FRecord->FOpenDuration;
  }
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
}

void TRecordingMidiOutput::SetVolume(int percent) {
  std::lock_guard<std::mutex> lock(FRecord->FLock);
  FRecord->FVolumes.push_back(percent);
}

void TRecordingMidiOutput::Send(std::uint32_t message) { SendPass(std::span(&message, 1)); }

void TRecordingMidiOutput::SendPass(std::span<const std::uint32_t> messages) {
  const std::uint32_t now = FClock->Now();
  {
    std::lock_guard<std::mutex> lock(FRecord->FLock);
    if (FRecord->FOpenPort < 0) return;
    for (const std::uint32_t message : messages)
      FRecord->FMessages.push_back(TRecordedMessage{now, FRecord->FOpenPort, message});
    FRecord->FHandOvers.push_back(messages.size());
  }
  FRecord->FChanged.notify_all();
}
