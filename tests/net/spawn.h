// For tests that run several programs side by side: start one with its output in files,
// wait for it with a time limit, and stop it by its process id if it overstays. Also a
// free UDP port on loopback, found by binding to port 0. Starting, reaping and stopping a
// process are one small function each, the POSIX form beside the Windows one.
#pragma once

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <asio/ip/udp.hpp>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/program_rig.h"

namespace fd::test {

#ifdef _WIN32
using ChildProcess = HANDLE;
inline const ChildProcess kNoProcess = nullptr;

inline ChildProcess Launch(const std::string& program, const std::vector<std::string>& args,
                           const std::filesystem::path& out, const std::filesystem::path& err) {
  return StartProcess(program, args, {}, out, err);
}

// The exit code once the process has ended (and its handle is let go), or nothing yet.
inline std::optional<int> Reap(ChildProcess process) {
  if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return static_cast<int>(code);
}

inline void Kill(ChildProcess process) {
  TerminateProcess(process, 1);
  WaitForSingleObject(process, INFINITE);
  CloseHandle(process);
}
#else
using ChildProcess = pid_t;
inline const ChildProcess kNoProcess = -1;

inline ChildProcess Launch(const std::string& program, const std::vector<std::string>& args,
                           const std::filesystem::path& out, const std::filesystem::path& err) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int n = ::open("/dev/null", O_RDONLY);
    ::dup2(n, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  return pid < 0 ? kNoProcess : pid;
}

// The exit code once the process has ended (and it is reaped), or nothing yet; a process
// ended by a signal gives -1.
inline std::optional<int> Reap(ChildProcess pid) {
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) != pid) return std::nullopt;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void Kill(ChildProcess pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}
#endif

class Spawned {
 public:
  Spawned(const std::string& program, const std::vector<std::string>& args,
          const std::filesystem::path& out, const std::filesystem::path& err)
      : process_(Launch(program, args, out, err)) {}
  ~Spawned() { Stop(); }
  Spawned(const Spawned&) = delete;
  Spawned& operator=(const Spawned&) = delete;

  // The exit code, or -1 when it had to be stopped after `limit` (or never started).
  int Wait(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (process_ != kNoProcess) {
      if (const std::optional<int> code = Reap(process_)) {
        process_ = kNoProcess;
        return *code;
      }
      if (std::chrono::steady_clock::now() >= until) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop();
    return -1;
  }

 private:
  void Stop() {
    if (process_ == kNoProcess) return;
    Kill(process_);
    process_ = kNoProcess;
  }

  ChildProcess process_;
};

// A UDP port on 127.0.0.1 that was free a moment ago.
inline std::uint16_t FreeUdpPort() {
  asio::io_context io;
  const asio::ip::udp::socket socket(io, {asio::ip::address_v4::loopback(), 0});
  return socket.local_endpoint().port();
}

}  // namespace fd::test
