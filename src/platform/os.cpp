/*
 * Gives each call a Windows body and a POSIX body, picked by the preprocessor. An end request only
 * sets one shared flag from the handler, and the program finds it by polling Requested(), so no
 * cleanup runs inside a handler. Both classes change process-wide state in their constructors and
 * put it back in their destructors, so their lifetimes bound the effect.
 */
#include "platform/os.h"

#include <atomic>
#include <cstdint>
#include <cstdio>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#if defined(__linux__)
#include <sys/syscall.h>
#endif
#endif

namespace fd::os {

namespace {
// Set from a signal handler or the console's control thread, read by the program.
std::atomic<bool> gEndRequested{false};
// A signal handler may touch only lock-free atomics: a hidden lock could deadlock if the signal
// interrupted the thread holding it.
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace

bool EndRequestWatch::Requested() {
  // Relaxed order is enough because the flag publishes no other data.
  return gEndRequested.load(std::memory_order_relaxed);
}

#if defined(_WIN32)

namespace {
BOOL WINAPI OnConsoleControl(DWORD kind) {
  if (kind == CTRL_C_EVENT || kind == CTRL_BREAK_EVENT || kind == CTRL_CLOSE_EVENT) {
    gEndRequested.store(true);
    return TRUE;
  }
  return FALSE;
}
}  // namespace

EndRequestWatch::EndRequestWatch() {
  // Cleared before the handler goes in, so an earlier watch's request is forgotten but one
  // arriving right after installation is kept.
  gEndRequested.store(false);
  SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
}

EndRequestWatch::~EndRequestWatch() {
  SetConsoleCtrlHandler(&OnConsoleControl, FALSE);
}

std::tm LocalCalendarTime(std::time_t seconds) {
  std::tm local{};
  localtime_s(&local, &seconds);
  return local;
}

std::tm UtcCalendarTime(std::time_t seconds) {
  std::tm utc{};
  gmtime_s(&utc, &seconds);
  return utc;
}

bool PreferSoftwareRenderer() {
  return false;
}

void RequestShortTimeSlice() {}

QuietStderr::QuietStderr() {
  // Text buffered so far must reach the real stream before the descriptor is redirected.
  std::fflush(stderr);
  saved_ = _dup(_fileno(stderr));
  if (saved_ < 0) return;
  const int null = _open("NUL", _O_WRONLY);
  if (null < 0) {
    _close(saved_);
    saved_ = -1;
    return;
  }
  _dup2(null, _fileno(stderr));
  _close(null);
}

QuietStderr::~QuietStderr() {
  if (saved_ < 0) return;
  std::fflush(stderr);
  _dup2(saved_, _fileno(stderr));
  _close(saved_);
}

std::string ProgramPath() {
  std::wstring path(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // A truncated path returns the full buffer size, so that counts as failure too.
  if (n == 0 || n >= path.size()) return {};
  path.resize(n);
  // The first call only measures. Passing n as the length leaves the terminator out, so the string
  // gets exactly the path's bytes.
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(n), nullptr, 0,
                                        nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(n), out.data(), bytes, nullptr,
                      nullptr);
  return out;
}

#else

namespace {
// One saved action per signal: a second overlapping watch would save OnEndSignal here and lose the
// original.
struct sigaction gSavedInterrupt {};
struct sigaction gSavedTerminate {};

extern "C" void OnEndSignal(int /*signal*/) {
  gEndRequested.store(true, std::memory_order_relaxed);
}
}  // namespace

EndRequestWatch::EndRequestWatch() {
  gEndRequested.store(false);
  // Zeroed flags leave out SA_RESTART, so a signal can cut a blocking system call short with
  // EINTR.
  struct sigaction action {};
  action.sa_handler = &OnEndSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &gSavedInterrupt);
  sigaction(SIGTERM, &action, &gSavedTerminate);
}

EndRequestWatch::~EndRequestWatch() {
  sigaction(SIGINT, &gSavedInterrupt, nullptr);
  sigaction(SIGTERM, &gSavedTerminate, nullptr);
}

std::tm LocalCalendarTime(std::time_t seconds) {
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

std::tm UtcCalendarTime(std::time_t seconds) {
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  return utc;
}

bool PreferSoftwareRenderer() {
  std::error_code error;
  // If the directory cannot be opened, the error overload yields an empty range and the answer is
  // true. An entry such as renderD128 makes it false.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return false;
  }
  return true;
}

void RequestShortTimeSlice() {
#if defined(__linux__) && defined(SYS_sched_setattr)
  // sched_setattr with a custom slice (0.1 ms); kernels that do not know custom slices
  // ignore the request.
  struct SchedAttr {
    std::uint32_t size = sizeof(SchedAttr);
    std::uint32_t policy = 0;  // SCHED_OTHER
    std::uint64_t flags = 0;
    std::int32_t nice = 0;
    std::uint32_t priority = 0;
    std::uint64_t runtime = 100'000;  // nanoseconds: the slice asked for
    std::uint64_t deadline = 0;
    std::uint64_t period = 0;
  } attr;
  static_assert(sizeof(SchedAttr) == 48);
  // Pid 0 means the calling thread. The result is dropped because a refusal changes only timing.
  static_cast<void>(syscall(SYS_sched_setattr, 0, &attr, 0U));
#endif
}

QuietStderr::QuietStderr() {
  std::fflush(stderr);
  saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (saved_ < 0) return;
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) {
    close(saved_);
    saved_ = -1;
    return;
  }
  // dup2 leaves close-on-exec off on the target, so child programs still inherit a standard error.
  dup2(null, STDERR_FILENO);
  close(null);
}

QuietStderr::~QuietStderr() {
  if (saved_ < 0) return;
  // Flushed while still redirected, so leftover buffered complaints go to the null device rather
  // than the restored stream.
  std::fflush(stderr);
  dup2(saved_, STDERR_FILENO);
  close(saved_);
}

std::string ProgramPath() {
  std::error_code error;
  // Where this link does not exist or cannot be read, the error gives an empty string.
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

#endif

}  // namespace fd::os
