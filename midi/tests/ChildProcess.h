#pragma once
// A child process of a test: started from PATH with its output going to a file, stopped and
// reaped by its PID.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
