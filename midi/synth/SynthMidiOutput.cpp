#include "SynthMidiOutput.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "SenderPriority.h"

namespace {

double MonotonicMillis() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace

// Everything the worker thread and the port share. The worker owns the engine: it creates it,
// starts and stops its audio, and frees it when asked to stop, also after the port gave up
// waiting for it.
struct TSynthMidiOutput::TSession {
  enum class TState { Opening, Open, Failed };

  explicit TSession(TSynthOptions options) : Options(std::move(options)) {}

  void Run();
  void Stop();
  bool WaitFinished(std::chrono::milliseconds timeout);

  const TSynthOptions Options;
  std::mutex Lock;
  std::condition_variable Changed;
  TState State = TState::Opening;
  std::string Error;
  bool StopRequested = false;
  bool Finished = false;
  bool ResumeWanted = false;
  double LastSend = 0;        // ms, Options.Clock
  double LastResumeFail = 0;  // ms; a failed restart is retried at most every few seconds
  bool ResumeFailed = false;
  std::string ResumeError;               // why, while ResumeFailed
  std::unique_ptr<TSynthEngine> Engine;  // set while Open
  std::thread Worker;
};

void TSynthMidiOutput::TSession::Run() {
  std::unique_ptr<TSynthEngine> engine;
  try {
    engine = std::make_unique<TSynthEngine>(Options);
    engine->StartAudio();
  } catch (const std::exception& error) {
    engine.reset();
    std::lock_guard<std::mutex> lock(Lock);
    State = TState::Failed;
    Error = error.what();
    Finished = true;
    Changed.notify_all();
    return;
  }
  std::unique_lock<std::mutex> lock(Lock);
  if (!StopRequested) {
    Engine = std::move(engine);
    State = TState::Open;
    LastSend = Options.Clock();
    Changed.notify_all();
  }
  while (!StopRequested) {
    TSynthEngine& running = *Engine;
    if (running.AudioRunning()) {
      const double silentFor = Options.Clock() - LastSend;
      const auto pauseAfter = static_cast<double>(Options.PauseAfterSilence.count());
      if (silentFor < pauseAfter) {
        Changed.wait_for(lock, std::chrono::duration<double, std::milli>(pauseAfter - silentFor));
        continue;
      }
      lock.unlock();
      running.StopAudio();
      lock.lock();
    } else if (ResumeWanted) {
      ResumeWanted = false;
      lock.unlock();
      std::string failure;
      try {
        running.StartAudio();
      } catch (const std::exception& error) {
        failure = error.what();
      }
      lock.lock();
      if (!failure.empty()) {
        if (!ResumeFailed)
          std::fprintf(stderr, "Tonfalo: %sの音声出力を再開できません: %s\n", kBuiltInSynthName,
                       failure.c_str());
        ResumeFailed = true;
        ResumeError = failure;
        LastResumeFail = Options.Clock();
      } else {
        ResumeFailed = false;
        ResumeError.clear();
      }
    } else {
      Changed.wait(lock);
    }
  }
  // The port sends no more (StopRequested); freeing waits for the audio thread, so it happens
  // outside the lock. The caller waits for it (closing the program does), and on a busy machine
  // an ordinary thread would wait in line for each of its few milliseconds of work.
  std::unique_ptr<TSynthEngine> stopped = std::move(Engine);
  lock.unlock();
  RaiseAudioPriority();
  stopped.reset();
  engine.reset();  // an engine that came too late
  lock.lock();
  Finished = true;
  Changed.notify_all();
}

void TSynthMidiOutput::TSession::Stop() {
  std::lock_guard<std::mutex> lock(Lock);
  StopRequested = true;
  Changed.notify_all();
}

bool TSynthMidiOutput::TSession::WaitFinished(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(Lock);
  return Changed.wait_for(lock, timeout, [this] { return Finished; });
}

TSynthMidiOutput::TSynthMidiOutput(TSynthOptions options) : FOptions(std::move(options)) {
  if (!FOptions.Clock) FOptions.Clock = &MonotonicMillis;
  if (!FOptions.Volume) FOptions.Volume = std::make_shared<std::atomic<int>>(100);
}

void TSynthMidiOutput::SetVolume(int percent) {
  FOptions.Volume->store(std::clamp(percent, 0, 100));
}

TSynthMidiOutput::~TSynthMidiOutput() { ClosePort(); }

std::vector<std::string> TSynthMidiOutput::PortNames() { return {kBuiltInSynthName}; }

void TSynthMidiOutput::OpenPort(std::int32_t index) {
  ClosePort();
  if (index != 0) throw NoSuchPortError(index);
  auto session = std::make_shared<TSession>(FOptions);
  // The worker holds the session too, so it may outlive this port when the open comes late.
  session->Worker = std::thread([session] { session->Run(); });
  std::unique_lock<std::mutex> lock(session->Lock);
  const bool settled = session->Changed.wait_for(
      lock, FOptions.OpenTimeout, [&] { return session->State != TSession::TState::Opening; });
  if (settled && session->State == TSession::TState::Open) {
    FSession = std::move(session);
    return;
  }
  std::string reason = settled
                           ? session->Error
                           : "音声出力の準備が " + std::to_string(FOptions.OpenTimeout.count()) +
                                 " ms 以内に終わりませんでした";
  session->StopRequested = true;
  session->Changed.notify_all();
  lock.unlock();
  if (settled) {
    session->Worker.join();
  } else {
    session->Worker.detach();  // it frees the engine when the sound server answers at last
    FLeftBehind.push_back(session);
  }
  throw std::runtime_error(reason);
}

void TSynthMidiOutput::ClosePort() {
  if (!FSession) return;
  std::shared_ptr<TSession> session = std::move(FSession);
  session->Stop();
  // Stopping waits for the audio thread; a hung sound server must not hold the caller long.
  if (session->WaitFinished(FOptions.OpenTimeout)) {
    session->Worker.join();
  } else {
    session->Worker.detach();
    FLeftBehind.push_back(session);
  }
}

std::size_t TSynthMidiOutput::UnfinishedWorkers() {
  std::erase_if(FLeftBehind, [](const std::weak_ptr<TSession>& left) { return left.expired(); });
  std::size_t unfinished = 0;
  for (const auto& left : FLeftBehind) {
    if (auto session = left.lock()) {
      std::lock_guard<std::mutex> lock(session->Lock);
      if (!session->Finished) ++unfinished;
    }
  }
  return unfinished;
}

void TSynthMidiOutput::Send(std::uint32_t message) { SendPass(std::span(&message, 1)); }

void TSynthMidiOutput::SendPass(std::span<const std::uint32_t> messages) {
  if (!FSession || messages.empty()) return;
  TSession& session = *FSession;
  const double now = FOptions.Clock();
  std::lock_guard<std::mutex> lock(session.Lock);
  if (!session.Engine) return;
  for (const std::uint32_t message : messages) session.Engine->Send(message, now);
  session.LastSend = now;
  if (!session.Engine->AudioRunning() && !session.ResumeWanted &&
      (!session.ResumeFailed || now - session.LastResumeFail >= 3000.0)) {
    session.ResumeWanted = true;
    session.Changed.notify_all();
  }
}

std::string TSynthMidiOutput::Lost() {
  if (!FSession) return {};
  std::lock_guard<std::mutex> lock(FSession->Lock);
  if (!FSession->Engine) return {};
  if (FSession->ResumeFailed) return FSession->ResumeError;
  return FSession->Engine->AudioLost();
}

TSynthEngine* TSynthMidiOutput::Engine() {
  if (!FSession) return nullptr;
  std::lock_guard<std::mutex> lock(FSession->Lock);
  return FSession->Engine.get();
}

bool TSynthMidiOutput::AudioRunning() {
  TSynthEngine* engine = Engine();
  return engine && engine->AudioRunning();
}
