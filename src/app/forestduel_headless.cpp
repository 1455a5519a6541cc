// forestduel-headless: the game on the headless platform. It runs the same match as the
// game, with keys from a script, a virtual clock and recorded tones, and when the run stops
// writes the screen as a PNG, the match state as JSON and the text layer as plain text.
//
//   forestduel-headless [--keys FILE] [--clock SECONDS] [--poll-us MICROSECONDS]
//                       [--png FILE] [--state FILE] [--text FILE]
//                       [--bot PLAYER[:LEVEL]]... [--max-frames N]
//   forestduel-headless --host PORT --code CODE [--realtime] [--key-ms MS] [--max-seconds N]
//                       [--record FILE] [--net-state FILE] [--no-fair-delay] ...
//   forestduel-headless --join|--watch ADDRESS:PORT --code CODE [--keys FILE]
//                       [--key-ms MS (--join only)]
//                       [--png FILE] [--state FILE]
//   forestduel-headless --replay FILE [--png FILE] [--state FILE] [--text FILE]
//                       [--gif FILE [--from FRAME] [--to FRAME] [--scale FACTOR]]
//   forestduel-headless --help | --version
//
// Any run may --record FILE: a replay of the run's match, which --replay plays again to
// the same state and picture (and --keys plays as a key script alone).
//
// A host runs the match for a guest and watchers on other machines; a guest sends its
// script's keys as player 2's, and a guest or watcher writes the last picture it received.
// Those runs exit 1 with one line when the network fails them (no port to listen on, a
// refused code, a host gone silent).
//
// Exit code 0 when the run stops (the game ended, or it asked for a key after the script
// was used up) and after --help or --version; 2 with a one-line message for a malformed
// argument or script; 1 when an output cannot be written or anything else fails the run.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/computer_opponent.h"
#include "app/game_keys.h"
#include "app/gif_options.h"
#include "app/online.h"
#include "app/options.h"
#include "app/rematch.h"
#include "app/replay_files.h"
#include "app/replays.h"
#include "console/console.h"
#include "console/tone.h"
#include "game/match.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/key_script.h"
#include "platform/headless/png_writer.h"
#include "platform/headless/realtime_platform.h"
#include "replay/replay_file.h"
#include "replay/replay_recorder.h"

namespace fd {
namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr Micros kMaxPollMicros = 1'000'000'000;  // one poll may add at most 1000 s

struct RunnerOptions {
  std::optional<std::string> keys;  // "-" for standard input
  double clockSeconds = 43200.0;    // seconds since midnight
  Micros pollMicros = 0;            // virtual microseconds per empty key poll
  std::optional<std::string> png, state, text;
  std::vector<std::string> bots;    // PLAYER[:LEVEL], one for each computer player
  std::int64_t maxFrames = 100000;  // with a bot, the run stops after this many frames
  std::optional<std::string> replay;
  app::GifOptions gif;
};

constexpr Micros kBotPollMicros = 10;  // a poll's cost with a bot, as in the game

double ReadClock(std::string_view text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
      !std::isfinite(value)) {
    throw app::UsageError("--clock: \"" + std::string(text) + "\" is not a number of seconds");
  }
  if (value < 0.0 || value >= kSecondsPerDay) {
    throw app::UsageError("--clock: " + std::string(text) + " is outside 0 <= SECONDS < 86400");
  }
  return value;
}

void AddRunnerOptions(CLI::App& app, RunnerOptions& options) {
  app::AddText(app, "--keys", options.keys,
               "The key script, a JSON array (- reads standard input); none stops at the "
               "briefing prompt")
      ->type_name("FILE");
  app::AddValue<double>(app, "--clock", options.clockSeconds, ReadClock,
                        "The time of day at the start, in seconds since midnight (default "
                        "43200); the forest's random draws follow from it")
      ->type_name("SECONDS");
  app::AddValue<Micros>(
      app, "--poll-us", options.pollMicros,
      [](std::string_view text) {
        return app::ReadWhole("--poll-us", text, 0, kMaxPollMicros, "microseconds");
      },
      "The virtual microseconds each empty key poll adds (default 0: the clock stays frozen)")
      ->type_name("N");
  app::AddText(app, "--png", options.png, "Write the 640 x 200 screen as a PNG when the run stops")
      ->type_name("FILE");
  app::AddText(app, "--state", options.state, "Write the match state as JSON when the run stops")
      ->type_name("FILE");
  app::AddText(app, "--text", options.text,
               "Write the 80 x 25 text layer as plain text when the run stops")
      ->type_name("FILE");
  CLI::Option* bot =
      app.add_option("--bot", options.bots,
                     "A computer player: PLAYER 1 or 2, LEVEL 1..5 (default 3); may be given for "
                     "both. The run goes on after the script until the end screen's prompt or "
                     "--max-frames; a poll costs 10 microseconds unless --poll-us says otherwise; "
                     "with no --keys a person player 1 only presses Enter at the briefing")
          ->type_name("PLAYER[:LEVEL]")
          ->allow_extra_args(false);
  app::AddValue<std::int64_t>(
      app, "--max-frames", options.maxFrames,
      [](std::string_view text) {
        return app::ReadWhole("--max-frames", text, 1, 1'000'000'000, "frames");
      },
      "With a bot, the most frames the run lasts (default 100000)")
      ->type_name("N")
      ->needs(bot);
  app::AddText(app, "--replay", options.replay,
               "Play a replay file (its keys, clock and times) instead of --keys and --clock")
      ->type_name("FILE");
  app::AddGifOptions(app, options.gif);
}

std::vector<app::BotSeat> ReadBotSeats(const std::vector<std::string>& texts) {
  std::vector<app::BotSeat> seats;
  for (const std::string& text : texts) {
    const std::optional<app::BotSeat> seat = app::ReadBotSeat(text);
    if (!seat) {
      throw app::UsageError("--bot: \"" + text +
                            "\" is not PLAYER[:LEVEL] with PLAYER 1 or 2 and LEVEL 1..5");
    }
    for (const app::BotSeat& other : seats) {
      if (other.player == seat->player) {
        throw app::UsageError("--bot: player " + std::to_string(seat->player) +
                              " is given more than once");
      }
    }
    seats.push_back(*seat);
  }
  return seats;
}

std::vector<ScriptItem> ReadScript(const std::optional<std::string>& keys) {
  if (!keys) return {};
  std::ostringstream json;
  if (*keys == "-") {
    json << std::cin.rdbuf();
  } else {
    std::ifstream in(*keys, std::ios::binary);
    if (!in) throw app::UsageError("--keys: cannot read \"" + *keys + "\"");
    json << in.rdbuf();
  }
  try {
    // A replay file plays its key script alone.
    const nlohmann::json doc = nlohmann::json::parse(json.str(), nullptr, false);
    if (doc.is_object() && doc.contains("format")) return replay::ParseReplay(json.str()).keys;
    return ParseKeyScript(json.str());
  } catch (const replay::ReplayError& e) {
    throw app::UsageError("--keys: " + std::string(e.what()));
  } catch (const KeyScriptError& e) {
    throw app::UsageError(e.what());
  }
}

// Where the run stopped: after the program ended; at the briefing prompt (still on the
// start-up text screen); at the end-screen prompt (a player has fallen); else waiting for a
// key in the match.
std::string_view Phase(const MatchState& s, const Screen& screen, bool ended) {
  if (ended) return "ended";
  if (screen.kind() == ScreenKind::kText) return "briefing";
  if (s.player(1).health <= 0 || s.player(2).health <= 0) return "end";
  return "match";
}

nlohmann::ordered_json PlayerJson(const PlayerState& p) {
  nlohmann::ordered_json j;
  ForEachField(p, [&j](const char* name, std::int16_t value) { j[name] = value; });
  return j;
}

std::string StateJson(const MatchState& s, std::int64_t frames, const Screen& screen,
                      const std::vector<ToneRecord>& tones, bool ended) {
  nlohmann::ordered_json j;
  j["phase"] = Phase(s, screen, ended);
  j["frames"] = frames;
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
  for (const ToneRecord& tone : tones) {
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

int Run(int argc, const char* const* argv) {
  app::CommandLine line("forestduel-headless",
                        "Runs the match with keys from a script and a virtual clock, and writes "
                        "what the screen showed when the run stops.\n"
                        "Exit code 0 when the run stops, 2 for a bad argument or script, 1 when "
                        "an output cannot be written.");
  RunnerOptions arguments;
  AddRunnerOptions(line.app(), arguments);
  OnlineCli onlineCli;
  AddHeadlessOnlineOptions(line.app(), onlineCli);
  if (const std::optional<int> exitCode = line.Parse(argc, argv)) return *exitCode;
  std::vector<ScriptItem> script;
  std::vector<app::BotSeat> seats;
  OnlineOptions online;
  std::optional<replay::Replay> played;
  try {
    script = ReadScript(arguments.keys);
    seats = ReadBotSeats(arguments.bots);
    online = ReadOnlineOptions(onlineCli, CommandName(argc > 0 ? argv[0] : nullptr));
    if (arguments.replay) {
      if (arguments.keys || !seats.empty() || online.mode != OnlineOptions::Mode::kOff ||
          onlineCli.realtime) {
        throw app::UsageError("--replay plays alone: not with --keys, --bot or online play");
      }
      played = app::LoadReplay(*arguments.replay);
      script = played->keys;
    } else if (arguments.gif.path) {
      throw app::UsageError("--gif goes with --replay");
    }
  } catch (const app::UsageError& e) {
    return line.Fail(e.what());
  } catch (const replay::ReplayError& e) {
    return line.Fail("--replay: " + std::string(e.what()));
  }
  if (online.mode == OnlineOptions::Mode::kJoin || online.mode == OnlineOptions::Mode::kWatch) {
    return RunHeadlessPeer(online, std::move(script), onlineCli.keyMicros, arguments.png,
                           arguments.state);
  }
  const bool bots = !seats.empty();
  if (bots && line.app().count("--poll-us") == 0) arguments.pollMicros = kBotPollMicros;
  if (bots && !arguments.keys && seats.front().player != 1 && seats.back().player != 1) {
    script = ParseKeyScript(R"(["\r"])");
  }

  std::optional<HeadlessPlatform> headless;
  std::optional<RealtimePlatform> realtime;
  Platform* platform = nullptr;
  if (onlineCli.realtime) {
    platform = &realtime.emplace(
        RealtimePlatform::Options{std::move(script), arguments.clockSeconds, onlineCli.keyMicros});
  } else if (played) {
    platform = &headless.emplace(app::ReplayOptions(*played));
    headless->SetKeyTimes(played->keyTimes);
  } else {
    platform = &headless.emplace(HeadlessPlatform::Options{
        std::move(script), arguments.clockSeconds, arguments.pollMicros, bots});
  }
  std::optional<OnlineHost> host;
  std::optional<app::EndOnRequest> endOnRequest;
  if (online.mode == OnlineOptions::Mode::kHost) {
    // A mapping is taken back however the run ends, a signal's end too.
    if (online.portMapping) platform = &endOnRequest.emplace(*platform);
    try {
      host.emplace(
          online, *platform,
          [&realtime] {
            if (realtime) realtime->Wake();
          },
          nullptr, net::SteadyMicros() + static_cast<Micros>(online.maxSeconds * 1e6));
    } catch (const net::BindError& e) {
      std::cerr << "forestduel-headless: " << e.what() << "\n";
      return 1;
    }
    platform = &host->platform();
  }
  const Match* running = nullptr;
  app::RunnerOpponents opponents(*platform, kPlayerKeys, seats, arguments.maxFrames,
                                 [&running] { return running->frames(); });
  Platform& front = bots ? opponents.platform() : *platform;
  // The record: a replay of whatever this run plays, its clock the run's own.
  std::optional<replay::ReplayRecorder> recorder;
  if (onlineCli.record) {
    recorder.emplace(front,
                     replay::ReplayRecorder::Options{std::llround(arguments.clockSeconds * 100.0),
                                                     realtime ? 0 : arguments.pollMicros});
  }
  Console console(recorder ? static_cast<Platform&>(*recorder) : front);
  Match match(console);
  running = &match;
  bool ended = false;
  std::optional<MatchState> lastState;  // a series of matches: the last one's
  std::int64_t lastFrames = 0;
  std::vector<replay::Seat> who(2);
  for (const app::BotSeat& seat : seats) {
    who[static_cast<std::size_t>(seat.player - 1)] = {replay::Seat::Who::kComputer, seat.level};
  }
  if (host) who[1] = {replay::Seat::Who::kOnline, 0};
  std::optional<replay::Replay> lastReplay;  // a series of matches: the last one's
  // The match a series ended in, decided or not: the files tell of it.
  auto last = [&](const Match& ran) {
    lastState = ran.state();
    lastFrames = ran.frames();
    if (recorder) lastReplay = app::FinishReplay(*recorder, ran, who, host.has_value());
  };
  try {
    if (host && online.rematch) {
      // Another match after each while both players say yes; the files tell of the last.
      const net::HostPlatform& hosting = host->host();
      app::RunMatches({console, *platform, [&hosting] { return hosting.lastKeyFrom(); },
                       [&host](bool on) { host->SetGuestAnswers(on); },
                       [&host, &last](const app::Score& score, const Match& decided) {
                         host->SetScore(score);
                         last(decided);
                       },
                       last,
                       [&recorder, &console](KeyPress key) {
                         if (recorder) {
                           recorder->Carry(key);
                         } else {
                           console.keyboard().Push(key);
                         }
                       }});
      ended = true;
    } else {
      match.RunMatch();
    }
  } catch (const ProgramEnd& end) {
    ended = end.why == ProgramEnd::Why::kEnded;
  }
  if (host) {
    // A series that ended at its question tells how its last match ended.
    // One ended at the question (a signal, --max-seconds) tells of its last match too.
    const MatchState& s = lastState ? *lastState : match.state();
    net::Outcome outcome = net::Outcome::kClosed;
    if (s.player(1).health <= 0) outcome = net::Outcome::kPlayer2Won;
    if (s.player(2).health <= 0) outcome = net::Outcome::kPlayer1Won;
    host->Finish(console.screen().picture(), outcome);
  }
  const std::vector<ToneRecord>& tones = realtime ? realtime->tones() : headless->tones();

  const Screen& screen = console.screen();
  std::string error;
  bool ok = true;
  if (arguments.png) ok = WritePng(*arguments.png, screen.picture(), &error) && ok;
  if (ok && arguments.state) {
    ok = WriteFile(*arguments.state,
                   lastState ? StateJson(*lastState, lastFrames, screen, tones, ended)
                             : StateJson(match.state(), match.frames(), screen, tones, ended),
                   &error);
  }
  if (ok && recorder) {
    ok = WriteFile(
        *onlineCli.record,
        replay::ReplayJson(lastReplay ? *lastReplay
                                      : app::FinishReplay(*recorder, match, who, host.has_value())),
        &error);
  }
  if (ok && played && arguments.gif.path) ok = app::WriteGif(*played, arguments.gif, &error);
  if (ok && host && onlineCli.netState) {
    ok = WriteFile(*onlineCli.netState, HostNetJson(host->link(), host->host(), host->mapping()),
                   &error);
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
  // What escapes the run (memory running out, a library's own error) ends it with one line
  // and code 1, as the window's program does, rather than with an abort and a core dump.
  try {
    return fd::Run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "forestduel-headless: " << error.what() << "\n";
  } catch (...) {
    std::cerr << "forestduel-headless: the run ended with an unknown error\n";
  }
  return 1;
}
