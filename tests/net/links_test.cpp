// The real links on loopback against peers they must not believe: a raw peer that does the
// handshake by hand and then sends whatever it likes, a relay between a guest and its host
// that forges and flips datagrams in flight, guessers, a restarted guest, a flood of junk
// while a real guest plays on, and the host's platform with a raw guest. Every wait is for
// an event (a reply, an acknowledgement, a picture), bounded generously.

#include <gtest/gtest.h>

#include <array>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "net/guest_link.h"
#include "net/host_link.h"
#include "net/host_platform.h"
#include "net/packet.h"
#include "net/picture_codec.h"
#include "net/session_crypto.h"
#include "proof_flood.h"

namespace fd::net {
namespace {

using asio::ip::udp;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kCode = 0x1234567890;
constexpr std::uint64_t kWatchCode = 0x0FEDCBA987;
constexpr auto kPatience = 10s;  // how long an awaited event may take, on a busy machine

HostLink::Options Loopback() {
  return {"127.0.0.1", 0, {kCode, kWatchCode}};
}

// Waits for `done`, looking every millisecond, at most kPatience.
template <typename Done>
bool Eventually(Done done) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A socket the test speaks raw datagrams through, able to do the handshake by hand.
struct RawPeer {
  asio::io_context io;
  udp::socket socket{io, udp::endpoint(asio::ip::address_v4::loopback(), 0)};
  udp::endpoint host;
  SessionKeys keys;
  std::uint64_t counter = 0;
  ReplayWindow window;
  std::uint64_t bytesIn = 0;

  explicit RawPeer(std::uint16_t port) : host(asio::ip::address_v4::loopback(), port) {
    socket.non_blocking(true);
  }
  void Send(const Bytes& bytes) { socket.send_to(asio::buffer(bytes), host); }
  void SendSealed(const Message& m) { Send(Seal(keys.toHost, ++counter, m)); }

  // The next datagram from the host, within kPatience.
  std::optional<Bytes> Next() {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    std::array<std::uint8_t, 2048> buffer{};
    while (std::chrono::steady_clock::now() < until) {
      udp::endpoint from;
      asio::error_code error;
      const std::size_t n = socket.receive_from(asio::buffer(buffer), from, 0, error);
      if (error) {
        std::this_thread::sleep_for(1ms);
        continue;
      }
      bytesIn += n;
      return Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return std::nullopt;
  }

  // The next clear handshake datagram of type T, skipping others.
  template <typename T>
  std::optional<T> NextClear() {
    while (const std::optional<Bytes> b = Next()) {
      const Decoded d = Decode(*b);
      if (d.datagram) {
        if (const T* m = std::get_if<T>(&*d.datagram)) return *m;
      }
    }
    return std::nullopt;
  }

  // The next sealed message of type T that satisfies `want`, skipping others.
  template <typename T, typename Want>
  std::optional<T> NextSealed(Want want) {
    while (const std::optional<Bytes> b = Next()) {
      const Decoded d = Decode(*b);
      if (!d.datagram) continue;
      const auto* s = std::get_if<Sealed>(&*d.datagram);
      if (s == nullptr || !window.Fresh(s->counter)) continue;
      const std::optional<Message> m = Open(keys.toPeer, *s);
      if (!m) continue;
      window.Take(s->counter);
      if (const T* t = std::get_if<T>(&*m); t != nullptr && want(*t)) return *t;
    }
    return std::nullopt;
  }

  // A Hello, and the host's cookie for this address.
  std::optional<CookieReply> AskCookie(const PeerNonce& nonce) {
    Send(EncodeHandshake(Hello{nonce}));
    while (const std::optional<CookieReply> c = NextClear<CookieReply>()) {
      if (c->nonce == nonce) return c;
    }
    return std::nullopt;
  }

  // The whole handshake; true once welcomed.
  bool JoinAs(std::uint64_t code, Role role) {
    PeerNonce nonce{};
    RandomFill(nonce);
    const std::optional<CookieReply> cookie = AskCookie(nonce);
    if (!cookie) return false;
    const Key codeKey = CodeKey(code, role, cookie->salt);
    Join join{nonce, cookie->cookie, role, {}};
    join.proof = JoinProof(ProofKey(codeKey, nonce, cookie->cookie), join);
    Send(EncodeHandshake(join));
    // The host's Opening: its random gives the session's keys, and the Welcome inside.
    while (const std::optional<Bytes> b = Next()) {
      const Decoded d = Decode(*b);
      const auto* opening = d.datagram ? std::get_if<Opening>(&*d.datagram) : nullptr;
      if (opening == nullptr) continue;
      keys = DeriveSessionKeys(codeKey, nonce, cookie->cookie, opening->random);
      const std::optional<Message> m = OpenOpening(keys.toPeer, *opening);
      if (!m) continue;
      window.Take(opening->sealed.counter);
      const auto* welcome = std::get_if<Welcome>(&*m);
      return welcome != nullptr && welcome->role == role;
    }
    return false;
  }
};

WireKey Typed(char c) {
  return {static_cast<std::uint8_t>(c), 0, false};
}

std::vector<std::uint8_t> KeysOf(HostLink& link) {
  std::vector<std::uint8_t> out;
  const auto all = [](KeyPress) { return true; };
  while (const std::optional<GuestKey> k = link.TakeGuestKey(all, SteadyMicros(), SteadyMicros())) {
    out.push_back(k->key.code);
  }
  return out;
}

TEST(HostLink, TakesEachGuestKeyOnceInOrderFromItsGuestOnly) {
  HostLink link(Loopback());
  RawPeer guest(link.port());
  RawPeer stranger(link.port());
  RawPeer watcher(link.port());
  // A program of another version hears ours, in the five bytes every version shares.
  guest.Send({'F', 'D', 1, 1, 1, 0x90, 0x78, 0x56, 0x34, 0x12});
  const std::optional<Reject> versions = guest.NextClear<Reject>();
  ASSERT_TRUE(versions.has_value());
  EXPECT_EQ(versions->reason, RejectReason::kVersion);
  ASSERT_TRUE(guest.JoinAs(kCode, Role::kGuest));
  ASSERT_TRUE(watcher.JoinAs(kWatchCode, Role::kWatcher));
  stranger.keys = guest.keys;  // it somehow knows the keys, but not the address

  struct Step {
    const char* what;
    RawPeer* from;
    Input input;
    std::uint32_t acked;  // the acknowledgement that follows, 0 for none
  };
  const std::vector<Step> steps = {
      {"the first two keys", &guest, {1, {Typed('4'), Typed('6')}}, 2},
      {"the same again, repeated", &guest, {1, {Typed('4'), Typed('6')}}, 2},
      {"overlapping: one old, one new", &guest, {2, {Typed('6'), Typed('8')}}, 3},
      {"after a gap", &guest, {9, {Typed('x')}}, 3},
      {"from an unknown address with the keys", &stranger, {4, {Typed('z')}}, 0},
      {"from a watcher", &watcher, {4, {Typed('w')}}, 0},
      {"replayed old numbers", &guest, {1, {Typed('a'), Typed('b'), Typed('c')}}, 3},
      {"the next key", &guest, {4, {Typed('2')}}, 4},
  };
  for (const Step& s : steps) {
    s.from->SendSealed(s.input);
    if (s.acked == 0) continue;
    // The host answers every input of its guest; the wait is for that answer, so the
    // steps before it were all heard.
    const auto ack = guest.NextSealed<InputAck>([](const InputAck&) { return true; });
    ASSERT_TRUE(ack.has_value()) << s.what;
    EXPECT_EQ(ack->seq, s.acked) << s.what;
  }
  // A datagram sealed right but replayed, and one flipped, count for nothing.
  const Bytes next = Seal(guest.keys.toHost, ++guest.counter, Input{5, {Typed('5')}});
  Bytes flipped = Seal(guest.keys.toHost, ++guest.counter, Input{5, {Typed('y')}});
  flipped[flipped.size() / 2] ^= 4;
  guest.Send(flipped);
  guest.Send(next);
  ASSERT_EQ(guest.NextSealed<InputAck>([](const InputAck&) { return true; })->seq, 5U);
  guest.Send(next);
  guest.SendSealed(Input{6, {Typed('0')}});
  ASSERT_EQ(guest.NextSealed<InputAck>([](const InputAck& a) { return a.seq != 5; })->seq, 6U);
  EXPECT_EQ(KeysOf(link), (std::vector<std::uint8_t>{'4', '6', '8', '2', '5', '0'}));
  const HostStatus status = link.status();
  EXPECT_TRUE(status.guestJoined);
  EXPECT_EQ(status.watchers, 1);
}

TEST(HostLink, TheWatchCodeCannotTakeTheSeatNorThePlayerCodeWatch) {
  HostLink link(Loopback());
  struct Case {
    const char* what;
    std::uint64_t code;
    Role role;
  };
  for (const Case& c : {Case{"the watch code for the seat", kWatchCode, Role::kGuest},
                        Case{"the player code to watch", kCode, Role::kWatcher}}) {
    GuestLink peer({"127.0.0.1", link.port(), c.code, c.role});
    ASSERT_TRUE(Eventually([&] {
      peer.Serve(SteadyMicros());
      return peer.phase() != GuestLink::Phase::kJoining;
    })) << c.what;
    EXPECT_EQ(peer.phase(), GuestLink::Phase::kRejected) << c.what;
    EXPECT_EQ(peer.session().rejectReason(), RejectReason::kWrongCode) << c.what;
  }
  EXPECT_FALSE(link.status().guestJoined);
  EXPECT_EQ(link.status().watchers, 0);
}

TEST(HostLink, GuessesBeyondTheRateAreDroppedWithoutAReply) {
  HostLink link(Loopback());
  RawPeer guesser(link.port());
  constexpr int kGuesses = 200;
  std::vector<Bytes> joins;
  for (int n = 0; n < kGuesses; ++n) {
    PeerNonce nonce{};
    nonce[0] = static_cast<std::uint8_t>(n);
    nonce[1] = static_cast<std::uint8_t>(n >> 8);
    const std::optional<CookieReply> cookie = guesser.AskCookie(nonce);
    ASSERT_TRUE(cookie.has_value());
    Join guess{nonce, cookie->cookie, Role::kGuest, {}};
    guess.proof.fill(static_cast<std::uint8_t>(n));
    joins.push_back(EncodeHandshake(guess));
  }
  // The bucket holds one burst however long the cookies took; from here on it can only gain
  // what the time to the probe's answer gives back, however slowly this machine runs.
  const Micros sent = SteadyMicros();
  for (const Bytes& j : joins) guesser.Send(j);
  // A hello after the guesses: its cookie comes once every guess before it was handled.
  PeerNonce probe{};
  probe.fill(0xEE);
  guesser.Send(EncodeHandshake(Hello{probe}));
  int refusals = 0;
  for (;;) {
    const std::optional<Bytes> b = guesser.Next();
    ASSERT_TRUE(b.has_value()) << "the probe's cookie never came";
    const Decoded d = Decode(*b);
    if (d.datagram && std::holds_alternative<CookieReply>(*d.datagram)) break;
    if (d.datagram && std::holds_alternative<Reject>(*d.datagram)) ++refusals;
  }
  const double seconds = static_cast<double>(SteadyMicros() - sent) / 1e6;
  EXPECT_GE(refusals, 1) << "a typo is still told";
  // One address: two at once and one a second.
  EXPECT_LE(refusals, 2 + static_cast<int>(seconds) + 1)
      << "guesses were checked beyond the rate, in " << seconds << " s";
}

// Sits between a guest and its host on loopback, as the host's address, passing datagrams
// both ways; the test can edit what the host sends and speak in the host's name.
class Relay {
 public:
  explicit Relay(std::uint16_t hostPort)
      : host_(asio::ip::address_v4::loopback(), hostPort), thread_([this] { Run(); }) {}
  ~Relay() {
    stop_ = true;
    thread_.join();
  }
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  [[nodiscard]] std::uint16_t port() const { return front_.local_endpoint().port(); }
  // Applied to each datagram from the host before it is passed on (or not).
  void Edit(std::function<void(Bytes&)> edit) {
    const std::lock_guard lock(mutex_);
    edit_ = std::move(edit);
  }
  // A datagram to the guest from the host's address.
  void Forge(const Bytes& bytes) {
    const std::lock_guard lock(mutex_);
    front_.send_to(asio::buffer(bytes), guest_);
  }

 private:
  void Run() {
    front_.non_blocking(true);
    back_.non_blocking(true);
    std::array<std::uint8_t, 2048> buffer{};
    while (!stop_) {
      bool any = false;
      udp::endpoint from;
      asio::error_code error;
      std::size_t n = front_.receive_from(asio::buffer(buffer), from, 0, error);
      if (!error) {
        const std::lock_guard lock(mutex_);
        guest_ = from;
        back_.send_to(asio::buffer(buffer.data(), n), host_, 0, error);
        any = true;
      }
      n = back_.receive_from(asio::buffer(buffer), from, 0, error);
      if (!error) {
        Bytes bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
        const std::lock_guard lock(mutex_);
        if (edit_) edit_(bytes);
        if (!bytes.empty()) front_.send_to(asio::buffer(bytes), guest_, 0, error);
        any = true;
      }
      if (!any) std::this_thread::sleep_for(200us);
    }
  }

  asio::io_context io_;
  udp::socket front_{io_, udp::endpoint(asio::ip::address_v4::loopback(), 0)};
  udp::socket back_{io_, udp::endpoint(asio::ip::address_v4::loopback(), 0)};
  udp::endpoint host_;
  udp::endpoint guest_;
  std::mutex mutex_;
  std::function<void(Bytes&)> edit_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(GuestLink, ForgedAndFlippedDatagramsInTheHostsNameChangeNothingMidMatch) {
  HostLink host(Loopback());
  Relay relay(host.port());
  GuestLink guest({"127.0.0.1", relay.port(), kCode, Role::kGuest});
  std::vector<std::uint8_t> pixels(kScreenWidth * kScreenHeight, 1);
  Picture picture;
  picture.pixels = pixels.data();
  std::uint8_t shade = 1;
  // A new picture from the host, and the wait until the guest shows it: the guest is
  // still in the match and believes its host.
  auto nextPicture = [&] {
    pixels[0] = ++shade;
    host.SetPicture(picture);
    const std::uint64_t before = guest.pictureVersion();
    return Eventually([&] {
      guest.Serve(SteadyMicros());
      return guest.pictureVersion() > before && guest.picture().pixels[0] == shade;
    });
  };
  ASSERT_TRUE(nextPicture());
  struct Case {
    const char* what;
    Bytes forged;
  };
  const std::vector<Case> forgeries = {
      {"another version's datagram", {'F', 'D', 4, 1}},
      {"the first version's refusal", {'F', 'D', 1, 3, 3}},
      {"a refusal", EncodeHandshake(Reject{RejectReason::kFull, {}})},
      {"an end sealed with a guessed key", Seal(Key{}, 1'000'000, Over{Outcome::kClosed})},
  };
  for (const Case& c : forgeries) {
    relay.Forge(c.forged);
    ASSERT_TRUE(nextPicture()) << c.what;
    EXPECT_EQ(guest.phase(), GuestLink::Phase::kIn) << c.what;
  }
  // Every datagram from the host with one byte flipped, for a while; then whole again.
  std::atomic<int> flipped{0};
  relay.Edit([&](Bytes& b) { b[static_cast<std::size_t>(flipped++) % b.size()] ^= 0x10; });
  const std::uint64_t before = guest.pictureVersion();
  pixels[0] = ++shade;
  host.SetPicture(picture);
  ASSERT_TRUE(Eventually([&] {
    guest.Serve(SteadyMicros());
    return flipped > 50;
  }));
  EXPECT_EQ(guest.pictureVersion(), before) << "a flipped datagram showed a picture";
  EXPECT_EQ(guest.phase(), GuestLink::Phase::kIn);
  relay.Edit({});
  ASSERT_TRUE(nextPicture()) << "whole again, the guest goes on";
  // And its keys still reach the host.
  guest.SendKey(KeyPress::Char('4'), SteadyMicros());
  ASSERT_TRUE(Eventually([&] {
    guest.Serve(SteadyMicros());
    return host.guestKeysWaiting();
  }));
  EXPECT_EQ(KeysOf(host), (std::vector<std::uint8_t>{'4'}));
}

// Serves a guest link until `done` says so, at most kPatience.
template <typename Done>
bool ServeUntil(GuestLink& guest, Done done) {
  return Eventually([&] {
    guest.Serve(SteadyMicros());
    return done();
  });
}

TEST(HostLink, AFloodOfBogusProofsFromEightAddressesDoesNotKeepTheGuestOut) {
#ifdef _WIN32
  // Under Wine this flood never gets going (a few hundred proofs a second from the
  // strangers' addresses, none of them refused within ten seconds), so the attack cannot be
  // mounted there; the budgets themselves are pure logic, held by the protocol tests on
  // every platform.
  GTEST_SKIP() << "the strangers' flood cannot be made under Wine";
#endif
  HostLink host(Loopback());
  const Micros started = SteadyMicros();
  // Eight strangers in the guest's own /24 (127.0.0.2 to .9), 50,000 bogus proofs a second
  // in all, each under a fresh cookie; the guest joins from 127.0.0.1 once the host has
  // been refusing them for a while.
  ProofFlood flood(host.port(), 8, 50'000);
  ASSERT_TRUE(Eventually([&] {
    std::uint64_t refused = 0;
    for (std::size_t i = 0; i < flood.strangers(); ++i) refused += flood.refused(i);
    return flood.sent() >= 5'000 && refused >= 16;
  })) << "the flood never got going: "
      << flood.sent() << " proofs sent, refusals " << flood.refused(0) << " to the first stranger";
  GuestLink guest({"127.0.0.1", host.port(), kCode, Role::kGuest});
  ASSERT_TRUE(ServeUntil(guest, [&] { return guest.phase() == GuestLink::Phase::kIn; }))
      << "kept out by " << flood.sent() << " bogus proofs";
  const double seconds = static_cast<double>(SteadyMicros() - started) / 1e6;
  for (std::size_t i = 0; i < flood.strangers(); ++i) {
    // Each stranger's proofs were checked at its own address's budget only: two at once
    // and one a second.
    EXPECT_LE(flood.refused(i), 2 + static_cast<std::uint64_t>(seconds) + 1) << i;
  }
}

TEST(GuestLink, ARefusalForgedOnThePathDoesNotEndTheJoin) {
  HostLink host(Loopback());
  Relay relay(host.port());
  // Someone on the path reads the guest's nonce off the host's cookie and, in place of the
  // host's first answer to the Join, sends a refusal of the code that echoes it.
  std::optional<PeerNonce> nonce;
  std::atomic<int> forged{0};
  relay.Edit([&](Bytes& b) {
    const Decoded d = Decode(b);
    if (!d.datagram) return;
    if (const auto* cookie = std::get_if<CookieReply>(&*d.datagram)) nonce = cookie->nonce;
    if (std::holds_alternative<Opening>(*d.datagram) && nonce && forged == 0) {
      b = EncodeHandshake(Reject{RejectReason::kWrongCode, *nonce});
      ++forged;
    }
  });
  GuestLink guest({"127.0.0.1", relay.port(), kCode, Role::kGuest});
  ASSERT_TRUE(ServeUntil(guest, [&] { return guest.phase() != GuestLink::Phase::kJoining; }));
  EXPECT_EQ(forged, 1);
  EXPECT_EQ(guest.phase(), GuestLink::Phase::kIn) << "the forged refusal ended the join";
}

TEST(HostLink, ARestartedGuestTakesItsSeatBackAndASecondLiveOneIsRefused) {
  HostLink host(Loopback());
  std::vector<std::uint8_t> pixels(kScreenWidth * kScreenHeight, 2);
  Picture picture;
  picture.pixels = pixels.data();
  host.SetPicture(picture);
  auto first = std::make_unique<GuestLink>(
      GuestLink::Options{"127.0.0.1", host.port(), kCode, Role::kGuest});
  ASSERT_TRUE(ServeUntil(*first, [&] { return first->pictureVersion() == 1; }));
  EXPECT_FALSE(host.holding());
  {
    // A second guest while the first is live: refused in one line's worth of reason.
    GuestLink second({"127.0.0.1", host.port(), kCode, Role::kGuest});
    ASSERT_TRUE(Eventually([&] {
      first->Serve(SteadyMicros());
      second.Serve(SteadyMicros());
      return second.phase() != GuestLink::Phase::kJoining;
    }));
    EXPECT_EQ(second.phase(), GuestLink::Phase::kRejected);
    EXPECT_EQ(second.session().rejectReason(), RejectReason::kSeatTaken);
  }
  // The first one's program dies without a word and is started again: it is back in, and
  // the match never waited for the three seconds of a dropped guest.
  first.reset();
  pixels[12345] = 7;
  host.SetPicture(picture);
  GuestLink again({"127.0.0.1", host.port(), kCode, Role::kGuest});
  ASSERT_TRUE(ServeUntil(again, [&] { return again.pictureVersion() == 1; }));
  EXPECT_EQ(again.phase(), GuestLink::Phase::kIn);
  std::vector<std::uint8_t> shown(pixels.size());
  std::copy_n(again.picture().pixels, shown.size(), shown.begin());
  EXPECT_EQ(shown, pixels) << "the picture came whole, not as a difference";
}

TEST(HostLink, ASilentGuestHoldsTheMatch) {
  HostLink host(Loopback());
  EXPECT_TRUE(host.holding()) << "until the guest joins";
  {
    GuestLink guest({"127.0.0.1", host.port(), kCode, Role::kGuest});
    ASSERT_TRUE(ServeUntil(guest, [&] { return guest.phase() == GuestLink::Phase::kIn; }));
    ASSERT_TRUE(Eventually([&] {
      guest.Serve(SteadyMicros());
      return !host.holding();
    }));
  }
  ASSERT_TRUE(Eventually([&] { return host.holding(); })) << "its silence holds the match";
  EXPECT_TRUE(host.status().guestAway);
  EXPECT_EQ(host.status().guestDropouts, 1);
}

std::int64_t ResidentKilobytes() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
  }
  return 0;
}

TEST(HostLink, AFloodOfJunkLeavesTheMatchGoingAndMemoryFlat) {
  HostLink host(Loopback());
  GuestLink guest({"127.0.0.1", host.port(), kCode, Role::kGuest});
  std::vector<std::uint8_t> pixels(kScreenWidth * kScreenHeight, 1);
  Picture picture;
  picture.pixels = pixels.data();
  host.SetPicture(picture);
  ASSERT_TRUE(ServeUntil(guest, [&] { return guest.pictureVersion() == 1; }));
  // The host keeps a bounded history of pictures to make differences against: fill it
  // first, so that what is measured is the flood.
  for (int i = 0; i < 100; ++i) {
    pixels[pixels.size() - 1 - static_cast<std::size_t>(i)] = 6;
    host.SetPicture(picture);
    guest.Serve(SteadyMicros());
  }
  RawPeer flood(host.port());
  std::mt19937 random(7);
  const std::int64_t before = ResidentKilobytes();
  std::uint8_t typed = 0;
  for (int i = 0; i < 100'000; ++i) {
    Bytes junk(random() % 1500);
    for (auto& b : junk) b = static_cast<std::uint8_t>(random());
    if (i % 3 == 0 && junk.size() >= 4) {
      // Ours on the face of it: the magic, the version, any type.
      junk[0] = 'F';
      junk[1] = 'D';
      junk[2] = kProtocolVersion;
      junk[3] = static_cast<std::uint8_t>(1 + random() % 5);
    }
    if (i % 5 == 0) junk = Seal(Key{}, random(), Input{1, {Typed('7')}});
    if (i % 7 == 0) {
      PeerNonce nonce{};
      for (auto& b : nonce) b = static_cast<std::uint8_t>(random());
      junk = EncodeHandshake(i % 2 == 0 ? Handshake{Hello{nonce}}
                                        : Handshake{Join{nonce, {}, Role::kWatcher, {}}});
    }
    flood.Send(junk);
    if (i % 1000 == 0) {
      // The match goes on meanwhile: a key from the guest, a new picture from the host.
      guest.SendKey(KeyPress::Char(static_cast<std::uint8_t>('0' + typed++ % 10)), SteadyMicros());
      pixels[static_cast<std::size_t>(i / 1000)] = 5;
      host.SetPicture(picture);
      guest.Serve(SteadyMicros());
    }
  }
  // Done when every key has been acknowledged and the newest picture shown.
  ASSERT_TRUE(ServeUntil(guest, [&] {
    return guest.session().keysAcknowledged() == typed &&
           std::equal(pixels.begin(), pixels.end(), guest.picture().pixels);
  }));
  const std::int64_t after = ResidentKilobytes();
  std::vector<std::uint8_t> keys = KeysOf(host);
  ASSERT_EQ(keys.size(), typed);
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], '0' + i % 10);
  EXPECT_EQ(host.status().watchers, 0);
  EXPECT_EQ(guest.phase(), GuestLink::Phase::kIn);
  const StrangerBytes strangers = host.strangerBytes();
  EXPECT_LE(strangers.out, strangers.in) << "the flood was answered with more than it sent";
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps freed memory in quarantine, so the resident size says nothing
  // here; its leak check at exit stands in.
  static_cast<void>(after - before);
#else
  EXPECT_LT(after - before, 4096) << "kilobytes grown during the flood";
#endif
}

// The inner platform of a host: it hands over the keys the test gives it, shows nothing.
class FakeInner final : public Platform {
 public:
  void Present(const Picture& /*picture*/) override {}
  void TakeKeys(KeySink& sink, KeyAsk /*ask*/) override {
    for (const KeyPress k : pending_) sink.Push(k);
    pending_.clear();
  }
  void WaitUntil(Micros /*deadline*/) override {}
  void StartTone(int /*hz*/, Micros /*duration*/) override {}
  void StopTone() override {}
  [[nodiscard]] bool ToneSounding() override { return false; }
  [[nodiscard]] TimeOfDay LocalTime() override { return {}; }
  [[nodiscard]] Micros Monotonic() override { return SteadyMicros(); }
  void Type(KeyPress key) { pending_.push_back(key); }

 private:
  std::vector<KeyPress> pending_;
};

// The game's queue, one key deep.
class OneKey final : public KeySink {
 public:
  [[nodiscard]] bool Empty() const override { return !key.has_value(); }
  void Push(KeyPress k) override { key = k; }
  std::optional<KeyPress> key;
};

constexpr PlayerKeys kKeys{PlayerKeyTable{{{'a', 'd', 'w', 's', 'q', 'r', 't', 'p', 'f'},
                                           {'4', '6', '8', '2', '5', '0', '7', '9', '/'}}}};

struct HostedPicture {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kScreenWidth * kScreenHeight, 0);
  Picture picture;
  explicit HostedPicture(ScreenKind screen) {
    picture.pixels = pixels.data();
    picture.screen = screen;
    picture.version = screen == ScreenKind::kGraphics ? 2 : 1;
  }
};

TEST(HostPlatform, TheGuestGivesOnlyPlayerTwosKeysAndNothingAtTheBriefing) {
  HostLink link(Loopback());
  FakeInner inner;
  HostPlatform host(inner, link, kKeys, {false, {}, {}, 0});
  RawPeer guest(link.port());
  ASSERT_TRUE(guest.JoinAs(kCode, Role::kGuest));
  auto send = [&](std::uint32_t first, std::vector<WireKey> keys) {
    const auto last = first + static_cast<std::uint32_t>(keys.size()) - 1;
    guest.SendSealed(Input{first, std::move(keys)});
    ASSERT_TRUE(guest.NextSealed<InputAck>([&](const InputAck& a) { return a.seq == last; }));
  };
  auto taken = [&](KeyAsk ask) {
    std::string out;
    for (int i = 0; i < 20; ++i) {
      OneKey sink;
      host.TakeKeys(sink, ask);
      if (sink.key) out += static_cast<char>(sink.key->code);
    }
    return out;
  };
  const HostedPicture briefing(ScreenKind::kText);
  host.Present(briefing.picture);
  send(1, {Typed('4'), Typed('6')});
  EXPECT_EQ(taken(KeyAsk::kPoll), "") << "the briefing takes no guest keys";
  const HostedPicture match(ScreenKind::kGraphics);
  host.Present(match.picture);
  send(3, {Typed('a'), Typed('4'), Typed('f'), Typed('/'), Typed('x'), {0, 0, true}});
  EXPECT_EQ(taken(KeyAsk::kPoll), "4/") << "player 1's keys, others and a break are dropped";
  send(9, {Typed('h'), Typed('i'), {8, 0, false}, {13, 0, false}, {0, 0, true}, {127, 0, false}});
  EXPECT_EQ(taken(KeyAsk::kLine), "hi\b\r") << "a line at the end screen's prompt";
}

TEST(HostPlatform, TheFairDelayHoldsBackTheHostsKeysByHalfTheRoundTrip) {
  HostLink link(Loopback());
  FakeInner inner;
  HostPlatform host(inner, link, kKeys, {true, {}, {}, 0});
  RawPeer guest(link.port());
  ASSERT_TRUE(guest.JoinAs(kCode, Role::kGuest));
  // A far guest: it answers only when the host's next ping comes, and then with the first
  // ping's time, so its echo is at least the host's time between pings late (250 ms). It
  // answers once only, as the first echo alone sets the round trip, so the fair delay taken
  // below cannot move while the key waits (a later echo would shift the smoothed round trip
  // under the check).
  const auto first = guest.NextSealed<Ping>([](const Ping&) { return true; });
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(guest.NextSealed<Ping>([&](const Ping& p) { return p.sentAt > first->sentAt; }));
  guest.SendSealed(Pong{first->sentAt});
  ASSERT_TRUE(Eventually([&] { return link.guestRoundTrip() >= 200'000; }));
  const HostedPicture match(ScreenKind::kGraphics);
  host.Present(match.picture);
  const Micros delay = host.fairDelay();
  ASSERT_GE(delay, 100'000);
  const Micros typed = SteadyMicros();
  inner.Type(KeyPress::Char('w'));
  OneKey sink;
  ASSERT_TRUE(Eventually([&] {
    host.TakeKeys(sink, KeyAsk::kPoll);
    return sink.key.has_value();
  }));
  EXPECT_GE(SteadyMicros() - typed, delay) << "the host's key went before its fair delay";
  EXPECT_EQ(sink.key->code, 'w');
}

}  // namespace
}  // namespace fd::net
