/*
 * Turns the online options a person typed into one checked OnlineOptions. An Add function, one for
 * each program, ties the options to an OnlineCli, which has to outlive the parse; afterwards
 * ReadOnlineOptions checks how they combine and builds the result, with ParsePeerAddress and
 * ParseCodeOption reading the single values. Host-only rules are kept in two places: some by CLI11
 * through needs(host), the others by hand in ReadOnlineOptions, so a new host-only option has to
 * get one or the other. Problems found here are thrown as app::UsageError.
 */
#include "app/online_options.h"

#include <charconv>

#include "app/options.h"
#include "net/join_code.h"

namespace fd {

// Without a port in the text, *port keeps what the caller put there, which is how the default port
// survives. *address is written before the port is checked, so it may already have changed when a
// bad port throws.
void ParsePeerAddress(const std::string& text, std::string* address, std::uint16_t* port) {
  std::string host = text;
  std::string portText;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string::npos) throw app::UsageError("\"" + text + "\" is not ADDRESS[:PORT]");
    // For "[a::b]:4000" the bracket closes at index 5, so four characters from index 1 give
    // "a::b", and the port text starts at index 7.
    host = text.substr(1, close - 1);
    if (close + 1 < text.size()) {
      if (text[close + 1] != ':') throw app::UsageError("\"" + text + "\" is not ADDRESS[:PORT]");
      portText = text.substr(close + 2);
      if (portText.empty()) throw app::UsageError("\"" + text + "\" is not ADDRESS[:PORT]");
    }
  } else if (const std::size_t colon = text.rfind(':');
             colon != std::string::npos && text.find(':') == colon) {
    // The text is split only when its first colon is also its last. "a::b" has two, so it is taken
    // whole as an IPv6 address without a port.
    host = text.substr(0, colon);
    portText = text.substr(colon + 1);
  }
  // Catches an empty text, "[]" and ":4000" alike.
  if (host.empty()) throw app::UsageError("\"" + text + "\" names no host");
  *address = host;
  if (portText.empty()) return;
  unsigned value = 0;
  const auto [end, error] =
      std::from_chars(portText.data(), portText.data() + portText.size(), value);
  // from_chars stops at the first character that is no digit, so the end must be checked too:
  // "80x" parses as 80 but leaves the "x". "70000" parses whole and fails the range, and a number
  // too large for unsigned sets the error.
  if (error != std::errc{} || end != portText.data() + portText.size() || value == 0 ||
      value > 65535) {
    throw app::UsageError("\"" + portText + "\" is not a port (1..65535)");
  }
  *port = static_cast<std::uint16_t>(value);
}

std::uint64_t ParseCodeOption(const std::string& text, const std::string& option) {
  const std::optional<std::uint64_t> code = net::ParseJoinCode(text);
  if (!code) {
    throw app::UsageError(option + ": \"" + text + "\" is not a join code like 7K3F-Q9XM");
  }
  return *code;
}

// A null or empty argv0 falls back to a fixed name, so the printed line still names a command.
std::string CommandName(const char* argv0) {
  std::string name = argv0 == nullptr || *argv0 == '\0' ? "forestduel" : argv0;
  bool plain = true;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '/' || c == '.' || c == '_' || c == '-' || c == '\\' || c == ':';
    plain = plain && ok;
  }
  if (plain) return name;
  std::string quoted = "'";
  for (const char c : name) {
    if (c == '\'') {
      // A single quote cannot stand inside single quotes in a POSIX shell, so the quoting is
      // closed, an escaped quote added and the quoting opened again: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

namespace {

// `host` is the option that hosts; the host-only options need it.
void AddShared(CLI::App& app, OnlineCli& cli, CLI::Option* host) {
  app::AddText(app, "--code", cli.code,
               "The code the host printed, like 7K3F-Q9XM (host: the player code to use)")
      ->type_name("CODE");
  // This one and --bind carry no needs(host), so ReadOnlineOptions refuses them without a host.
  // --code is shared with guests and watchers, so it cannot be tied to the host at all.
  app::AddText(app, "--watch-code", cli.watchCode,
               "Host: the code watchers give (default: a random one, printed)")
      ->type_name("CODE");
  app::AddText(app, "--bind", cli.bind,
               "Host: listen on this address only (default: every address, IPv4 and IPv6)")
      ->type_name("ADDRESS");
  app.add_flag("--no-fair-delay", cli.noFairDelay,
               "Host: give the host's keys to the game at once, not after the guest's delay")
      ->needs(host);
}

}  // namespace

void AddWindowOnlineOptions(CLI::App& app, OnlineCli& cli) {
  CLI::Option* host =
      app.add_flag("--host", cli.hostFlag,
                   "Host an online match: the other player joins with the line this prints");
  app::AddText(app, "--port", cli.port,
               "The UDP port to host on (default " + std::to_string(net::kDefaultPort) + ")")
      ->type_name("N")
      ->needs(host);
  app::AddText(app, "--join", cli.join,
               "Join the match hosted at ADDRESS (an IPv6 address in brackets), as player 2; "
               "or the host's link, http://ADDRESS:PORT/#code=CODE, which holds the code")
      ->type_name("ADDRESS[:PORT]");
  app::AddText(app, "--watch", cli.watch,
               "Watch the match hosted at ADDRESS, or at the host's link (#watch=CODE)")
      ->type_name("ADDRESS[:PORT]");
  AddShared(app, cli, host);
  app.add_flag("--no-port-mapping", cli.noPortMapping,
               "Host: do not ask the router (UPnP or NAT-PMP) to forward the port");
}

void AddHeadlessOnlineOptions(CLI::App& app, OnlineCli& cli) {
  // Here --host takes the port itself, kept as text until ReadOnlineOptions checks its range; in
  // the window it is a bare flag with --port beside it.
  CLI::Option* host = app::AddText(app, "--host", cli.host,
                                   "Host an online match on this UDP port (0: any free one)")
                          ->type_name("PORT");
  app::AddText(app, "--join", cli.join, "Join the match hosted at ADDRESS:PORT, as player 2")
      ->type_name("ADDRESS:PORT");
  app::AddText(app, "--watch", cli.watch, "Watch the match hosted at ADDRESS:PORT")
      ->type_name("ADDRESS:PORT");
  AddShared(app, cli, host);
  app.add_flag("--fire-until-over", cli.fireUntilOver,
               "With --join: after the script, fire and reload until the host ends the match "
               "(each shot once the last one shows in the ammunition, a reload when it is "
               "empty, shots again once it shows full)");
  app.add_flag("--realtime", cli.realtime,
               "Empty polls and waits take real time (the game's clock stays frozen); the "
               "script's keys come one every --key-ms, {\"idle\":N} waits N x 100 ms");
  app::AddValue<Micros>(
      app, "--key-ms", cli.keyMicros,
      [&cli](std::string_view text) {
        // The default already fills keyMicros, so its value cannot tell whether the option was
        // typed; this flag can. The number is read in milliseconds and stored in microseconds: 250
        // becomes 250'000.
        cli.keyMicrosGiven = true;
        return app::ReadWhole("--key-ms", text, 0, 60'000, "milliseconds") * 1000;
      },
      "With --realtime or --join: milliseconds between the script's keys (default 150)")
      ->type_name("MS");
  app::AddValue<double>(
      app, "--max-seconds", cli.maxSeconds,
      [](std::string_view text) {
        return static_cast<double>(app::ReadWhole("--max-seconds", text, 1, 86'400, "seconds"));
      },
      "Host: end the run after this many seconds (default 120)")
      ->type_name("SECONDS")
      ->needs(host);
  app::AddText(app, "--record", cli.record,
               "Write a replay of the run's match (the keys it took, with their times)")
      ->type_name("FILE");
  app::AddText(app, "--net-state", cli.netState,
               "Host: write the network's figures (bytes, round trips, key times) as JSON")
      ->type_name("FILE")
      ->needs(host);
  app.add_flag("--port-mapping", cli.portMapping,
               "Host: ask the router (UPnP or NAT-PMP) to forward the port, as the game does");
  app.add_flag("--rematch", cli.rematch,
               "Host: after each match ask both players for another, as the game does online");
}

OnlineOptions ReadOnlineOptions(const OnlineCli& cli, const std::string& program) {
  OnlineOptions out;
  out.program = program;
  const bool host = cli.host || cli.hostFlag;
  // Both forms of hosting count as one mode. Past the next check at most one mode is set, and the
  // rest of the function relies on that.
  const int modes = (host ? 1 : 0) + (cli.join ? 1 : 0) + (cli.watch ? 1 : 0);
  if (modes > 1) throw app::UsageError("--host, --join and --watch go one at a time");
  out.fairDelay = !cli.noFairDelay;
  out.maxSeconds = cli.maxSeconds;
  if (modes == 0) {
    if (cli.code) throw app::UsageError("--code goes with --host, --join or --watch");
  }
  if (cli.fireUntilOver && !cli.join) throw app::UsageError("--fire-until-over goes with --join");
  // Only a run in real time types its script's keys at a pace: a guest always does.
  if (cli.keyMicrosGiven && !cli.realtime && !cli.join) {
    throw app::UsageError("--key-ms goes with --realtime or --join");
  }
  if (!host) {
    if (cli.watchCode) throw app::UsageError("--watch-code goes with --host");
    if (cli.bind) throw app::UsageError("--bind goes with --host");
    // These flags were registered without needs(host), so a stray one is caught here.
    for (const auto& [given, name] :
         {std::pair{cli.noPortMapping, "--no-port-mapping"},
          std::pair{cli.portMapping, "--port-mapping"}, std::pair{cli.rematch, "--rematch"}}) {
      if (given) throw app::UsageError(std::string(name) + " goes with --host");
    }
  }
  // Returning only now means stray options are refused even in a run that is not online; the mode
  // stays kOff.
  if (modes == 0) return out;
  if (host) {
    out.mode = OnlineOptions::Mode::kHost;
    // The window's hosting maps the port unless told not to; the runner's, which tests and
    // scripts use, only when told to. The same for another match: always in the window.
    out.portMapping = cli.hostFlag ? !cli.noPortMapping : cli.portMapping;
    out.rematch = cli.hostFlag || cli.rematch;
    // The headless port sits in cli.host, the window's in cli.port. If neither holds one, out.port
    // keeps its default.
    const std::optional<std::string>& port = cli.host ? cli.host : cli.port;
    if (port) {
      // Port 0 asks for any free port and is accepted only from the headless --host; the window's
      // --port starts at 1.
      out.port = static_cast<std::uint16_t>(
          app::ReadWhole(cli.host ? "--host" : "--port", *port, cli.host ? 0 : 1, 65535, "port"));
    }
    // Parsing a typed code and formatting it again gives it the same form as a random one, so the
    // comparisons with the watch code below are between like texts.
    out.code = net::FormatJoinCode(cli.code ? ParseCodeOption(*cli.code) : net::RandomJoinCode());
    std::uint64_t watch = 0;
    if (cli.watchCode) {
      watch = ParseCodeOption(*cli.watchCode, "--watch-code");
    } else {
      // Draws again in the rare case that the random watch code equals the player's, since the two
      // must differ.
      do {
        watch = net::RandomJoinCode();
      } while (net::FormatJoinCode(watch) == out.code);
    }
    out.watchCode = net::FormatJoinCode(watch);
    // Only a typed watch code can fail here, as the loop above has already ruled out a match for a
    // random one.
    if (out.watchCode == out.code) {
      throw app::UsageError("--watch-code must differ from the player's --code");
    }
    if (cli.bind) out.bind = *cli.bind;
    return out;
  }
  // Exactly one mode is set and it is not hosting, so if cli.join is empty, cli.watch holds a
  // value and may be dereferenced below.
  out.mode = cli.join ? OnlineOptions::Mode::kJoin : OnlineOptions::Mode::kWatch;
  out.fireUntilOver = cli.fireUntilOver;
  ParsePeerAddress(cli.join ? *cli.join : *cli.watch, &out.address, &out.port);
  // A host can make up a code, but a guest or watcher has to give the one the host printed.
  if (!cli.code)
    throw app::UsageError(std::string(cli.join ? "--join" : "--watch") + " needs --code CODE");
  out.code = net::FormatJoinCode(ParseCodeOption(*cli.code));
  return out;
}

}  // namespace fd
