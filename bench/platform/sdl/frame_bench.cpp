// The real match on the SDL platform (dummy video driver unless SDL_VIDEODRIVER names
// another), timed from outside:
//   frame_bench pacing [--load]   the length of 50 idle frames, optionally beside a busy
//                                 loop on every core but one;
//   frame_bench latency           200 key presses put on SDL's queue from a second thread
//                                 at random moments of an idle frame, each timed to the
//                                 moment the picture showing its effect reached the renderer;
//   frame_bench tone              56 shots, each timed from its key put on SDL's queue to
//                                 the audio callback's first rendering of the shot's tone
//                                 (with SDL's dummy audio driver the rendered buffer is the
//                                 one played next; a real device adds its own latency).
// Prints one "name value" line per figure (milliseconds), for scripts/bench.

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/game_keys.h"
#include "console/console.h"
#include "game/match.h"
#include "platform/sdl/sdl_platform.h"

namespace fd::bench {
namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Forwards everything to the SDL platform and reports, after each call that handed a new
// picture to the renderer, when that hand-over happened (the platform's monotonic clock).
class Recorder final : public Platform {
 public:
  explicit Recorder(SdlPlatform& sdl) : sdl_(sdl) {}

  void Present(const Picture& picture) override {
    Watch([&] { sdl_.Present(picture); });
  }
  void TakeKeys(KeySink& sink, KeyAsk ask) override {
    if (ask == KeyAsk::kPoll && awaitingFirstPoll_) {
      awaitingFirstPoll_ = false;
      firstPolls_.push_back(Clock::now());
    }
    Watch([&] { sdl_.TakeKeys(sink, ask); });
  }
  int PollKeys(KeySink& sink, int polls) override {
    if (awaitingFirstPoll_) {
      awaitingFirstPoll_ = false;
      firstPolls_.push_back(Clock::now());
    }
    int made = 0;
    Watch([&] { made = sdl_.PollKeys(sink, polls); });
    return made;
  }
  void WaitUntil(Micros deadline) override {
    Watch([&] { sdl_.WaitUntil(deadline); });
  }
  void StartTone(int hz, Micros duration) override { sdl_.StartTone(hz, duration); }
  void StopTone() override { sdl_.StopTone(); }
  [[nodiscard]] bool ToneSounding() override { return sdl_.ToneSounding(); }
  [[nodiscard]] TimeOfDay LocalTime() override { return sdl_.LocalTime(); }
  [[nodiscard]] Micros Monotonic() override { return sdl_.Monotonic(); }

  // Called on the game's thread with the hand-over's time, microseconds.
  std::function<void(Micros shownAt)> onShown;

  // A frame begins: the time of its first key poll will be noted.
  void FrameBegins() { awaitingFirstPoll_ = true; }
  [[nodiscard]] const std::vector<Clock::time_point>& firstPolls() const { return firstPolls_; }

 private:
  template <typename Call>
  void Watch(Call call) {
    const std::int64_t before = sdl_.framesShown();
    try {
      call();
    } catch (...) {
      Note(before);
      throw;
    }
    Note(before);
  }
  void Note(std::int64_t before) {
    if (sdl_.framesShown() != before && onShown) onShown(sdl_.lastShownAt());
  }

  SdlPlatform& sdl_;
  bool awaitingFirstPoll_ = false;
  std::vector<Clock::time_point> firstPolls_;
};

void PushKey(SDL_Scancode code) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = code;
  SDL_PushEvent(&e);
}

void PushQuit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

// Busy loops on every core but one, for as long as the object lives.
class Load {
 public:
  explicit Load(bool on) {
    if (!on) return;
    const unsigned cores = std::max(2U, std::thread::hardware_concurrency());
    for (unsigned i = 0; i + 1 < cores; ++i) {
      threads_.emplace_back([this] {
        std::uint64_t n = 0;
        while (!stop_.load(std::memory_order_relaxed)) ++n;
        sink_.fetch_add(n, std::memory_order_relaxed);
      });
    }
  }
  ~Load() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }
  Load(const Load&) = delete;
  Load& operator=(const Load&) = delete;
  [[nodiscard]] std::size_t threads() const { return threads_.size(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> sink_{0};
  std::vector<std::thread> threads_;
};

// Opens the match: Enter answers the briefing's prompt.
void Open(Match& match) {
  PushKey(SDL_SCANCODE_RETURN);
  match.OpenMatch();
}

int Pacing(bool loaded) {
  constexpr int kFrames = 50;
  constexpr int kWarmUp = 3;
  SdlPlatform sdl(kPlayerKeys);
  Recorder recorder(sdl);
  Console console(recorder);
  Match match(console);
  Open(match);
  const Load load(loaded);
  for (int i = 0; i < kWarmUp + kFrames + 1; ++i) {
    recorder.FrameBegins();
    match.RunFrame();
  }
  // Each frame's length, from its first key poll to the next frame's.
  const std::vector<Clock::time_point>& starts = recorder.firstPolls();
  double sum = 0.0;
  double worst = 0.0;
  double shortest = 1e9;
  double longest = 0.0;
  for (int i = kWarmUp; i < kWarmUp + kFrames; ++i) {
    const double ms =
        Ms(starts[static_cast<std::size_t>(i + 1)] - starts[static_cast<std::size_t>(i)]);
    sum += ms;
    worst = std::max(worst, std::abs(ms - 100.0));
    shortest = std::min(shortest, ms);
    longest = std::max(longest, ms);
  }
  const char* tag = loaded ? "loaded" : "idle";
  std::printf("pacing_%s_mean %.3f\n", tag, sum / kFrames);
  std::printf("pacing_%s_worst_deviation %.3f\n", tag, worst);
  std::printf("pacing_%s_shortest %.3f\n", tag, shortest);
  std::printf("pacing_%s_longest %.3f\n", tag, longest);
  std::printf("pacing_%s_load_threads %zu\n", tag, load.threads());
  return 0;
}

int Latency() {
  constexpr int kSamples = 200;
  SdlPlatform sdl(kPlayerKeys);
  Recorder recorder(sdl);
  Console console(recorder);
  Match match(console);
  Open(match);
  for (int i = 0; i < 3; ++i) match.RunFrame();  // settle into idle frames

  // The newest hand-over and the crosshair it showed, written on the game's thread.
  std::mutex mutex;
  std::condition_variable shownChanged;
  std::uint64_t shownCount = 0;
  Micros shownAt = 0;
  int shownAimX = 0;
  recorder.onShown = [&](Micros at) {
    const std::lock_guard<std::mutex> lock(mutex);
    ++shownCount;
    shownAt = at;
    shownAimX = match.state().player(1).aimX;
    shownChanged.notify_all();
  };

  std::vector<double> samples;
  int lost = 0;
  std::thread presser([&] {
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pause(1'000, 100'000);  // microseconds
    const int start = match.state().player(1).aimX;
    for (int i = 0; i < kSamples; ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
      // Player 1's crosshair steps left and back, so every press changes the picture and
      // the crosshair stays in the view.
      const bool left = i % 2 == 0;
      const int expected = left ? start - 50 : start;
      std::unique_lock<std::mutex> lock(mutex);
      const std::uint64_t seen = shownCount;
      const Micros pushed = sdl.Monotonic();  // the clock is safe to read from any thread
      PushKey(left ? SDL_SCANCODE_Z : SDL_SCANCODE_C);
      const bool arrived = shownChanged.wait_for(lock, std::chrono::seconds(2), [&] {
        return shownCount != seen && shownAimX == expected && shownAt >= pushed;
      });
      if (!arrived) {
        ++lost;
        continue;
      }
      samples.push_back(static_cast<double>(shownAt - pushed) / 1000.0);
    }
    PushQuit();
  });
  try {
    for (;;) match.RunFrame();
  } catch (const ProgramEnd&) {
  }
  presser.join();

  auto percentile = [](std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(std::llround(p * static_cast<double>(v.size() - 1)));
    return v[std::min(i, v.size() - 1)];
  };
  std::printf("latency_samples %zu\n", samples.size());
  std::printf("latency_lost %d\n", lost);
  std::printf("latency_median %.3f\n", percentile(samples, 0.5));
  std::printf("latency_p99 %.3f\n", percentile(samples, 0.99));
  std::printf("latency_max %.3f\n", percentile(samples, 1.0));
  return lost == 0 ? 0 : 1;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(std::llround(p * static_cast<double>(v.size() - 1)));
  return v[std::min(i, v.size() - 1)];
}

int Tone() {
  SdlPlatform sdl(kPlayerKeys);
  if (!sdl.hasSound()) {
    std::fprintf(stderr, "frame_bench: no sound device\n");
    return 1;
  }
  Recorder recorder(sdl);
  Console console(recorder);
  Match match(console);
  Open(match);
  for (int i = 0; i < 3; ++i) match.RunFrame();  // settle into idle frames

  std::vector<double> samples;
  int lost = 0;
  std::thread presser([&] {
    std::mt19937 random(54321);
    // Shots alternate between the players, 150..500 ms apart, so each player's two frames
    // of cooldown are over; after each player's magazine of 7 both reload, and the silence
    // of the reload (3 s) lets the device close, so the first shot after it opens it again.
    std::uniform_int_distribution<int> pause(150'000, 500'000);  // microseconds
    for (int magazine = 0; magazine < 4; ++magazine) {
      for (int shot = 0; shot < 14; ++shot) {
        std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        const Micros pushed = sdl.Monotonic();
        PushKey(shot % 2 == 0 ? SDL_SCANCODE_GRAVE : SDL_SCANCODE_KP_DIVIDE);
        Micros rendered = -1;
        for (int i = 0; i < 5000; ++i) {
          rendered = sdl.toneRenderedAt();
          if (rendered >= pushed) break;
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (rendered < pushed) {
          ++lost;
          continue;
        }
        samples.push_back(static_cast<double>(rendered - pushed) / 1000.0);
      }
      PushKey(SDL_SCANCODE_R);
      PushKey(SDL_SCANCODE_KP_MINUS);
      std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    }
    PushQuit();
  });
  try {
    for (;;) match.RunFrame();
  } catch (const ProgramEnd&) {
  }
  presser.join();
  std::printf("tone_samples %zu\n", samples.size());
  std::printf("tone_lost %d\n", lost);
  std::printf("tone_median %.3f\n", Percentile(samples, 0.5));
  std::printf("tone_p95 %.3f\n", Percentile(samples, 0.95));
  std::printf("tone_max %.3f\n", Percentile(samples, 1.0));
  return lost == 0 ? 0 : 1;
}

}  // namespace
}  // namespace fd::bench

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const std::string mode = argc > 1 ? argv[1] : "";
  const bool loaded = argc > 2 && std::strcmp(argv[2], "--load") == 0;
  try {
    if (mode == "pacing") return fd::bench::Pacing(loaded);
    if (mode == "latency") return fd::bench::Latency();
    if (mode == "tone") return fd::bench::Tone();
  } catch (const fd::NoDisplayError& error) {
    std::fprintf(stderr, "frame_bench: %s\n", error.what());
    return 1;
  } catch (const fd::ProgramEnd&) {
    std::fprintf(stderr, "frame_bench: the match ended early\n");
    return 1;
  }
  std::fprintf(stderr, "usage: frame_bench pacing [--load] | latency | tone\n");
  return 2;
}
