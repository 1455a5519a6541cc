// For tests that run forestduel-headless as a program: reading and writing files, a scratch
// folder of its own for each test, running the program with every argument quoted, and the
// text layer it wrote read back as lines.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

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

inline void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The lines of a text file, without their line ends.
inline std::vector<std::string> ReadLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One shell word, whatever the text holds.
inline std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A new empty folder under the system's temporary one, named for the test program and a
// count, so tests running side by side never share one.
inline fs::path MakeScratchDir(const std::string& prefix) {
  static std::atomic<int> counter{0};
  const fs::path dir = fs::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()) +
                                                    "-" + std::to_string(counter++));
  fs::create_directories(dir);
  return dir;
}

// Runs the program with these arguments, standard input from stdinFile (or /dev/null),
// standard error into stderrFile and standard output into stdoutFile (or dropped). Returns
// the exit code, or -1 when the program did not exit.
inline int RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& stdinFile, const fs::path& stderrFile,
                      const fs::path& stdoutFile = "/dev/null") {
  std::string command = Quote(program);
  for (const std::string& a : args) command += " " + Quote(a);
  command += " < " + Quote(stdinFile.empty() ? "/dev/null" : stdinFile);
  command += " > " + Quote(stdoutFile.string()) + " 2> " + Quote(stderrFile.string());
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace fd::test
