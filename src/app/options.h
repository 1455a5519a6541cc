// The programs' command lines, read with CLI11. Both mains build on the same set-up: --help
// and --version print to standard output and end the program with exit code 0; a bad
// argument prints one line, "program: message", on standard error and ends it with exit
// code 2. Each program keeps its options in a struct of its own; a group of options adds
// itself to the CLI11 app with AddValue and AddText, and its value readers throw UsageError.
// An option that means something only beside another says so with CLI11's needs(); given
// alone it is a bad argument like any other ("--level requires --vs-computer").
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace fd::app {

// The exit code after a bad argument, or a bad input named by one.
inline constexpr int kUsageExitCode = 2;

// A bad argument, or a bad input named by one; the message is printed as it is.
class UsageError : public CLI::ParseError {
 public:
  explicit UsageError(std::string message)
      : CLI::ParseError("UsageError", std::move(message), kUsageExitCode) {}
};

// One program's command line.
class CommandLine {
 public:
  // `program` is the name messages start with; `description` heads the --help text.
  CommandLine(std::string program, const std::string& description);

  CLI::App& app() { return app_; }

  // The program as the person started it: argv[0] as typed ("build/forestduel",
  // "scripts/play"), or the program's name when the system gave none. Known after Parse;
  // the usage line of --help names it too, and so should every command line the program
  // prints for the person to type.
  [[nodiscard]] const std::string& invokedAs() const { return invokedAs_; }

  // Reads the arguments into the options added to app(). Returns nothing when the program
  // goes on, or the exit code to end it with: 0 after --help or --version, 2 after a bad
  // argument (its message already printed).
  std::optional<int> Parse(int argc, const char* const* argv);

  // Prints a bad input found after parsing, the way Parse prints a bad argument (on one
  // line, whatever line breaks the message holds), and returns kUsageExitCode.
  int Fail(std::string_view message) const;

 private:
  std::string program_;
  std::string invokedAs_;
  CLI::App app_;
};

// Adds an option that takes one value and may be given once; `read` turns its text into
// the value, throwing UsageError for a bad one. `out` is written during Parse, so it must
// outlive it.
template <class T>
CLI::Option* AddValue(CLI::App& app, const std::string& name, T& out,
                      std::function<T(std::string_view)> read, const std::string& help);

// Adds an option that takes one text value (a file name, an address) and may be given once.
CLI::Option* AddText(CLI::App& app, const std::string& name, std::optional<std::string>& out,
                     const std::string& help);

// Reads `text` as a whole number in lo..hi for the option `name`; `unit` names what it
// counts ("microseconds") for the message when it is not a whole number.
std::int64_t ReadWhole(std::string_view name, std::string_view text, std::int64_t lo,
                       std::int64_t hi, std::string_view unit);

// ---- Implementation of the template ----

template <class T>
CLI::Option* AddValue(CLI::App& app, const std::string& name, T& out,
                      std::function<T(std::string_view)> read, const std::string& help) {
  // One value each time; a second time is an error, which Parse words itself.
  return app
      .add_option_function<std::string>(
          name, [&out, read = std::move(read)](const std::string& text) { out = read(text); }, help)
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
}

}  // namespace fd::app
