// The online options of both programs: what --host, --join and --watch (with --code,
// --watch-code, --bind, --port, --no-fair-delay and the runner's own) ask for, checked into
// one OnlineOptions. A malformed or lone option is app::UsageError (exit code 2).
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "net/host_link.h"
#include "platform/platform.h"

namespace fd {

struct OnlineOptions {
  enum class Mode : std::uint8_t { kOff, kHost, kJoin, kWatch };
  Mode mode = Mode::kOff;
  std::string address;  // --join / --watch: ADDRESS[:PORT]
  std::uint16_t port = net::kDefaultPort;
  std::string code;       // as formatted; a host with none given picks one
  std::string watchCode;  // the host's watch code, as formatted
  std::string bind;       // the host's --bind; empty for every address
  bool fairDelay = true;
  double maxSeconds = 120.0;           // the host's run, headless
  std::string program = "forestduel";  // how the person started the program, for hints
  // The runner's guest: after its script, fire and reload until the host ends the match.
  bool fireUntilOver = false;
  bool portMapping = false;  // the host asks the router to forward its port
  bool rematch = false;      // the host asks for another match after each
};

// The online options as typed, before they are checked.
struct OnlineCli {
  std::optional<std::string> host;  // headless: the port; the window: a flag, see hostFlag
  bool hostFlag = false;
  std::optional<std::string> port, join, watch, code, watchCode, bind;
  bool noFairDelay = false;
  bool fireUntilOver = false;   // headless, --join
  bool realtime = false;        // headless: polls and waits take real time
  Micros keyMicros = 150'000;   // headless, real time: between the script's keys
  bool keyMicrosGiven = false;  // --key-ms was given
  double maxSeconds = 120.0;
  std::optional<std::string> record, netState;
  bool noPortMapping = false;  // the window: hosting maps the port unless told not to
  bool portMapping = false;    // the runner: hosting maps the port only when told to
  bool rematch = false;        // the runner: the host asks for another match only when told to
};

// The window's options: --host [--port N] [--bind ADDRESS] [--watch-code CODE],
// --join ADDRESS[:PORT], --watch ADDRESS[:PORT], --code CODE, --no-fair-delay,
// --no-port-mapping.
void AddWindowOnlineOptions(CLI::App& app, OnlineCli& cli);
// The headless runner's: --host PORT, --bind, --join ADDRESS:PORT, --watch ADDRESS:PORT,
// --code, --watch-code, --no-fair-delay, --realtime, --key-ms, --max-seconds, --record FILE,
// --net-state FILE, --port-mapping, --rematch.
void AddHeadlessOnlineOptions(CLI::App& app, OnlineCli& cli);

// Checks the options and says what to run; `program` is how the person started the
// program (argv[0]). Throws app::UsageError.
[[nodiscard]] OnlineOptions ReadOnlineOptions(const OnlineCli& cli, const std::string& program);

// Splits "ADDRESS[:PORT]" (an IPv6 address in brackets). Throws app::UsageError.
void ParsePeerAddress(const std::string& text, std::string* address, std::uint16_t* port);

// A join code's bits from what was typed; `option` names it in the error. Throws
// app::UsageError.
[[nodiscard]] std::uint64_t ParseCodeOption(const std::string& text,
                                            const std::string& option = "--code");

// The program's name for a printed command line: argv[0] as typed, quoted for a POSIX
// shell when it holds anything but plain path characters.
[[nodiscard]] std::string CommandName(const char* argv0);

}  // namespace fd
