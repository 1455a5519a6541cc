// How fast a key and a picture cross an online match on loopback, shown without a clock: a
// guest's key goes out however long the guest's own timer is, and the host's picture
// reaches the guest while the host's window is still busy showing it. Every wait is for an
// event (a key at the host, a picture at the guest), bounded generously.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/game_keys.h"
#include "app/online_options.h"
#include "app/online_peer.h"
#include "net/guest_link.h"
#include "net/host_link.h"
#include "net/host_platform.h"

namespace fd {
namespace {

using namespace std::chrono_literals;

constexpr const char* kCode = "7K3F-Q9XM";
constexpr const char* kWatchCode = "WWWW-1234";
constexpr auto kPatience = 10s;  // how long an awaited event may take, on a busy machine

net::HostLink::Options Loopback() {
  return {"127.0.0.1", 0, {ParseCodeOption(kCode), ParseCodeOption(kWatchCode)}};
}

// A picture of the match screen, all of colour 0.
struct MatchPicture {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kScreenWidth * kScreenHeight, 0);
  Picture picture;
  MatchPicture() {
    picture.pixels = pixels.data();
    picture.screen = ScreenKind::kGraphics;
    picture.version = 1;
  }
};

// The guest's front end, as a window behaves: a typed key ends its sleep at once. A datagram
// ends it too (through the wake the run is given) until the key is typed; from then on only
// a key does, so whatever reaches the host after that was sent because of the key itself,
// not because some later datagram or timer woke the guest.
class GuestFront final : public Platform {
 public:
  void Present(const Picture& picture) override {
    const std::lock_guard lock(mutex_);
    if (picture.screen == ScreenKind::kGraphics) sawMatch_ = true;
    changed_.notify_all();
  }
  void TakeKeys(KeySink& sink, KeyAsk /*ask*/) override {
    const std::lock_guard lock(mutex_);
    for (const KeyPress key : typed_) sink.Push(key);
    typed_.clear();
  }
  void WaitUntil(Micros deadline) override {
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock,
                        std::chrono::steady_clock::time_point(std::chrono::microseconds(deadline)),
                        [&] { return closing_ || !typed_.empty() || (woken_ && !deaf_); });
    woken_ = false;
    if (closing_) throw ProgramEnd{};
  }
  void StartTone(int /*hz*/, Micros /*duration*/) override {}
  void StopTone() override {}
  [[nodiscard]] bool ToneSounding() override { return false; }
  [[nodiscard]] TimeOfDay LocalTime() override { return {}; }
  [[nodiscard]] Micros Monotonic() override { return net::SteadyMicros(); }

  void Wake() {
    const std::lock_guard lock(mutex_);
    woken_ = true;
    changed_.notify_all();
  }
  bool AwaitMatch() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return sawMatch_; });
  }
  void Type(KeyPress key) {
    const std::lock_guard lock(mutex_);
    deaf_ = true;
    typed_.push_back(key);
    changed_.notify_all();
  }
  void Close() {
    const std::lock_guard lock(mutex_);
    closing_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<KeyPress> typed_;
  bool sawMatch_ = false;
  bool woken_ = false;
  bool deaf_ = false;
  bool closing_ = false;
};

// The first key of the guest's to reach the host, within kPatience.
std::optional<KeyPress> AwaitGuestKey(net::HostLink& host) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  const auto all = [](KeyPress) { return true; };
  while (std::chrono::steady_clock::now() < until) {
    const Micros now = net::SteadyMicros();
    if (const std::optional<net::GuestKey> key = host.TakeGuestKey(all, now, now)) return key->key;
    host.WaitForActivity(100'000);
  }
  return std::nullopt;
}

TEST(OnlineKeys, AGuestsKeyLeavesAtOnceHoweverLongTheGuestSleeps) {
  net::HostLink host(Loopback());
  const MatchPicture match;
  host.SetPicture(match.picture);
  GuestFront front;
  OnlineOptions options;
  options.mode = OnlineOptions::Mode::kJoin;
  options.address = "127.0.0.1";
  options.port = host.port();
  options.code = kCode;
  PeerRun run{front, {}, [&front] { front.Wake(); }, false, {}, false};
  run.wokenServeStep = 3'600'000'000;  // an hour: no look at the network of the guest's own
  PeerResult result;
  std::thread guest([&] { result = RunPeer(options, run); });
  const bool joined = front.AwaitMatch();
  std::optional<KeyPress> arrived;
  if (joined) {
    front.Type(kPlayerKeys.KeyFor(2, PlayerAction::kRight));
    arrived = AwaitGuestKey(host);
  }
  front.Close();
  guest.join();
  ASSERT_TRUE(joined) << "the guest never showed the host's match picture";
  ASSERT_TRUE(arrived.has_value()) << "the guest's key waited for a timer or another datagram";
  EXPECT_EQ(*arrived, kPlayerKeys.KeyFor(2, PlayerAction::kRight));
  EXPECT_EQ(result.exitCode, 0) << result.message;
}

// The host's inner platform: its Present is the window's, which may sleep off the polls'
// time or wait for the display; here it waits for the guest to receive the picture.
class SlowWindow final : public Platform {
 public:
  explicit SlowWindow(std::function<void()> onPresent) : onPresent_(std::move(onPresent)) {}
  void Present(const Picture& /*picture*/) override { onPresent_(); }
  void TakeKeys(KeySink& /*sink*/, KeyAsk /*ask*/) override {}
  void WaitUntil(Micros /*deadline*/) override {}
  void StartTone(int /*hz*/, Micros /*duration*/) override {}
  void StopTone() override {}
  [[nodiscard]] bool ToneSounding() override { return false; }
  [[nodiscard]] TimeOfDay LocalTime() override { return {}; }
  [[nodiscard]] Micros Monotonic() override { return net::SteadyMicros(); }

 private:
  std::function<void()> onPresent_;
};

// Serves the guest until `done` holds, within kPatience.
bool ServeUntil(net::GuestLink& guest, const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < until) {
    guest.Serve(net::SteadyMicros());
    if (done()) return true;
    guest.WaitForDatagram(10'000);
  }
  return false;
}

TEST(OnlineKeys, TheGuestHasThePictureBeforeTheHostsWindowIsDoneShowingIt) {
  net::HostLink link(Loopback());
  net::GuestLink guest(
      net::GuestLink::Options{"127.0.0.1", link.port(), ParseCodeOption(kCode), net::Role::kGuest});
  ASSERT_TRUE(ServeUntil(guest, [&] { return guest.phase() == net::GuestLink::Phase::kIn; }));
  bool reachedDuringPresent = false;
  SlowWindow window([&] {
    reachedDuringPresent = ServeUntil(guest, [&] { return guest.pictureVersion() != 0; });
  });
  net::HostPlatform host(window, link, kPlayerKeys, {false, {}, {}, 0});
  const MatchPicture match;
  host.Present(match.picture);
  EXPECT_TRUE(reachedDuringPresent) << "the picture went to the network only after the window";
}

}  // namespace
}  // namespace fd
