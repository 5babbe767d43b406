#pragma once
// A private JACK server with the dummy driver.
// The server's name is unique to this process and goes into JACK_DEFAULT_SERVER, so everything
// JACK in this process and its children talks to it and to no other server.

#include <jack/jack.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"

class TPrivateJackServer {
 public:
  explicit TPrivateJackServer(const std::string& logFile)
      : FName("tonfalo-test-" + std::to_string(getpid())) {
    setenv("JACK_DEFAULT_SERVER", FName.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    jack_set_error_function(&Quiet);
    jack_set_info_function(&Quiet);
    FServer = std::make_unique<TChildProcess>(
        std::vector<std::string>{"jackd", "--no-realtime", "-S", "-n", FName, "-d", "dummy", "-r",
                                 "48000", "-p", "256"},
        logFile);
    for (int i = 0; i < 200 && FServer->Running() && !FClient; ++i) {  // up to 10 s
      FClient = jack_client_open("tonfalo-watch", JackNoStartServer, nullptr);
      if (!FClient) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~TPrivateJackServer() {
    Stop();
    unsetenv("JACK_DEFAULT_SERVER");
  }

  // Stops the server (before its clients: a server in synchronous mode waits seconds for a
  // client that is gone, and one that is killed then stays in JACK's registry of servers).
  void Stop() {
    if (!FServer) return;
    Continue();
    FServer->Stop();
    FServer.reset();
    if (FClient) jack_client_close(FClient);
    FClient = nullptr;
    // Semaphores of clients that never said goodbye.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error))
      if (entry.path().filename().string().find(FName) != std::string::npos)
        std::filesystem::remove(entry.path(), error);
  }

  TPrivateJackServer(const TPrivateJackServer&) = delete;
  TPrivateJackServer& operator=(const TPrivateJackServer&) = delete;

  bool Ready() const { return FClient != nullptr; }
  // A hung server: it stops answering until Continue.
  void Freeze() {
    if (FServer) FServer->Signal(SIGSTOP);
  }
  void Continue() {
    if (FServer) FServer->Signal(SIGCONT);
  }
  const std::string& Name() const { return FName; }

  // Waits until a port of that full name exists.
  bool WaitForPort(const std::string& port, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      if (FClient && jack_port_by_name(FClient, port.c_str())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  static void Quiet(const char*) {}
  std::string FName;
  std::unique_ptr<TChildProcess> FServer;
  jack_client_t* FClient = nullptr;
};
