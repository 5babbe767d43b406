#pragma once
// The built-in synthesizer as a MIDI output port, listed as "内蔵シンセサイザー".
//
// Opening creates the synthesizer, loads the SoundFont and starts the audio on a worker thread;
// the caller waits at most the options' open timeout (2 s), because a hung sound server can
// block the start of an audio stream for half a minute. A failed or late open leaves the port
// closed and throws, saying why. While open, the worker stops the
// audio stream after a few seconds of silence and starts it again with the next message, so a
// silent synthesizer costs next to no processor time.

#include <memory>
#include <string>
#include <vector>

#include "BuiltInSynth.h"
#include "MidiOutput.h"
#include "SynthEngine.h"

class TSynthMidiOutput final : public TMidiOutput {
 public:
  explicit TSynthMidiOutput(TSynthOptions options = {});
  ~TSynthMidiOutput() override;

  std::vector<std::string> PortNames() override;  // one port
  void OpenPort(std::int32_t index) override;
  void ClosePort() override;
  // Kept for later opens too.
  void SetVolume(int percent) override;
  // Hands the message to the synthesizer with the moment it was sent.
  void Send(std::uint32_t message) override;
  // Hands the messages over with one moment: that of the first.
  void SendPass(std::span<const std::uint32_t> messages) override;
  // The audio stream's server went away, or the stream could not start again after a pause.
  // Clears once the stream runs again (the next message after the server is back starts it).
  // A stream paused in silence is not looked at: a server gone meanwhile shows with the next
  // message.
  std::string Lost() override;

  // For tests and the benchmark: the running engine (null while closed) and the audio state.
  TSynthEngine* Engine();
  bool AudioRunning();
  // Workers this port stopped waiting for (an open or close that outlasted the timeout) and
  // that have not finished yet.
  std::size_t UnfinishedWorkers();

 private:
  struct TSession;
  TSynthOptions FOptions;              // its Volume is shared with every session's engine
  std::shared_ptr<TSession> FSession;  // the open synthesizer, shared with its worker
  std::vector<std::weak_ptr<TSession>> FLeftBehind;
};
