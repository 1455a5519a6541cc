/*
 * Alternates between a local window and online play until the person quits. One pass of Run opens
 * a window, and Local stays in its loop there, running the front screen and then the chosen match
 * or replay, until a quit or an online choice ends it. What was played last is kept as a running
 * series or as a note, and the next run of the screen is given one of them. The kept replays and
 * the lines shown are refreshed together, because a chosen replay comes back as a plain index.
 * Settings changed on the screen come back through a callback, which stores and saves them.
 */
#include "app/front_window.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "app/game_keys.h"
#include "app/local_match.h"
#include "app/online.h"
#include "app/online_window.h"
#include "app/options.h"
#include "app/replay_files.h"
#include "bot/levels.h"
#include "front/front_screen.h"
#include "front/held_box.h"
#include "front/help_key.h"
#include "front/key_remap.h"
#include "front/series_result.h"
#include "front/settings.h"
#include "platform/sdl/sdl_platform.h"
#include "replay/replay_folder.h"

namespace fd::app {

namespace {

using front::FrontChoice;

// A kept replay for the list: its file, and its line (date, players, result, length).
struct KeptReplay {
  std::filesystem::path path;
  std::string line;
};

// Loads the whole replay to build its line. An exception from loading, or from a missing seat,
// becomes a line of its own, so one bad file does not stop the list.
std::string ReplayLine(const std::filesystem::path& path) {
  // The name is the date and time it was kept: 2026-12-25_09-55-59.json.
  std::string when = path.stem().string().substr(0, 16);
  // The cut to 16 characters has dropped the seconds: 2026-12-25_09-55 becomes 2026-12-25 09:55.
  // The size checks keep a shorter file name from being written past its end.
  if (when.size() > 10) when[10] = ' ';
  if (when.size() > 13) when[13] = ':';
  try {
    const replay::Replay replay = LoadReplay(path.string());
    std::string players =
        replay::SeatName(replay.seats.at(0)) + " - " + replay::SeatName(replay.seats.at(1));
    if (replay.hosted) players += ", hosted";
    return when + "  " + players + "  " + replay.result + "  " + std::to_string(replay.frames) +
           " frames";
  } catch (const std::exception&) {
    return when + "  (cannot be played)";
  }
}

// The newest replays first, as many as the list shows.
std::vector<KeptReplay> ListReplays() {
  std::vector<KeptReplay> list;
  const std::optional<std::filesystem::path> folder = replay::ReplayFolder();
  if (!folder) return list;
  const std::vector<std::filesystem::path> kept = replay::KeptReplays(*folder);
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    // Checked before ReplayLine is called, so files beyond the shown count are not loaded.
    if (list.size() == front::FrontScreen::kReplaysShown) break;
    list.push_back({*it, ReplayLine(*it)});
  }
  return list;
}

class FrontWindow {
 public:
  // The defaults go into LoadSettings as its starting point, and stand as they are when there is
  // no settings path. A load error is printed and the program goes on with what was returned.
  explicit FrontWindow(FrontWindowOptions options) : options_(std::move(options)) {
    path_ = front::SettingsPath();
    settings_ = front::DefaultSettings(kPlayerKeyTable);
    if (path_) {
      std::string error;
      settings_ = front::LoadSettings(*path_, settings_, &error);
      if (!error.empty()) std::fprintf(stderr, "forestduel: %s\n", error.c_str());
    }
  }

  int Run() {
    for (;;) {
      // Declared outside the inner block so that the choice outlives the window, which is
      // destroyed at that block's end.
      std::optional<FrontChoice> online;
      {
        // Online play opens a window of its own: this one closes first.
        SdlPlatform window(kPlayerKeys);
        window.SetMuted(options_.mute || settings_.mute);
        window.SetVolume(settings_.volume);
        window.SetFullscreen(settings_.fullscreen);
        window.SetPausedLook(
            [this](const Picture& under) { return pausedBox_.Over(under, front::PausedLines()); });
        // The callbacks made in Setup reach the window through this pointer and test it for null
        // first.
        window_ = &window;
        online = Local(window);
        window_ = nullptr;
      }
      if (!online) return 0;
      PlayOnline(*online);
    }
  }

 private:
  front::FrontSetup Setup() {
    front::FrontSetup setup;
    setup.lowestLevel = kLowestLevel;
    setup.highestLevel = kHighestLevel;
    setup.defaultLevel = kDefaultLevel;
    setup.replays = ReplayLines();
    setup.settings = settings_;
    setup.originalKeys = kPlayerKeyTable;
    setup.saved = [this](const front::Settings& settings) { Save(settings); };
    setup.shown = [this](const std::string& what) {
      if (window_ != nullptr) {
        window_->SetTitle(what.empty() ? std::string(SdlPlatform::kTitle)
                                       : std::string(SdlPlatform::kTitle) + " - " + what);
      }
    };
    return setup;
  }

  // The new settings take effect in memory before the write, so they hold for this run even when
  // saving fails or there is no path.
  void Save(const front::Settings& settings) {
    settings_ = settings;
    if (window_ != nullptr) window_->SetVolume(settings.volume);
    std::string error;
    if (path_ && !front::SaveSettings(*path_, settings, &error)) {
      std::fprintf(stderr, "forestduel: %s\n", error.c_str());
    }
  }

  // Shows the front screen in `window` and plays there what is chosen, until the person
  // quits (nothing) or chooses online play, which needs a window of its own.
  std::optional<FrontChoice> Local(SdlPlatform& window) {
    front::FrontScreen screen(window, Setup());
    for (;;) {
      const FrontChoice choice = RunScreen(window, screen);
      switch (choice.what) {
        case FrontChoice::What::kQuit:
          return std::nullopt;
        case FrontChoice::What::kHost:
        case FrontChoice::What::kJoin:
          return choice;
        case FrontChoice::What::kReplay:
          Watch(window, choice.replay);
          break;
        default:
          PlayMatch(window, screen, choice);
          break;
      }
      // A match may have kept a new replay, so the folder is listed again. This also renews
      // replays_, which must match the lines on the screen when the next index is chosen.
      screen.SetReplays(ReplayLines());
    }
  }

  // Replaces replays_ as a side effect: line i of the result belongs to replays_[i], which Watch
  // relies on. Hand the result to the screen whenever this is called.
  std::vector<std::string> ReplayLines() {
    replays_ = ListReplays();
    std::vector<std::string> lines;
    for (const KeptReplay& kept : replays_) lines.push_back(kept.line);
    return lines;
  }

  // The front screen with clicks and pastes going to it, which no match gets.
  FrontChoice RunScreen(SdlPlatform& window, front::FrontScreen& screen) {
    window.SetPointerKeys([&screen](int row, int column) { return screen.KeyAt(row, column); });
    window.SetPasteAction([&screen](const std::string& text) { screen.Paste(text); });
    // Clears both hooks however this method is left, by return or by exception, since they hold a
    // reference to the screen. It must be created before screen.Run is called.
    class Off {
     public:
      explicit Off(SdlPlatform& window) : window_(window) {}
      Off(const Off&) = delete;
      Off& operator=(const Off&) = delete;
      ~Off() {
        window_.SetPointerKeys({});
        window_.SetPasteAction({});
      }

     private:
      SdlPlatform& window_;
    } off(window);
    return screen.Run(Last());
  }

  // A series takes precedence over a note; with neither, the screen gets nothing.
  std::optional<front::LastMatch> Last() const {
    if (!series_) return note_;
    return series_->Words();
  }

  void PlayMatch(SdlPlatform& window, front::FrontScreen& screen, const FrontChoice& choice) {
    LocalMatch match;
    match.vsComputer = choice.what == FrontChoice::What::kComputer;
    match.level = choice.level;
    match.seat = match.vsComputer ? choice.seat : 1;
    match.noReplay = options_.noReplay;
    const int seat = match.vsComputer ? match.seat : 0;
    // Seat 0 stands for two people at the keyboard. A series goes on only while seat and level
    // stay the same: going from level 2 to level 3 in seat 1 starts a new one.
    if (!series_ || series_->seat() != seat || lastLevel_ != match.level) series_.emplace(seat);
    lastLevel_ = match.level;
    // The layers stack as window, then remap if the keys differ from the original table, then
    // help. Each refers to the one before, so they must be created in this order.
    front::KeyRemap remap(window, kPlayerKeyTable, settings_.keys);
    Platform& keys = settings_.keys == kPlayerKeyTable ? static_cast<Platform&>(window)
                                                       : static_cast<Platform&>(remap);
    // F1 shows the help over the match, which waits for it; the title comes back after.
    front::HelpKey help(keys, [&window, &screen, title = LocalTitle(match)] {
      screen.ShowHelp();
      window.SetTitle(title);
    });
    const LocalOutcome outcome = PlayLocal(window, help, match);
    series_->Played(outcome.loser);
    window.SetTitle(SdlPlatform::kTitle);
  }

  void Watch(SdlPlatform& window, std::size_t index) {
    // Cleared first, so that the screen does not show an earlier result after a replay.
    series_.reset();
    note_.reset();
    if (index >= replays_.size()) return;
    try {
      const replay::Replay replay = LoadReplay(replays_[index].path.string());
      static_cast<void>(WatchReplay(
          window, replay, [&window](const std::string& title) { window.SetTitle(title); }));
    } catch (const replay::ReplayError& error) {
      note_ = front::LastMatch{"That replay cannot be played.", error.what()};
    }
    window.SetTitle(SdlPlatform::kTitle);
  }

  // Fills the same structure the command line would, so ReadOnlineOptions checks a typed link too.
  // A refused link becomes a note on the front screen and the loop in Run goes on.
  void PlayOnline(const FrontChoice& choice) {
    series_.reset();
    OnlineCli cli;
    if (choice.what == FrontChoice::What::kHost) {
      cli.hostFlag = true;
      cli.noPortMapping = options_.hosting.noPortMapping;
    } else {
      (choice.join.watch ? cli.watch : cli.join) = choice.join.address;
      cli.code = choice.join.code;
    }
    try {
      const OnlineOptions online = ReadOnlineOptions(cli, options_.program);
      const int exitCode =
          RunOnlineWindow(online, {options_.noReplay, options_.mute || settings_.mute});
      note_ = front::LastMatch{
          exitCode == 0 ? "The online match is over" : "The online match ended early",
          "the terminal's last line says how"};
    } catch (const UsageError& error) {
      note_ = front::LastMatch{"That link cannot be joined:", error.what()};
    }
  }

  FrontWindowOptions options_;
  SdlPlatform* window_ = nullptr;  // the window open now, if any
  front::HeldBox pausedBox_;       // what the window shows while paused
  std::optional<std::filesystem::path> path_;
  front::Settings settings_;
  // In the order of the lines last made for the front screen.
  std::vector<KeptReplay> replays_;
  std::optional<front::SeriesResult> series_;
  int lastLevel_ = 0;
  std::optional<front::LastMatch> note_;  // said on the front screen when no series is on
};

}  // namespace

// A ProgramEnd caught here has unwound Run and destroyed any window it had open; its exit code
// becomes the result.
int RunFrontWindow(const FrontWindowOptions& options) {
  FrontWindow front(options);
  try {
    return front.Run();
  } catch (const ProgramEnd& end) {
    return end.exitCode;
  }
}

}  // namespace fd::app
