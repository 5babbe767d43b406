#include "MidiDevice.h"

#include <algorithm>
#include <stdexcept>

TMidiDevice::TMidiDevice(std::unique_ptr<TMidiOutput> output, std::int32_t channelCount,
                         std::shared_ptr<TMidiClock> clock)
    : FOutput(std::move(output)) {
  if (!FOutput) throw std::invalid_argument("TMidiDevice: no MIDI output");
  if (!clock) throw std::invalid_argument("TMidiDevice: no clock");
  if (channelCount < 0 || channelCount > kMaxChannels)
    throw std::invalid_argument("TMidiDevice: channel count must be 0..16");
  FDeviceNames = FOutput->PortNames();
  FChannels.reserve(static_cast<std::size_t>(channelCount));
  for (std::int32_t i = 0; i < channelCount; ++i)
    FChannels.push_back(std::unique_ptr<TMidiChannel>(new TMidiChannel(*this, i)));
  FThread = std::make_unique<TMidiThread>(*this, std::move(clock));
}

TMidiDevice::~TMidiDevice() {
  FThread.reset();
  Close();
}

const std::vector<std::string>& TMidiDevice::DeviceNames() const { return FDeviceNames; }

bool TMidiDevice::RefreshPorts() {
  std::unique_lock<std::mutex> opening(FOpenLock, std::try_to_lock);
  if (!opening.owns_lock()) return false;
  std::vector<std::string> names;
  {
    // The port list and the sends may share one connection to the system.
    std::lock_guard<std::mutex> lock(FLock);
    if (!FOutput->RefreshPorts()) return false;
    names = FOutput->PortNames();
  }
  // The same name may stand more than once: the port keeps its place among its namesakes.
  std::int32_t id = -1;
  if (FDeviceID >= 0 && FDeviceID < static_cast<std::int32_t>(FDeviceNames.size())) {
    const std::string& name = FDeviceNames[static_cast<std::size_t>(FDeviceID)];
    auto before = std::count(FDeviceNames.begin(), FDeviceNames.begin() + FDeviceID, name);
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] != name) continue;
      if (before-- == 0) {
        id = static_cast<std::int32_t>(i);
        break;
      }
    }
  }
  FDeviceID = id;
  FDeviceNames = std::move(names);
  return true;
}

void TMidiDevice::ListEveryPort() {
  std::lock_guard<std::mutex> lock(FLock);
  FOutput->ListEveryPort();
}

std::string TMidiDevice::Lost() {
  std::unique_lock<std::mutex> opening(FOpenLock, std::try_to_lock);
  if (!opening.owns_lock()) return {};
  std::lock_guard<std::mutex> lock(FLock);
  if (!FOpen) return {};
  try {
    return FOutput->Lost();
  } catch (...) {
    return {};
  }
}

bool TMidiDevice::Open() {
  std::lock_guard<std::mutex> opening(FOpenLock);
  CloseWhileOpening();
  std::string error;
  try {
    if (FDeviceID < 0 || FDeviceID >= static_cast<std::int32_t>(FDeviceNames.size()))
      throw NoSuchPortError(FDeviceID);
    // Without the device lock: a pass that falls due now finds the device closed and drops its
    // messages, as it would after a failed open.
    FOutput->OpenPort(FDeviceID);
  } catch (const std::exception& failure) {
    error = failure.what();
    if (error.empty()) error = "原因不明のエラー";
  } catch (...) {
    error = "原因不明のエラー";
  }
  std::lock_guard<std::mutex> lock(FLock);
  FOpen = error.empty();
  FOpenError = error;
  return FOpen;
}

void TMidiDevice::Close() {
  std::lock_guard<std::mutex> opening(FOpenLock);
  CloseWhileOpening();
}

void TMidiDevice::CloseWhileOpening() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (!FOpen) return;
    FOpen = false;  // from here on no pass reaches the port
  }
  FOutput->ClosePort();
}

bool TMidiDevice::IsOpen() {
  std::lock_guard<std::mutex> lock(FLock);
  return FOpen;
}

std::string TMidiDevice::OpenError() {
  std::lock_guard<std::mutex> lock(FLock);
  return FOpenError;
}

void TMidiDevice::SetVolume(int percent) { FOutput->SetVolume(percent); }

void TMidiDevice::SendNow(std::uint32_t message) { SendPass(std::span(&message, 1)); }

void TMidiDevice::SendPass(std::span<const std::uint32_t> messages) {
  std::lock_guard<std::mutex> lock(FLock);
  if (!FOpen) return;
  try {
    FOutput->SendPass(messages);
  } catch (...) {
    // A port that fails one message must not take the sender down; the message is lost, and
    // with it the rest of its pass.
  }
}

void TMidiDevice::Schedule(std::int32_t delay, std::uint32_t message) {
  FThread->Schedule(delay, message);
}

TMidiChannel& TMidiDevice::Channel(std::int32_t i) {
  if (i < 0 || i >= ChannelCount()) throw std::out_of_range("TMidiDevice: no such channel");
  return *FChannels[static_cast<std::size_t>(i)];
}

std::size_t TMidiDevice::PendingCount() { return FThread->PendingCount(); }

void TMidiDevice::ResetAllChannels() {
  for (auto& channel : FChannels) channel->Reset();
}
