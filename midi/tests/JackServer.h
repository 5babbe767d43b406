#pragma once
// A private JACK server with the dummy driver, and child processes started and stopped by PID.
// The server's name is unique to this process and goes into JACK_DEFAULT_SERVER, so everything
// JACK in this process and its children talks to it and to no other server.

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// A child process; stopped (SIGTERM, then SIGKILL when it lingers) and reaped by its PID.
class TChildProcess {
 public:
  // Starts argv[0] from PATH with standard output and error going to outputFile.
  TChildProcess(const std::vector<std::string>& argv, const std::string& outputFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    if (posix_spawnp(&FPid, args[0], &actions, nullptr, args.data(), environ) != 0) FPid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~TChildProcess() { Stop(); }
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  bool Started() const { return FPid > 0; }
  void Signal(int signal) {
    if (FPid > 0) kill(FPid, signal);
  }
  bool Running() {
    if (FPid <= 0) return false;
    int status;
    if (waitpid(FPid, &status, WNOHANG) == FPid) {
      FPid = -1;
      return false;
    }
    return true;
  }

  // SIGTERM, and SIGKILL when it has not ended within `grace`.
  void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000)) {
    if (FPid <= 0) return;
    kill(FPid, SIGTERM);
    for (auto i = grace.count() / 10; i >= 0; --i) {
      int status;
      if (waitpid(FPid, &status, WNOHANG) == FPid) {
        FPid = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(FPid, SIGKILL);
    int status;
    waitpid(FPid, &status, 0);
    FPid = -1;
  }

 private:
  pid_t FPid = -1;
};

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
