// For tests that run forestduel-headless as a program: reading and writing files, a scratch
// folder of its own for each test, running the program with every argument quoted, and the
// text layer it wrote read back as lines.
#pragma once

#ifdef _WIN32
// Only the core of the Windows API: rigs that use sockets include Winsock 2 after this.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fd::test {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a program wrote to its standard output or error, with the CR LF line ends of Windows'
// text streams read as LF, so that one expected text holds on every system.
inline std::string ReadOutput(const fs::path& path) {
  std::string text = ReadFile(path);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

inline void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The lines of a text file, without their line ends: LF, or CR LF as the Windows programs
// write their standard output and error.
inline std::vector<std::string> ReadLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(path));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// One shell word, whatever the text holds.
inline std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// This test program's process id.
inline unsigned long ProcessId() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(::getpid());
#endif
}

// A new empty folder under the system's temporary one, named for the test program and a
// count, so tests running side by side never share one.
inline fs::path MakeScratchDir(const std::string& prefix) {
  static std::atomic<int> counter{0};
  const fs::path dir = fs::temp_directory_path() / (prefix + "-" + std::to_string(ProcessId()) +
                                                    "-" + std::to_string(counter++));
  fs::create_directories(dir);
  return dir;
}

#ifdef _WIN32
// One argument of a Windows command line, as the C runtime's parser splits it again:
// backslashes double only where a quote follows them.
inline std::wstring QuoteWindowsArgument(const std::wstring& arg) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// Starts the program with these arguments, standard input from stdinFile, standard output
// into stdoutFile and standard error into stderrFile (an empty path: the null device).
// Returns the process's handle, or nullptr when it could not start.
inline HANDLE StartProcess(const std::string& program, const std::vector<std::string>& args,
                           const fs::path& stdinFile, const fs::path& stdoutFile,
                           const fs::path& stderrFile) {
  std::wstring command = QuoteWindowsArgument(fs::path(program).wstring());
  for (const std::string& a : args) command += L" " + QuoteWindowsArgument(fs::path(a).wstring());
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const auto open = [&](const fs::path& path, bool write) {
    return CreateFileW(path.empty() ? L"NUL" : path.wstring().c_str(),
                       write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, write && !path.empty() ? CREATE_ALWAYS : OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  const HANDLE files[] = {open(stdinFile, false), open(stdoutFile, true), open(stderrFile, true)};
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = files[0];
  startup.hStdOutput = files[1];
  startup.hStdError = files[2];
  PROCESS_INFORMATION process{};
  bool started = true;
  for (HANDLE h : files) started = started && h != INVALID_HANDLE_VALUE;
  started = started && CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process) != 0;
  for (HANDLE h : files) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  if (!started) return nullptr;
  CloseHandle(process.hThread);
  return process.hProcess;
}
#endif

// Runs the program with these arguments, standard input from stdinFile (or nothing),
// standard error into stderrFile and standard output into stdoutFile (or dropped). Returns
// the exit code, or -1 when the program did not exit or could not start.
inline int RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& stdinFile, const fs::path& stderrFile,
                      const fs::path& stdoutFile = {}) {
#ifdef _WIN32
  const HANDLE process = StartProcess(program, args, stdinFile, stdoutFile, stderrFile);
  if (process == nullptr) return -1;
  DWORD code = 0;
  WaitForSingleObject(process, INFINITE);
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return static_cast<int>(code);
#else
  std::string command = Quote(program);
  for (const std::string& a : args) command += " " + Quote(a);
  command += " < " + Quote(stdinFile.empty() ? "/dev/null" : stdinFile);
  command += " > " + Quote(stdoutFile.empty() ? "/dev/null" : stdoutFile.string());
  command += " 2> " + Quote(stderrFile.string());
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

}  // namespace fd::test
