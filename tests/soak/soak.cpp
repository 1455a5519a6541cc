// Random play soak: the headless platform plays match after match driven by random keys,
// and after every frame the match state is checked against the rules that must hold
// whatever the players type. Every key the game maps, unmapped characters, extended keys,
// Ctrl-C, Ctrl-Break, idle frames, long runs of one key and bursts that overflow the
// keyboard queue are all thrown at it; the briefing and end-screen lines get random text,
// refused lines and the break path. Each ending (or a match that runs too long) starts the
// program afresh. One seed decides everything, so a failure replays exactly:
//   soak --seed N --frames M

#include <unistd.h>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/game_keys.h"
#include "console/console.h"
#include "game/match.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/key_script.h"

#if defined(__SANITIZE_ADDRESS__)
#define FD_SOAK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FD_SOAK_SANITIZED 1
#endif
#endif
#ifdef FD_SOAK_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace fd::test {

namespace {

// splitmix64: small, fast and the same on every compiler, so a seed replays anywhere.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // 0..n-1, n >= 1.
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  // low..high inclusive.
  int Between(int low, int high) { return low + Below(high - low + 1); }
  // true with chance percent / 100.
  bool Chance(int percent) { return Below(100) < percent; }

 private:
  std::uint64_t state_;
};

constexpr std::uint8_t kCtrlC = 3;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEsc = 27;

char UpperLetter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A player's key for an action, from the game's key table.
char KeyOf(int player, PlayerAction action) {
  return static_cast<char>(kPlayerKeys.KeyFor(player, action).code);
}

// Every key the game maps: both players' keys, and player 1's letters in upper case too,
// which Shift or Caps Lock give.
const std::string& MappedKeys() {
  static const std::string keys = [] {
    std::string out;
    for (int player = 1; player <= kPlayerCount; ++player) {
      for (std::size_t a = 0; a < kPlayerActions; ++a) {
        const char key = KeyOf(player, static_cast<PlayerAction>(a));
        out += key;
        if (player == 1 && UpperLetter(key) != key) out += UpperLetter(key);
      }
    }
    return out;
  }();
  return keys;
}

// The crosshair's own view after a frame, pixels inclusive: player 1, player 2.
struct Band {
  int left, top, right, bottom;
};
constexpr Band kAimBands[] = {{1, 1, 639, 94}, {1, 106, 639, 199}};
// Hit zones by shooter and figure kind (near, far), pixels inclusive.
constexpr Band kNearZones[] = {{300, 15, 400, 94}, {300, 81, 400, 200}};
constexpr Band kFarZones[] = {{300, 15, 350, 60}, {300, 105, 350, 150}};

constexpr std::int64_t kMaxPollsPerFrame = 10001;
constexpr std::size_t kQueueCapacity = Keyboard::kCapacity;
constexpr int kShotHz = 50;

bool Inside(const Band& b, int x, int y) {
  return x >= b.left && x <= b.right && y >= b.top && y <= b.bottom;
}

// The player and action the frame's key is, if any: a letter with or without Shift, any
// other key exactly. An extended key (two characters) is nobody's.
std::optional<PlayerInput> InputOf(const std::string& key) {
  if (key.size() != 1) return std::nullopt;
  return kPlayerKeys.InputOf(KeyPress::Char(static_cast<std::uint8_t>(key[0])));
}

// Whether the frame's key is one of this player's keys.
bool IsOwnKey(int player, const std::string& key) {
  const std::optional<PlayerInput> input = InputOf(key);
  return input.has_value() && input->player == player;
}

bool IsKey(int player, const std::string& key, PlayerAction action) {
  return InputOf(key) == PlayerInput{player, action};
}

ScriptItem Key(std::uint8_t code) {
  ScriptItem item;
  item.key = KeyPress::Char(code);
  return item;
}
ScriptItem Extended(std::uint8_t scan) {
  ScriptItem item;
  item.key = KeyPress::Extended(scan);
  return item;
}
ScriptItem Break() {
  ScriptItem item;
  item.key = KeyPress::Break();
  return item;
}
ScriptItem Idle(std::int64_t polls) {
  ScriptItem item;
  item.kind = ScriptItem::Kind::kIdle;
  item.idlePolls = polls;
  return item;
}

std::string Describe(const std::string& key) {
  if (key.empty()) return "none";
  std::ostringstream out;
  if (key.size() == 2 && key[0] == '\0') {
    out << "extended " << static_cast<int>(static_cast<unsigned char>(key[1]));
  } else {
    const auto c = static_cast<unsigned char>(key[0]);
    out << "code " << static_cast<int>(c);
    if (c >= 32 && c < 127) out << " '" << key << "'";
    if (key.size() > 1) out << " (" << key.size() << " characters)";
  }
  return out.str();
}

std::string Dump(const MatchState& s) {
  std::ostringstream out;
  for (int n = 1; n <= 2; ++n) {
    const PlayerState& p = s.player(n);
    out << "  player " << n << ":";
    ForEachField(p, [&out](const char* name, int value) { out << " " << name << " " << value; });
    out << "\n";
  }
  out << "  confront " << s.confront << " key " << Describe(s.key) << " keyWaitCount "
      << s.keyWaitCount << "\n";
  return out.str();
}

struct SoakFailure {
  std::string what;
};

[[noreturn]] void Fail(const std::string& what) {
  throw SoakFailure{what};
}

// The headless platform with a hook: when the game asks for a key and the script is used
// up, the soak is asked for more first, so keys are chosen as the match goes. The first
// poll of each frame also records the state, which is then the state after the sighting
// check and before any key is handled.
class SoakPlatform final : public Platform {
 public:
  using Refill = std::function<void(KeyAsk)>;

  SoakPlatform(HeadlessPlatform::Options options, Refill refill)
      : inner_(std::move(options)), refill_(std::move(refill)) {}

  void Present(const Picture& picture) override { inner_.Present(picture); }
  void TakeKeys(KeySink& sink, KeyAsk ask) override {
    if (ask == KeyAsk::kPoll) {
      ++framePolls_;
      if (watched_ != nullptr && !snapshotTaken_) {
        snapshot_ = *watched_;
        snapshotTaken_ = true;
      }
    }
    if (ask != KeyAsk::kPassive && sink.Empty() && inner_.scriptUsedUp()) refill_(ask);
    inner_.TakeKeys(sink, ask);
  }
  void WaitUntil(Micros deadline) override { inner_.WaitUntil(deadline); }
  void StartTone(int hz, Micros duration) override { inner_.StartTone(hz, duration); }
  void StopTone() override { inner_.StopTone(); }
  [[nodiscard]] bool ToneSounding() override { return inner_.ToneSounding(); }
  [[nodiscard]] TimeOfDay LocalTime() override { return inner_.LocalTime(); }
  [[nodiscard]] Micros Monotonic() override { return inner_.Monotonic(); }

  void AddKeys(const std::vector<ScriptItem>& items) { inner_.AddKeys(items); }
  [[nodiscard]] const std::vector<ToneRecord>& tones() const { return inner_.tones(); }

  // Frame bookkeeping: the state to snapshot at the frame's first poll.
  void StartFrame(const MatchState* watched) {
    watched_ = watched;
    snapshotTaken_ = false;
    framePolls_ = 0;
  }
  [[nodiscard]] bool snapshotTaken() const { return snapshotTaken_; }
  [[nodiscard]] const MatchState& snapshot() const { return snapshot_; }
  [[nodiscard]] std::int64_t framePolls() const { return framePolls_; }

 private:
  HeadlessPlatform inner_;
  Refill refill_;
  const MatchState* watched_ = nullptr;
  MatchState snapshot_;
  bool snapshotTaken_ = false;
  std::int64_t framePolls_ = 0;
};

// One run of the program: platform, console and match.
struct Program {
  Program(HeadlessPlatform::Options options, SoakPlatform::Refill refill)
      : platform(std::move(options), std::move(refill)), console(platform), match(console) {}
  SoakPlatform platform;
  Console console;
  Match match;
};

enum class Phase : std::uint8_t { kBriefing, kFrames };

struct Counts {
  std::int64_t frames = 0;
  std::int64_t programs = 0;
  std::int64_t wonByPlayer1 = 0;  // player 2 died
  std::int64_t wonByPlayer2 = 0;
  std::int64_t endScreenBreaks = 0;
  std::int64_t briefingBreaks = 0;
  std::int64_t abandoned = 0;  // ran into the frame cap
  std::int64_t shots = 0;
  std::int64_t hits = 0;
  std::int64_t reloads = 0;
  std::int64_t steps = 0;
  std::int64_t idleFrames = 0;
  std::int64_t bursts = 0;
  std::int64_t nearSightings = 0;
  std::int64_t farSightings = 0;
  std::int64_t refusedLines = 0;
};

// The frame being run, for the crash handlers. Plain globals: they are read from a signal
// handler.
volatile std::uint64_t gSeed = 0;
volatile std::int64_t gFrame = 0;

void WriteNumber(std::uint64_t n) {
  char buffer[24];
  int i = 0;
  do {
    buffer[i++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (i > 0) {
    const ssize_t written = write(2, &buffer[--i], 1);
    static_cast<void>(written);
  }
}

void WriteText(const char* text) {
  const ssize_t written = write(2, text, std::strlen(text));
  static_cast<void>(written);
}

volatile std::sig_atomic_t gReported = 0;

// What stopped the run, with the seed and frame to replay it; async-signal-safe.
void ReportStop(const char* what) {
  if (gReported != 0) return;
  gReported = 1;
  WriteText("\nsoak: ");
  WriteText(what);
  WriteText(" seed=");
  WriteNumber(gSeed);
  WriteText(" frame=");
  WriteNumber(static_cast<std::uint64_t>(gFrame));
  WriteText("\nsoak: replay with: soak --seed ");
  WriteNumber(gSeed);
  WriteText(" --frames ");
  WriteNumber(static_cast<std::uint64_t>(gFrame));
  WriteText("\n");
}

void ReportCrash() {
  ReportStop("CRASHED");
}

void OnFatalSignal(int signal) {
  ReportCrash();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// A frame that has not finished after this long has hung, seconds.
constexpr unsigned kHangSeconds = 60;

void OnHang(int /*signal*/) {
  ReportStop("HUNG (a frame ran for over a minute)");
  _exit(1);
}

// The seed and frame of a crash: a sanitizer's report ends in its death callback, or in
// abort() for the undefined-behaviour checks; without sanitizers the signals tell.
void InstallCrashReport() {
  std::signal(SIGABRT, OnFatalSignal);
  std::signal(SIGALRM, OnHang);
#ifdef FD_SOAK_SANITIZED
  __sanitizer_set_death_callback(ReportCrash);
#else
  std::signal(SIGSEGV, OnFatalSignal);
  std::signal(SIGBUS, OnFatalSignal);
  std::signal(SIGFPE, OnFatalSignal);
#endif
}

class Soak {
 public:
  Soak(std::uint64_t seed, std::int64_t frames) : seed_(seed), target_(frames), rng_(seed) {}

  int Run() {
    std::printf("soak: seed=%llu frames=%lld\n", static_cast<unsigned long long>(seed_),
                static_cast<long long>(target_));
    std::fflush(stdout);
    try {
      while (counts_.frames < target_) RunProgram();
    } catch (const SoakFailure& failure) {
      std::fprintf(stderr, "soak: FAILED seed=%llu frame=%lld (program %lld, its frame %lld): %s\n",
                   static_cast<unsigned long long>(seed_),
                   static_cast<long long>(counts_.frames + 1),
                   static_cast<long long>(counts_.programs),
                   static_cast<long long>(programFrame_ + 1), failure.what.c_str());
      std::fprintf(stderr, "before the frame:\n%safter the frame:\n%s", before_.c_str(),
                   program_ ? Dump(program_->match.state()).c_str() : "  (none)\n");
      std::fprintf(stderr, "soak: replay with: soak --seed %llu --frames %lld\n",
                   static_cast<unsigned long long>(seed_),
                   static_cast<long long>(counts_.frames + 1));
      return 1;
    }
    const Counts& c = counts_;
    std::printf(
        "soak: passed: %lld frames in %lld programs (seed %llu)\n"
        "  endings: player 1 won %lld, player 2 won %lld, break at the end screen %lld, "
        "break in the briefing %lld, frame cap %lld\n"
        "  shots %lld, hits %lld, reloads %lld, map steps %lld, idle frames %lld, "
        "queue bursts %lld, near sightings %lld, far sightings %lld, refused lines %lld\n",
        static_cast<long long>(c.frames), static_cast<long long>(c.programs),
        static_cast<unsigned long long>(seed_), static_cast<long long>(c.wonByPlayer1),
        static_cast<long long>(c.wonByPlayer2), static_cast<long long>(c.endScreenBreaks),
        static_cast<long long>(c.briefingBreaks), static_cast<long long>(c.abandoned),
        static_cast<long long>(c.shots), static_cast<long long>(c.hits),
        static_cast<long long>(c.reloads), static_cast<long long>(c.steps),
        static_cast<long long>(c.idleFrames), static_cast<long long>(c.bursts),
        static_cast<long long>(c.nearSightings), static_cast<long long>(c.farSightings),
        static_cast<long long>(c.refusedLines));
    return 0;
  }

 private:
  // One program from start to its end: briefing, frames, end screen.
  void RunProgram() {
    ++counts_.programs;
    programFrame_ = 0;
    lineAttempts_ = 0;
    endScreenSeen_ = false;
    breakFed_ = false;
    runLeft_ = 0;
    // How purposeful the keys are this time: from pure chance to hunting the opponent.
    constexpr std::array<int, 4> kPurpose = {0, 30, 70, 95};
    purpose_ = kPurpose[static_cast<std::size_t>(rng_.Below(4))];
    const std::int64_t cap = rng_.Between(500, 20000);

    HeadlessPlatform::Options options;
    // Any time of day, now and then just before midnight; the virtual clock moves by a
    // small step per empty poll, or not at all.
    options.clockSeconds =
        rng_.Chance(10) ? 86399.0 + rng_.Below(100) / 100.0 : rng_.Below(8640000) / 100.0;
    constexpr std::array<Micros, 4> kPollMicros = {0, 1, 55, 1000};
    options.pollMicros = kPollMicros[static_cast<std::size_t>(rng_.Below(4))];

    program_.reset();
    program_ = std::make_unique<Program>(std::move(options), [this](KeyAsk ask) { Refill(ask); });
    Program& p = *program_;
    before_ = "  (the briefing)\n";

    phase_ = Phase::kBriefing;
    alarm(kHangSeconds);
    try {
      p.match.OpenMatch();
    } catch (const ProgramEnd& end) {
      if (end.why != ProgramEnd::Why::kEnded) Fail("the briefing asked for keys it never got");
      if (p.console.screen().kind() != ScreenKind::kText) {
        Fail("the program ended in the briefing without the text screen");
      }
      ++counts_.briefingBreaks;
      return;
    }
    CheckOpening(p);

    phase_ = Phase::kFrames;
    lineAttempts_ = 0;
    while (programFrame_ < cap && counts_.frames < target_) {
      if (rng_.Chance(1)) Burst(p);
      const MatchState before = p.match.state();
      const std::size_t tonesBefore = p.platform.tones().size();
      before_ = Dump(before);
      gFrame = counts_.frames + 1;
      alarm(kHangSeconds);  // the watchdog, re-armed for every frame
      p.platform.StartFrame(&p.match.state());
      bool ended = false;
      try {
        p.match.RunFrame();
      } catch (const ProgramEnd& end) {
        if (end.why != ProgramEnd::Why::kEnded) Fail("the game asked for keys it never got");
        ended = true;
      }
      CheckFrame(p, before, tonesBefore, ended);
      ++counts_.frames;
      ++programFrame_;
      if (counts_.frames % 100000 == 0) {
        std::printf("soak: %lld frames, %lld programs\n", static_cast<long long>(counts_.frames),
                    static_cast<long long>(counts_.programs));
        std::fflush(stdout);
      }
      if (ended) return;
    }
    ++counts_.abandoned;
  }

  // The state right after the opening sequence: the starting values, the graphics screen.
  void CheckOpening(Program& p) {
    const MatchState& s = p.match.state();
    const MatchState start;
    for (int n = 1; n <= 2; ++n) {
      const PlayerState& got = s.player(n);
      const PlayerState& want = start.player(n);
      if (got.health != want.health || got.ammo != want.ammo || got.mapX != want.mapX ||
          got.mapY != want.mapY || got.aimX != want.aimX || got.aimY != want.aimY ||
          got.facing != want.facing || got.cooldown != want.cooldown ||
          got.travelMode != want.travelMode) {
        Fail("the opening left player " + std::to_string(n) + " away from the starting values\n" +
             Dump(s));
      }
    }
    if (p.console.screen().kind() != ScreenKind::kGraphics) {
      Fail("the opening did not leave the graphics screen");
    }
  }

  // Pushes keys straight into the keyboard queue, faster than frames take them.
  void Burst(Program& p) {
    ++counts_.bursts;
    const int n = rng_.Between(5, 40);
    for (int i = 0; i < n; ++i) {
      const int kind = rng_.Below(20);
      if (kind == 0) {
        p.console.keyboard().Push(KeyPress::Break());
      } else if (kind == 1) {
        p.console.keyboard().Push(
            KeyPress::Extended(static_cast<std::uint8_t>(rng_.Between(1, 255))));
      } else if (kind == 2) {
        p.console.keyboard().Push(KeyPress::Char(static_cast<std::uint8_t>(rng_.Between(1, 255))));
      } else {
        p.console.keyboard().Push(
            KeyPress::Char(static_cast<std::uint8_t>(MappedKeys()[static_cast<std::size_t>(
                rng_.Below(static_cast<int>(MappedKeys().size())))])));
      }
      if (p.console.keyboard().size() > kQueueCapacity) {
        Fail("the keyboard queue holds " + std::to_string(p.console.keyboard().size()) + " keys");
      }
    }
  }

  // The game wants a key and the script is used up: choose what comes next.
  void Refill(KeyAsk ask) {
    Program& p = *program_;
    if (ask == KeyAsk::kLine) {
      if (phase_ == Phase::kFrames && !endScreenSeen_) {
        endScreenSeen_ = true;
        CheckEndScreen(p);
      }
      p.platform.AddKeys(LineKeys());
      return;
    }
    if (phase_ == Phase::kBriefing) Fail("the briefing polled for a key instead of reading a line");
    p.platform.AddKeys(FrameKeys(p.match.state()));
  }

  // The end screen, as the line reader starts on it: red, naming loser and winner.
  void CheckEndScreen(Program& p) {
    const MatchState& s = p.match.state();
    const Screen& screen = p.console.screen();
    std::string dies;
    std::string wins;
    if (s.player(1).health <= 0) {
      dies = "Player on top DIES!";
      wins = "Player on bottom WINS!";
    } else if (s.player(2).health <= 0) {
      dies = "Player on bottom DIES!";
      wins = "Player on top WINS!";
    } else {
      Fail("a line is read during the match while both players have health left");
    }
    if (screen.TextRow(1) != dies || screen.TextRow(2) != wins) {
      Fail("the end screen reads \"" + screen.TextRow(1) + "\" / \"" + screen.TextRow(2) +
           "\", not \"" + dies + "\" / \"" + wins + "\"");
    }
    if (screen.background() != 4) Fail("the end screen is not red");
  }

  // Keys for a typed line: mostly Enter, sometimes text, editing keys, a refused line, or
  // the break path (Ctrl-C or Ctrl-Break, then the key that returns to the system).
  std::vector<ScriptItem> LineKeys() {
    std::vector<ScriptItem> keys;
    if (++lineAttempts_ > 4) {
      keys.push_back(Key(kEnter));
      return keys;
    }
    const int kind = rng_.Below(100);
    if (kind < 55) {
      keys.push_back(Key(kEnter));
    } else if (kind < 70) {
      // Printable text, up to past the longest line.
      const int n = rng_.Between(0, 300);
      for (int i = 0; i < n; ++i)
        keys.push_back(Key(static_cast<std::uint8_t>(rng_.Between(32, 126))));
      keys.push_back(Key(kEnter));
    } else if (kind < 78) {
      // A line the reader refuses.
      keys.push_back(Key('M'));
      keys.push_back(Key(','));
      keys.push_back(Key('1'));
      keys.push_back(Key(kEnter));
      ++counts_.refusedLines;
    } else if (kind < 88) {
      // Editing, control and extended keys, any character.
      const int n = rng_.Between(1, 40);
      for (int i = 0; i < n; ++i) {
        switch (rng_.Below(5)) {
          case 0:
            keys.push_back(Key(kBackspace));
            break;
          case 1:
            keys.push_back(Key(kEsc));
            break;
          case 2:
            keys.push_back(Extended(static_cast<std::uint8_t>(rng_.Between(1, 255))));
            break;
          default: {
            auto c = static_cast<std::uint8_t>(rng_.Between(1, 255));
            if (c == kCtrlC || c == kEnter) c = 'k';
            keys.push_back(Key(c));
          }
        }
      }
      keys.push_back(Key(kEnter));
    } else if (kind < 94) {
      breakFed_ = true;
      keys.push_back(Key(kCtrlC));
      keys.push_back(Key(static_cast<std::uint8_t>(rng_.Between(1, 255))));
    } else {
      breakFed_ = true;
      keys.push_back(Break());
      keys.push_back(Key(static_cast<std::uint8_t>(rng_.Between(1, 255))));
    }
    return keys;
  }

  // Keys for the next frame.
  std::vector<ScriptItem> FrameKeys(const MatchState& s) {
    std::vector<ScriptItem> keys;
    if (runLeft_ > 0) {
      --runLeft_;
      keys.push_back(runKey_);
      return keys;
    }
    if (rng_.Chance(purpose_)) {
      keys.push_back(Key(static_cast<std::uint8_t>(PurposefulKey(s))));
      return keys;
    }
    const int kind = rng_.Below(100);
    if (kind < 62) {
      keys.push_back(MappedKey());
    } else if (kind < 72) {
      // Any character, mostly not mapped.
      keys.push_back(Key(static_cast<std::uint8_t>(rng_.Between(1, 255))));
    } else if (kind < 78) {
      keys.push_back(Extended(static_cast<std::uint8_t>(rng_.Between(1, 255))));
    } else if (kind < 81) {
      keys.push_back(Key(kCtrlC));
    } else if (kind < 84) {
      // Ctrl-Break yields nothing, then the frame's real key.
      keys.push_back(Break());
      keys.push_back(MappedKey());
    } else if (kind < 86) {
      keys.push_back(Idle(kMaxPollsPerFrame));  // a frame with no key at all
    } else if (kind < 92) {
      // A key that arrives part-way through the wait.
      keys.push_back(Idle(rng_.Chance(10) ? rng_.Between(1, 10000) : rng_.Between(1, 50)));
      keys.push_back(MappedKey());
    } else {
      // A long run of one key.
      runKey_ =
          rng_.Chance(85) ? MappedKey() : Extended(static_cast<std::uint8_t>(rng_.Between(1, 255)));
      runLeft_ = rng_.Between(10, 400);
      keys.push_back(runKey_);
    }
    return keys;
  }

  ScriptItem MappedKey() {
    const std::string& keys = MappedKeys();
    return Key(static_cast<std::uint8_t>(
        keys[static_cast<std::size_t>(rng_.Below(static_cast<int>(keys.size())))]));
  }

  // A key that brings one player toward the other and shoots when they share a cell.
  char PurposefulKey(const MatchState& s) {
    int player = rng_.Between(1, 2);
    if (s.player(player).cooldown > 0) player = 3 - player;
    const PlayerState& me = s.player(player);
    const PlayerState& them = s.player(3 - player);
    auto key = [player](PlayerAction action) { return KeyOf(player, action); };
    if (me.mapX == them.mapX && me.mapY == them.mapY) {
      return key(me.ammo <= 0 ? PlayerAction::kReload : PlayerAction::kFire);
    }
    if (me.travelMode == 0) return key(PlayerAction::kToggle);
    const int dx = them.mapX - me.mapX;
    const int dy = them.mapY - me.mapY;
    if (std::abs(dx) >= std::abs(dy))
      return key(dx < 0 ? PlayerAction::kLeft : PlayerAction::kRight);
    return key(dy < 0 ? PlayerAction::kUp : PlayerAction::kDown);
  }

  // Everything that must hold after a frame, given the state before it.
  void CheckFrame(Program& p, const MatchState& before, std::size_t tonesBefore, bool ended) {
    const MatchState& s = p.match.state();
    if (!p.platform.snapshotTaken()) Fail("the frame never polled for a key");
    const MatchState& mid = p.platform.snapshot();  // after the sighting check

    if (p.match.frames() != programFrame_ + 1) {
      Fail("the match counts " + std::to_string(p.match.frames()) + " frames, not " +
           std::to_string(programFrame_ + 1));
    }
    CheckKeyWait(p);
    if (s.confront != 0 && s.confront != 1) Fail("confront is " + std::to_string(s.confront));

    int shooters = 0;
    for (int n = 1; n <= 2; ++n) {
      const std::string who = "player " + std::to_string(n) + " ";
      CheckLimits(who, n, s.player(n), before.player(n));
      CheckKeysObeyed(who, n, s.key, s.player(n), before.player(n));
      if (CheckCartridges(who, n, s.key, s.player(n), before.player(n))) ++shooters;
      CheckHealth(who, n, s, before, mid);
      // A figure drawn into a view records its kind at once.
      const std::int16_t seen = mid.player(n).targetKind;
      if (seen != before.player(n).targetKind) {
        if (seen == kNearFigure) ++counts_.nearSightings;
        if (seen == kFarFigure) ++counts_.farSightings;
      }
    }
    if (shooters > 1) Fail("both players fired on one key");
    CheckTones(p, tonesBefore, shooters, ended);
    CheckEnding(p, ended);
  }

  // The key wait: at most 10,001 polls, all of them when no key came, one key taken.
  void CheckKeyWait(Program& p) {
    const MatchState& s = p.match.state();
    const std::int64_t polls = p.platform.framePolls();
    if (polls > kMaxPollsPerFrame) {
      Fail("the key wait polled " + std::to_string(polls) + " times");
    }
    if (s.key.empty() && polls != kMaxPollsPerFrame) {
      Fail("a frame without a key ended after " + std::to_string(polls) + " polls");
    }
    if (s.key.size() > 2) {
      Fail("the frame's key has " + std::to_string(s.key.size()) + " characters");
    }
    if (s.key.empty()) ++counts_.idleFrames;
    if (s.keyWaitCount != 0.0F) {
      Fail("the key wait counter was left at " + std::to_string(s.keyWaitCount));
    }
    if (p.console.keyboard().size() > kQueueCapacity) Fail("the keyboard queue overflowed");
  }

  // The ranges every field keeps, and at most one cell of movement a frame.
  void CheckLimits(const std::string& who, int n, const PlayerState& a, const PlayerState& b) {
    const PlayerState start;
    if (a.magazineSize != start.magazineSize || a.power != start.power || a.delay != start.delay ||
        a.visibility != start.visibility) {
      Fail(who + "had a fixed value changed");
    }
    if (a.mapX < 1 || a.mapX > 99) Fail(who + "mapX is " + std::to_string(a.mapX));
    if (a.mapY < 76 || a.mapY > 124) Fail(who + "mapY is " + std::to_string(a.mapY));
    if (a.facing < 1 || a.facing > 4) Fail(who + "facing is " + std::to_string(a.facing));
    if (a.ammo < 0) Fail(who + "ammo is " + std::to_string(a.ammo));
    if (a.ammo > a.magazineSize) {
      Fail(who + "ammo is above the magazine: " + std::to_string(a.ammo));
    }
    if (a.cooldown < 0) Fail(who + "cooldown is " + std::to_string(a.cooldown));
    if (a.targetKind < 0 || a.targetKind > 2) {
      Fail(who + "targetKind is " + std::to_string(a.targetKind));
    }
    if (a.travelMode != 0 && a.travelMode != 1) {
      Fail(who + "travelMode is " + std::to_string(a.travelMode));
    }
    if (a.ping != 0 && a.ping != 1) Fail(who + "ping is " + std::to_string(a.ping));
    if (!Inside(kAimBands[n - 1], a.aimX, a.aimY)) {
      Fail(who + "crosshair left its view: (" + std::to_string(a.aimX) + ", " +
           std::to_string(a.aimY) + ")");
    }
    if (std::abs(a.mapX - b.mapX) + std::abs(a.mapY - b.mapY) > 1) {
      Fail(who + "moved more than one cell in a frame");
    }
    if (a.mapX != b.mapX || a.mapY != b.mapY) ++counts_.steps;
  }

  // A player's keys are ignored while the cooldown runs, and a key of the other player or
  // no key leaves the player where they were.
  void CheckKeysObeyed(const std::string& who, int n, const std::string& key, const PlayerState& a,
                       const PlayerState& b) {
    const bool frozen = b.cooldown > 0 || !IsOwnKey(n, key);
    if (frozen && (a.mapX != b.mapX || a.mapY != b.mapY || a.aimX != b.aimX || a.aimY != b.aimY ||
                   a.facing != b.facing || a.travelMode != b.travelMode || a.ammo != b.ammo)) {
      Fail(who + (b.cooldown > 0 ? "acted during the cooldown" : "acted on a key not theirs"));
    }
    if (b.cooldown > 0 && a.cooldown != b.cooldown - 1) {
      Fail(who + "cooldown went from " + std::to_string(b.cooldown) + " to " +
           std::to_string(a.cooldown));
    }
  }

  // Cartridges: one spent by the fire key, or a full magazine by the reload key. Returns
  // whether the player fired.
  bool CheckCartridges(const std::string& who, int n, const std::string& key, const PlayerState& a,
                       const PlayerState& b) {
    bool fired = false;
    if (a.ammo == b.ammo - 1) {
      fired = true;
      ++counts_.shots;
      if (!IsKey(n, key, PlayerAction::kFire)) Fail(who + "spent a cartridge without the fire key");
      if (a.cooldown != a.delay - 1) {
        Fail(who + "fired and has cooldown " + std::to_string(a.cooldown));
      }
    } else if (a.ammo > b.ammo) {
      ++counts_.reloads;
      if (!IsKey(n, key, PlayerAction::kReload)) {
        Fail(who + "gained cartridges without the reload key");
      }
      if (a.ammo != a.magazineSize) Fail(who + "reloaded to " + std::to_string(a.ammo));
    } else if (a.ammo != b.ammo) {
      Fail(who + "ammo went from " + std::to_string(b.ammo) + " to " + std::to_string(a.ammo));
    }
    // A reload locks the keys for 20 frames, 19 of them after this one's count-down.
    if (IsKey(n, key, PlayerAction::kReload) && b.cooldown <= 0 && a.cooldown != 19) {
      Fail(who + "reloaded and has cooldown " + std::to_string(a.cooldown));
    }
    if (IsKey(n, key, PlayerAction::kFire) && b.cooldown <= 0 && b.ammo > 0 &&
        a.ammo != b.ammo - 1) {
      Fail(who + "pressed fire with cartridges left and spent none");
    }
    return fired;
  }

  // Health: only ever down, and only by a hit of the opponent's shot this frame, with the
  // opponent's crosshair in the zone of the figure in the opponent's view.
  void CheckHealth(const std::string& who, int n, const MatchState& s, const MatchState& before,
                   const MatchState& mid) {
    const PlayerState& a = s.player(n);
    const PlayerState& b = before.player(n);
    if (a.health > b.health) Fail(who + "gained health");
    if (a.health >= b.health) return;
    const int shooter = 3 - n;
    const PlayerState& sm = mid.player(shooter);
    if (s.player(shooter).ammo != before.player(shooter).ammo - 1) {
      Fail(who + "lost health though the opponent did not fire");
    }
    const bool near =
        sm.targetKind == kNearFigure && Inside(kNearZones[shooter - 1], sm.aimX, sm.aimY);
    const bool far =
        sm.targetKind == kFarFigure && Inside(kFarZones[shooter - 1], sm.aimX, sm.aimY);
    if (!near && !far) {
      Fail(who + "lost health to a shot outside the zone of the figure in view (target " +
           std::to_string(sm.targetKind) + ", crosshair (" + std::to_string(sm.aimX) + ", " +
           std::to_string(sm.aimY) + "))");
    }
    ++counts_.hits;
  }

  // One 50 Hz tone per shot, nothing else during the frames.
  void CheckTones(Program& p, std::size_t tonesBefore, int shooters, bool ended) {
    const auto& tones = p.platform.tones();
    std::size_t shotTones = 0;
    for (std::size_t i = tonesBefore; i < tones.size(); ++i) {
      if (tones[i].hz == kShotHz) ++shotTones;
    }
    if (!ended && tones.size() != tonesBefore + shotTones) {
      Fail("a tone other than the shot sounded");
    }
    if (shotTones != static_cast<std::size_t>(shooters)) {
      Fail(std::to_string(shotTones) + " shot tones for " + std::to_string(shooters) + " shots");
    }
  }

  // The match ends exactly when a player has fallen, through the end screen.
  void CheckEnding(Program& p, bool ended) {
    const MatchState& s = p.match.state();
    const bool fallen = s.player(1).health <= 0 || s.player(2).health <= 0;
    if (!ended) {
      if (fallen) Fail("a player's health is 0 or below and the match went on");
      return;
    }
    if (!fallen) Fail("the program ended during the match with both players alive");
    if (!endScreenSeen_) Fail("the match ended without the end screen's line");
    if (p.console.screen().kind() != ScreenKind::kText) {
      Fail("the program ended without the text screen");
    }
    if (breakFed_) ++counts_.endScreenBreaks;
    if (s.player(1).health <= 0) {
      ++counts_.wonByPlayer2;
    } else {
      ++counts_.wonByPlayer1;
    }
  }

  std::uint64_t seed_;
  std::int64_t target_;
  Rng rng_;
  Counts counts_;
  std::unique_ptr<Program> program_;
  Phase phase_ = Phase::kBriefing;
  std::int64_t programFrame_ = 0;
  int lineAttempts_ = 0;
  bool endScreenSeen_ = false;
  bool breakFed_ = false;  // the line keys given last took the break path
  int purpose_ = 0;        // percent of purposeful keys
  ScriptItem runKey_;
  int runLeft_ = 0;
  std::string before_;
};

bool ParseNumber(const char* text, std::uint64_t& out) {
  errno = 0;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || text[0] == '-') return false;
  out = n;
  return true;
}

int Usage() {
  std::fprintf(stderr, "usage: soak [--seed N] [--frames M]\n");
  return 2;
}

}  // namespace

int Main(int argc, char** argv) {
  std::uint64_t seed = std::random_device{}();
  seed = (seed << 32) ^ std::random_device{}();
  std::uint64_t frames = 1'000'000;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if ((arg == "--seed" || arg == "--frames") && i + 1 < argc) {
      std::uint64_t value = 0;
      if (!ParseNumber(argv[++i], value)) return Usage();
      if (arg == "--seed") {
        seed = value;
      } else {
        frames = value;
      }
    } else {
      return Usage();
    }
  }
  if (frames > static_cast<std::uint64_t>(INT64_MAX)) return Usage();

  gSeed = seed;
  InstallCrashReport();
  try {
    return Soak(seed, static_cast<std::int64_t>(frames)).Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "soak: FAILED seed=%llu frame=%lld: exception: %s\n",
                 static_cast<unsigned long long>(seed), static_cast<long long>(gFrame), e.what());
    return 1;
  }
}

}  // namespace fd::test

#ifdef FD_SOAK_SANITIZED
// An undefined-behaviour report ends in abort(), so the seed and frame follow it.
extern "C" const char* __ubsan_default_options() {
  return "abort_on_error=1:print_stacktrace=1";
}
#endif

int main(int argc, char** argv) {
  return fd::test::Main(argc, argv);
}
