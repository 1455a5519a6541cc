// forestduel-headless: the game on the headless platform. It runs the same match as the
// game, with keys from a script, a virtual clock and recorded tones, and when the run stops
// writes the screen as a PNG, the match state as JSON and the text layer as plain text.
//
//   forestduel-headless [--keys FILE] [--clock SECONDS] [--poll-us MICROSECONDS]
//                       [--png FILE] [--state FILE] [--text FILE]
//
// Exit code 0 when the run stops (the game ended, or it asked for a key after the script
// was used up); 2 with a one-line message for a malformed argument or script; 1 when an
// output cannot be written.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/tone.h"
#include "game/match.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/key_script.h"
#include "platform/headless/png_writer.h"

namespace fd {
namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr Micros kMaxPollMicros = 1'000'000'000;  // one poll may add at most 1000 s

struct Arguments {
  std::optional<std::string> keys;  // "-" for standard input
  double clockSeconds = 43200.0;    // seconds since midnight
  Micros pollMicros = 0;            // virtual microseconds per empty key poll
  std::optional<std::string> png, state, text;
};

// A malformed argument or script: the message is printed as is and the exit code is 2.
struct UsageError {
  std::string message;
};

double ParseClock(std::string_view text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
      !std::isfinite(value)) {
    throw UsageError{"--clock: \"" + std::string(text) + "\" is not a number of seconds"};
  }
  if (value < 0.0 || value >= kSecondsPerDay) {
    throw UsageError{"--clock: " + std::string(text) + " is outside 0 <= SECONDS < 86400"};
  }
  return value;
}

Micros ParsePollMicros(std::string_view text) {
  Micros value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error == std::errc::invalid_argument || end != text.data() + text.size()) {
    throw UsageError{"--poll-us: \"" + std::string(text) +
                     "\" is not a whole number of microseconds"};
  }
  if (error == std::errc::result_out_of_range || value < 0 || value > kMaxPollMicros) {
    throw UsageError{"--poll-us: " + std::string(text) + " is outside 0.." +
                     std::to_string(kMaxPollMicros)};
  }
  return value;
}

Arguments ParseArguments(const std::vector<std::string_view>& args) {
  Arguments out;
  bool clockSeen = false;
  bool pollSeen = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view name = args[i];
    auto value = [&]() -> std::string_view {
      if (i + 1 >= args.size()) throw UsageError{std::string(name) + " needs a value"};
      return args[++i];
    };
    auto once = [&](bool seen) {
      if (seen) throw UsageError{std::string(name) + " is given more than once"};
    };
    if (name == "--keys") {
      once(out.keys.has_value());
      out.keys = std::string(value());
    } else if (name == "--clock") {
      once(clockSeen);
      clockSeen = true;
      out.clockSeconds = ParseClock(value());
    } else if (name == "--poll-us") {
      once(pollSeen);
      pollSeen = true;
      out.pollMicros = ParsePollMicros(value());
    } else if (name == "--png") {
      once(out.png.has_value());
      out.png = std::string(value());
    } else if (name == "--state") {
      once(out.state.has_value());
      out.state = std::string(value());
    } else if (name == "--text") {
      once(out.text.has_value());
      out.text = std::string(value());
    } else {
      throw UsageError{"unknown argument \"" + std::string(name) + "\""};
    }
  }
  return out;
}

std::vector<ScriptItem> ReadScript(const std::optional<std::string>& keys) {
  if (!keys) return {};
  std::ostringstream json;
  if (*keys == "-") {
    json << std::cin.rdbuf();
  } else {
    std::ifstream in(*keys, std::ios::binary);
    if (!in) throw UsageError{"--keys: cannot read \"" + *keys + "\""};
    json << in.rdbuf();
  }
  try {
    return ParseKeyScript(json.str());
  } catch (const KeyScriptError& e) {
    throw UsageError{e.what()};
  }
}

// Where the run stopped: after the program ended; at the briefing prompt (still on the
// start-up text screen); at the end-screen prompt (a player has fallen); else waiting for a
// key in the match.
std::string_view Phase(const Match& match, const Screen& screen, bool ended) {
  if (ended) return "ended";
  if (screen.kind() == ScreenKind::kText) return "briefing";
  const MatchState& s = match.state();
  if (s.player(1).health <= 0 || s.player(2).health <= 0) return "end";
  return "match";
}

nlohmann::ordered_json PlayerJson(const PlayerState& p) {
  nlohmann::ordered_json j;
  j["health"] = p.health;
  j["magazineSize"] = p.magazineSize;
  j["ammo"] = p.ammo;
  j["power"] = p.power;
  j["delay"] = p.delay;
  j["cooldown"] = p.cooldown;
  j["mapX"] = p.mapX;
  j["mapY"] = p.mapY;
  j["aimX"] = p.aimX;
  j["aimY"] = p.aimY;
  j["facing"] = p.facing;
  j["travelMode"] = p.travelMode;
  j["visibility"] = p.visibility;
  j["ping"] = p.ping;
  j["targetKind"] = p.targetKind;
  return j;
}

std::string StateJson(const Match& match, const Screen& screen, const HeadlessPlatform& platform,
                      bool ended) {
  const MatchState& s = match.state();
  nlohmann::ordered_json j;
  j["phase"] = Phase(match, screen, ended);
  j["frames"] = match.frames();
  j["screen"] = screen.kind() == ScreenKind::kText ? "text" : "graphics";
  if (s.player(1).health <= 0) {
    j["loser"] = 1;
  } else if (s.player(2).health <= 0) {
    j["loser"] = 2;
  } else {
    j["loser"] = nullptr;
  }
  j["confront"] = s.confront;
  j["players"] = nlohmann::ordered_json::array({PlayerJson(s.player(1)), PlayerJson(s.player(2))});
  j["tones"] = nlohmann::ordered_json::array();
  for (const ToneRecord& tone : platform.tones()) {
    const double ticks = static_cast<double>(tone.duration) / static_cast<double>(kTickMicros);
    j["tones"].push_back({{"hz", tone.hz}, {"ticks", std::llround(ticks)}});
  }
  return j.dump(2) + "\n";
}

std::string TextLayer(const Screen& screen) {
  std::string out;
  for (int row = 1; row <= Screen::kRows; ++row) out += screen.TextRow(row) + "\n";
  return out;
}

bool WriteFile(const std::string& path, const std::string& contents, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
  out.close();
  if (!out) {
    *error = "cannot write \"" + path + "\"";
    return false;
  }
  return true;
}

int Run(const std::vector<std::string_view>& args) {
  Arguments arguments;
  std::vector<ScriptItem> script;
  try {
    arguments = ParseArguments(args);
    script = ReadScript(arguments.keys);
  } catch (const UsageError& e) {
    std::cerr << "forestduel-headless: " << e.message << "\n";
    return 2;
  }

  HeadlessPlatform platform(
      HeadlessPlatform::Options{std::move(script), arguments.clockSeconds, arguments.pollMicros});
  Console console(platform);
  Match match(console);
  bool ended = false;
  try {
    match.RunMatch();
  } catch (const ProgramEnd& end) {
    ended = end.why == ProgramEnd::Why::kEnded;
  }

  const Screen& screen = console.screen();
  std::string error;
  bool ok = true;
  if (arguments.png) ok = WritePng(*arguments.png, screen.picture(), &error) && ok;
  if (ok && arguments.state) {
    ok = WriteFile(*arguments.state, StateJson(match, screen, platform, ended), &error);
  }
  if (ok && arguments.text) ok = WriteFile(*arguments.text, TextLayer(screen), &error);
  if (!ok) {
    std::cerr << "forestduel-headless: " << error << "\n";
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace fd

int main(int argc, char** argv) {
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return fd::Run(args);
}
