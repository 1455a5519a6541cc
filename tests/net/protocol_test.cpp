// The protocol without sockets: a HostCore and GuestSessions joined in memory, on a clock
// the test moves, so every rule is checked exactly and nothing waits. Real datagrams from
// one side are captured, replayed, edited and forged on their way to the other.

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <vector>

#include "net/guest_session.h"
#include "net/host_core.h"
#include "net/join_code.h"
#include "net/session_crypto.h"

namespace fd::net {
namespace {

constexpr std::uint64_t kPlayerCode = 0x1234567890;
constexpr std::uint64_t kWatchCode = 0x0987654321;
constexpr Micros kStep = 10'000;

using Bytes = std::vector<std::uint8_t>;

PeerAddress Address(std::uint8_t n) {
  PeerAddress a;
  a.bytes = {4, 10, 0, 0, n, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC3, 0x50};
  a.text = "10.0.0." + std::to_string(n) + ":50000";
  return a;
}

std::vector<std::uint8_t> PictureBytes(std::uint8_t fill,
                                       ScreenKind screen = ScreenKind::kGraphics) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, fill);
  Picture p;
  p.pixels = pixels.data();
  p.screen = screen;
  return PackPicture(p);
}

// The host and what it sent to each address, and the time.
struct Wire {
  Micros now = 5'000'000;
  std::map<std::array<std::uint8_t, PeerAddress::kBytes>, std::deque<Bytes>> sent;
  HostCore host;
  explicit Wire(HostCodes codes = {kPlayerCode, kWatchCode})
      : host(
            codes,
            [this](const PeerAddress& to, std::span<const std::uint8_t> b) {
              sent[to.bytes].emplace_back(b.begin(), b.end());
            },
            now) {}

  std::deque<Bytes> Take(const PeerAddress& a) { return std::exchange(sent[a.bytes], {}); }
  std::size_t SentBytes(const PeerAddress& a) {
    std::size_t n = 0;
    for (const Bytes& b : sent[a.bytes]) n += b.size();
    return n;
  }

  // One round: the guest says what is due, the host hears it and does its own, the guest
  // hears the host. `edit` may change or drop what reaches the guest.
  void Round(GuestSession& g, const PeerAddress& a,
             const std::function<void(std::deque<Bytes>&)>& edit = {}) {
    now += kStep;
    g.Tick(now);
    for (const Bytes& d : g.TakeOutgoing()) host.Handle(d, a, now);
    host.Tick(now);
    std::deque<Bytes> back = Take(a);
    if (edit) edit(back);
    for (const Bytes& d : back) g.Receive(d, now);
  }

  // Rounds until `done`, at most `rounds` of them.
  template <typename Done>
  bool RoundsUntil(GuestSession& g, const PeerAddress& a, Done done, int rounds = 500) {
    for (int i = 0; i < rounds; ++i) {
      if (done()) return true;
      Round(g, a);
    }
    return done();
  }
};

TEST(Protocol, AGuestAndAWatcherJoinWithTheirOwnCodesAndSeeTheHostsPictures) {
  Wire wire;
  GuestSession guest({kPlayerCode, Role::kGuest});
  GuestSession watcher({kWatchCode, Role::kWatcher});
  wire.host.SetPicture(std::make_shared<const PackedPicture>(PictureBytes(3)), wire.now);
  ASSERT_TRUE(wire.RoundsUntil(guest, Address(1), [&] { return guest.pictureVersion() == 1; }));
  ASSERT_TRUE(wire.RoundsUntil(watcher, Address(2), [&] { return watcher.pictureVersion() == 1; }));
  wire.Round(guest, Address(1));  // its word reaches the host
  EXPECT_EQ(guest.phase(), GuestSession::Phase::kIn);
  EXPECT_EQ(wire.host.guestState(), PeerState::kPlaying);
  EXPECT_FALSE(wire.host.holding());
  EXPECT_EQ(wire.host.status(wire.now).watchers, 1);
  EXPECT_EQ(PackPicture(guest.picture()), PictureBytes(3));
  EXPECT_EQ(PackPicture(watcher.picture()), PictureBytes(3));
  // The end, and how it ended, reaches both.
  wire.host.SendOver(Outcome::kPlayer2Won, wire.now);
  wire.Round(guest, Address(1));
  wire.Round(watcher, Address(2));
  EXPECT_EQ(guest.phase(), GuestSession::Phase::kOver);
  EXPECT_EQ(guest.outcome(), Outcome::kPlayer2Won);
  EXPECT_EQ(watcher.outcome(), Outcome::kPlayer2Won);
}

TEST(Protocol, CodesAreRefusedForTheWrongSeat) {
  struct Case {
    const char* what;
    std::uint64_t code;
    Role role;
    GuestSession::Phase phase;
  };
  using P = GuestSession::Phase;
  const std::vector<Case> cases = {
      {"the watch code for the seat", kWatchCode, Role::kGuest, P::kRejected},
      {"the player code to watch", kPlayerCode, Role::kWatcher, P::kRejected},
      {"a typo", kPlayerCode ^ 1, Role::kGuest, P::kRejected},
      {"the player code", kPlayerCode, Role::kGuest, P::kIn},
      {"the watch code", kWatchCode, Role::kWatcher, P::kIn},
  };
  Wire wire;
  std::uint8_t n = 1;
  for (const Case& c : cases) {
    GuestSession g({c.code, c.role});
    wire.RoundsUntil(g, Address(n), [&] { return g.phase() != P::kJoining; });
    wire.Round(g, Address(n++));
    EXPECT_EQ(g.phase(), c.phase) << c.what;
    if (c.phase == P::kRejected) {
      EXPECT_EQ(g.rejectReason(), RejectReason::kWrongCode) << c.what;
    }
  }
  EXPECT_EQ(wire.host.guestState(), PeerState::kPlaying) << "only the player code took the seat";
  EXPECT_EQ(wire.host.status(wire.now).watchers, 1);
}

TEST(Protocol, AnUnvalidatedAddressGetsNoMoreBytesThanItSentAndLeavesNoState) {
  Wire wire;
  wire.host.SetPicture(std::make_shared<const PackedPicture>(PictureBytes(5)), wire.now);
  // A real watcher's handshake, to replay and move.
  GuestSession real({kWatchCode, Role::kWatcher});
  real.Tick(wire.now);
  const Bytes hello = real.TakeOutgoing().at(0);
  wire.host.Handle(hello, Address(1), wire.now);
  const Bytes cookie = wire.Take(Address(1)).at(0);
  real.Receive(cookie, wire.now);
  const Bytes join = real.TakeOutgoing().at(0);
  Bytes forgedCookie = join;
  forgedCookie[4 + 16 + 4] ^= 1;  // a bit of the cookie's MAC
  Bytes oldVersion = {'F', 'D', 1, 1, 1};
  oldVersion.resize(21, 0);
  struct Case {
    const char* what;
    Bytes bytes;
    std::uint8_t from;
  };
  const std::vector<Case> cases = {
      {"a hello", hello, 9},
      {"the first version's hello", oldVersion, 9},
      {"another version's four bytes", {'F', 'D', 3, 1}, 9},
      {"a join with another address's cookie", join, 9},
      {"a join with a forged cookie", forgedCookie, 1},
      {"a sealed datagram from no one", Seal(Key{}, 1, Pong{1}), 9},
      {"junk", Bytes(1400, 0x41), 9},
  };
  std::size_t in = 0;
  std::size_t out = 0;
  for (const Case& c : cases) {
    wire.host.Handle(c.bytes, Address(c.from), wire.now);
    wire.host.Tick(wire.now += kStep);
    const std::size_t sent = wire.SentBytes(Address(c.from));
    wire.Take(Address(c.from));
    EXPECT_LE(sent, c.bytes.size()) << c.what;
    in += c.bytes.size();
    out += sent;
  }
  EXPECT_LE(out, in);
  EXPECT_EQ(wire.host.status(wire.now).watchers, 0) << "no one holds a place";
  EXPECT_TRUE(wire.host.stats(wire.now).empty());
  const StrangerBytes strangers = wire.host.strangerBytes();
  EXPECT_LE(strangers.out, strangers.in);

  // A cookie goes stale: the same join, 20 s on, admits no one and gets nothing.
  wire.now += std::int64_t{kCookieSeconds} * 1'000'000;
  wire.host.Handle(join, Address(1), wire.now);
  EXPECT_EQ(wire.SentBytes(Address(1)), 0U);
  EXPECT_EQ(wire.host.status(wire.now).watchers, 0);
}

TEST(Protocol, AReplayedJoinAdmitsNoOne) {
  Wire wire;
  // A watcher's handshake, its Join kept as someone on the path would keep it.
  GuestSession watcher({kWatchCode, Role::kWatcher});
  watcher.Tick(wire.now);
  wire.host.Handle(watcher.TakeOutgoing().at(0), Address(1), wire.now);
  watcher.Receive(wire.Take(Address(1)).at(0), wire.now);
  const Bytes join = watcher.TakeOutgoing().at(0);
  wire.host.Handle(join, Address(1), wire.now);
  wire.Take(Address(1));
  ASSERT_EQ(wire.host.status(wire.now).watchers, 1);
  // The watcher falls silent and is let go; its Join, replayed from its address while the
  // cookie is still young, brings no one back and is not answered.
  wire.now += kPeerGoneAfter;
  wire.host.Tick(wire.now);
  ASSERT_EQ(wire.host.status(wire.now).watchers, 0);
  wire.host.Handle(join, Address(1), wire.now);
  EXPECT_EQ(wire.host.status(wire.now).watchers, 0);
  EXPECT_EQ(wire.SentBytes(Address(1)), 0U);
}

TEST(Protocol, ProofsBeyondTheRateAreDroppedWithoutAReply) {
  Wire wire;
  // Many guessers, each from its own address with its own cookie, all at once.
  std::vector<Bytes> joins;
  for (std::uint8_t n = 1; n <= 100; ++n) {
    PeerNonce nonce{};
    nonce[0] = n;
    wire.host.Handle(EncodeHandshake(Hello{nonce}), Address(n), wire.now);
    const Decoded d = Decode(wire.Take(Address(n)).at(0));
    Join guess{nonce, std::get<CookieReply>(*d.datagram).cookie, Role::kGuest, {}};
    guess.proof.fill(n);  // a guess at the code that is wrong
    joins.push_back(EncodeHandshake(guess));
  }
  int refusals = 0;
  for (std::uint8_t n = 1; n <= 100; ++n) {
    wire.host.Handle(joins[n - 1], Address(n), wire.now);
    refusals += static_cast<int>(wire.Take(Address(n)).size());
  }
  EXPECT_EQ(refusals, kProofsPerSecond) << "one burst's worth, the rest dropped unanswered";
  // A second on, a typo gets its refusal again.
  wire.now += 1'000'000;
  wire.host.Handle(joins[99], Address(100), wire.now);
  wire.host.Handle(joins[99], Address(100), wire.now);  // the same proof twice counts once
  EXPECT_EQ(wire.Take(Address(100)).size(), 2U);
}

TEST(Protocol, ARestartedGuestTakesTheSeatBackAndASecondLiveOneIsRefused) {
  Wire wire;
  wire.host.SetPicture(std::make_shared<const PackedPicture>(PictureBytes(1)), wire.now);
  auto first = std::make_unique<GuestSession>(GuestSession::Options{kPlayerCode, Role::kGuest});
  ASSERT_TRUE(wire.RoundsUntil(*first, Address(1), [&] { return first->pictureVersion() == 1; }));
  first->SendKey(KeyPress::Char('4'), wire.now);
  wire.Round(*first, Address(1));
  EXPECT_TRUE(wire.host.guestKeysWaiting());

  // While the first is still heard from, a second guest with the code is refused (after
  // asking again for a while).
  GuestSession second({kPlayerCode, Role::kGuest});
  for (int i = 0; i < 400 && second.phase() == GuestSession::Phase::kJoining; ++i) {
    wire.Round(*first, Address(1));
    wire.Round(second, Address(2));
  }
  EXPECT_EQ(second.phase(), GuestSession::Phase::kRejected);
  EXPECT_EQ(second.rejectReason(), RejectReason::kSeatTaken);

  // The first one's program dies; started again (a new address, a new nonce) it is back in
  // at once: as soon as the old one has been silent for kSeatHeldFor.
  first.reset();
  const Micros diedAt = wire.now;
  GuestSession again({kPlayerCode, Role::kGuest});
  ASSERT_TRUE(wire.RoundsUntil(again, Address(3), [&] { return again.pictureVersion() == 1; }));
  EXPECT_LE(wire.now - diedAt, kSeatHeldFor + 300'000);
  EXPECT_FALSE(wire.host.guestKeysWaiting()) << "the old session's keys went with it";
  again.SendKey(KeyPress::Char('6'), wire.now);
  wire.Round(again, Address(3));
  const auto key = wire.host.TakeGuestKey([](KeyPress) { return true; }, wire.now, wire.now);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->key.code, '6');
  EXPECT_EQ(key->seq, 1U) << "its keys count from 1 again";
}

TEST(Protocol, NothingThatDoesNotAuthenticateChangesTheGuest) {
  Wire wire;
  GuestSession guest({kPlayerCode, Role::kGuest});
  wire.host.SetPicture(std::make_shared<const PackedPicture>(PictureBytes(2)), wire.now);
  std::vector<Bytes> captured;
  ASSERT_TRUE(wire.RoundsUntil(guest, Address(1), [&] { return guest.pictureVersion() == 1; }));
  // Capture a round's worth of the host's real datagrams (a ping, a picture, an ack).
  wire.host.SetPicture(std::make_shared<const PackedPicture>(PictureBytes(7)), wire.now);
  wire.host.SendTone(440, 1000, wire.now);
  wire.Round(guest, Address(1), [&](std::deque<Bytes>& d) {
    captured.assign(d.begin(), d.end());
    d.clear();
  });
  ASSERT_GE(captured.size(), 2U);
  Bytes rejectOfV1 = {'F', 'D', 1, 3, 1};
  Bytes rejectV2 = EncodeHandshake(Reject{RejectReason::kWrongCode, {}});
  Bytes version = EncodeHandshake(Reject{RejectReason::kVersion, {}});
  std::vector<std::pair<std::string, Bytes>> forged = {
      {"another version's datagram", {'F', 'D', 3, 2}},
      {"the first version's refusal", rejectOfV1},
      {"a refusal once in", rejectV2},
      {"a version refusal once in", version},
      {"an end sealed with another key", Seal(Key{}, 1000, Over{Outcome::kClosed})},
      {"a cookie once in", EncodeHandshake(CookieReply{})},
  };
  for (const Bytes& real : captured) {
    for (std::size_t at = 0; at < real.size(); at += 7) {
      Bytes flipped = real;
      flipped[at] ^= 0x20;
      forged.emplace_back("a real datagram with byte " + std::to_string(at) + " flipped", flipped);
    }
  }
  for (const auto& [what, bytes] : forged) {
    guest.Receive(bytes, wire.now += 1000);
    EXPECT_EQ(guest.phase(), GuestSession::Phase::kIn) << what;
    EXPECT_EQ(guest.pictureVersion(), 1U) << what;
    EXPECT_TRUE(guest.TakeTones().empty()) << what;
  }
  // The real datagrams still count, once; replayed, nothing.
  for (const Bytes& real : captured) guest.Receive(real, wire.now);
  EXPECT_EQ(guest.pictureVersion(), 2U);
  EXPECT_EQ(guest.TakeTones().size(), 1U);
  const std::uint64_t refused = guest.datagramsRefused();
  for (const Bytes& real : captured) guest.Receive(real, wire.now);
  EXPECT_EQ(guest.datagramsRefused(), refused + captured.size()) << "replays are refused";
  EXPECT_TRUE(guest.TakeTones().empty());
  EXPECT_EQ(PackPicture(guest.picture()), PictureBytes(7));

  // While still joining, another version's word is heeded.
  GuestSession joining({kPlayerCode, Role::kGuest});
  joining.Tick(wire.now);
  joining.Receive(Bytes{'F', 'D', 3, 4, 1}, wire.now);
  EXPECT_EQ(joining.phase(), GuestSession::Phase::kOtherVersion);
  EXPECT_EQ(joining.hostVersion(), 3);
}

TEST(Protocol, NothingThatDoesNotAuthenticateChangesTheHost) {
  Wire wire;
  GuestSession guest({kPlayerCode, Role::kGuest});
  wire.host.SetPicture(std::make_shared<const PackedPicture>(PictureBytes(2)), wire.now);
  ASSERT_TRUE(wire.RoundsUntil(guest, Address(1), [&] { return guest.pictureVersion() == 1; }));
  static_cast<void>(guest.TakeOutgoing());
  guest.SendKey(KeyPress::Char('4'), wire.now);
  std::vector<Bytes> input = guest.TakeOutgoing();  // the key, sent twice
  ASSERT_EQ(input.size(), 2U);
  std::vector<std::pair<std::string, Bytes>> forged = {
      {"another version mid-match", {'F', 'D', 1, 9, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a key sealed with another key", Seal(Key{}, 99, Input{1, {{'8', 0, false}}})},
  };
  for (std::size_t at = 0; at < input[0].size(); ++at) {
    Bytes flipped = input[0];
    flipped[at] ^= 0x01;
    forged.emplace_back("the key's datagram with byte " + std::to_string(at) + " flipped", flipped);
  }
  for (const auto& [what, bytes] : forged) {
    wire.host.Handle(bytes, Address(1), wire.now);
    EXPECT_FALSE(wire.host.guestKeysWaiting()) << what;
  }
  // The same datagram from another address is not the guest's.
  wire.host.Handle(input[0], Address(2), wire.now);
  EXPECT_FALSE(wire.host.guestKeysWaiting()) << "from a stranger";
  wire.host.Handle(input[0], Address(1), wire.now);
  wire.host.Handle(input[1], Address(1), wire.now);
  wire.host.Handle(input[0], Address(1), wire.now);  // replayed
  const auto all = [](KeyPress) { return true; };
  EXPECT_TRUE(wire.host.TakeGuestKey(all, wire.now, wire.now).has_value());
  EXPECT_FALSE(wire.host.TakeGuestKey(all, wire.now, wire.now).has_value()) << "taken once";

  // The guest's program dies; someone replays its datagrams from its address to keep its
  // seat warm. They count for nothing: its silence holds the match as it should.
  for (Micros t = 0; t < kGuestAwayAfter + 500'000; t += 100'000) {
    wire.now += 100'000;
    for (const Bytes& b : input) wire.host.Handle(b, Address(1), wire.now);
    wire.host.Tick(wire.now);
  }
  EXPECT_EQ(wire.host.guestState(), PeerState::kSilent);
  EXPECT_TRUE(wire.host.holding());
}

// A peer that does the handshake by hand with the session's own functions, and can then
// seal whatever it likes: a hostile guest that holds the code.
struct RawPeer {
  PeerAddress address;
  SessionKeys keys;
  std::uint64_t counter = 0;
  Bytes Sealed(const Message& m) { return Seal(keys.toHost, ++counter, m); }
  // The messages the host sent it, opened.
  std::vector<Message> Opened(Wire& wire) const {
    std::vector<Message> out;
    for (const Bytes& b : wire.Take(address)) {
      const Decoded d = Decode(b);
      if (!d.datagram) continue;
      if (const auto* s = std::get_if<fd::net::Sealed>(&*d.datagram)) {
        if (auto m = Open(keys.toPeer, *s)) out.push_back(std::move(*m));
      }
    }
    return out;
  }
};

RawPeer JoinRaw(Wire& wire, const PeerAddress& a, std::uint64_t code, Role role) {
  RawPeer peer;
  peer.address = a;
  PeerNonce nonce{};
  RandomFill(nonce);
  wire.host.Handle(EncodeHandshake(Hello{nonce}), a, wire.now);
  const Decoded d = Decode(wire.Take(a).at(0));
  const auto reply = std::get<CookieReply>(*d.datagram);
  peer.keys = DeriveSessionKeys(CodeKey(code, role, reply.salt), nonce, reply.cookie);
  Join join{nonce, reply.cookie, role, {}};
  join.proof = JoinProof(peer.keys, join);
  wire.host.Handle(EncodeHandshake(join), a, wire.now);
  return peer;
}

TEST(Protocol, APongCountsOnlyAsTheEchoOfAPingSent) {
  Wire wire;
  RawPeer guest = JoinRaw(wire, Address(1), kPlayerCode, Role::kGuest);
  wire.host.Tick(wire.now += kStep);
  std::optional<Ping> ping;
  for (const Message& m : guest.Opened(wire)) {
    if (const auto* p = std::get_if<Ping>(&m)) ping = *p;
  }
  ASSERT_TRUE(ping.has_value());
  const auto sentAt = static_cast<Micros>(ping->sentAt);
  wire.now += 40'000;
  struct Case {
    const char* what;
    Micros echo;
  };
  const std::vector<Case> cases = {
      {"from the future", wire.now + 1'000'000},
      {"from long ago", wire.now - 60'000'000},
      {"of a ping not yet sent", sentAt + 1},
  };
  for (const Case& c : cases) {
    wire.host.Handle(guest.Sealed(Pong{static_cast<std::uint64_t>(c.echo)}), Address(1), wire.now);
    EXPECT_EQ(wire.host.guestRoundTrip(), -1) << c.what;
  }
  wire.host.Handle(guest.Sealed(Pong{ping->sentAt}), Address(1), wire.now);
  EXPECT_EQ(wire.host.guestRoundTrip(), 40'000) << "the real echo counts";
}

TEST(Protocol, AnIdleGuestSendsLittleMoreThanItsPongsAndStillRepairsAPicture) {
  Wire wire;
  GuestSession guest({kPlayerCode, Role::kGuest});
  wire.host.SetPicture(std::make_shared<const PackedPicture>(PictureBytes(3)), wire.now);
  ASSERT_TRUE(wire.RoundsUntil(guest, Address(1), [&] { return guest.pictureVersion() == 1; }));
  wire.Round(guest, Address(1));
  // Ten quiet seconds: the host sends only its pings, which the guest answers; beyond the
  // pongs it acknowledges the picture it holds about once a second, not on every poll.
  std::size_t fromGuest = 0;
  std::size_t toGuest = 0;
  const Micros start = wire.now;
  while (wire.now - start < 10'000'000) {
    wire.now += kStep;
    guest.Tick(wire.now);
    for (const Bytes& d : guest.TakeOutgoing()) {
      ++fromGuest;
      wire.host.Handle(d, Address(1), wire.now);
    }
    wire.host.Tick(wire.now);
    for (const Bytes& d : wire.Take(Address(1))) {
      ++toGuest;
      guest.Receive(d, wire.now);
    }
    EXPECT_GT(guest.DueBy(), wire.now + kStep) << "nothing due soon: a loop may sleep";
  }
  EXPECT_GE(toGuest, 39U) << "pings four times a second";
  EXPECT_GE(fromGuest, toGuest) << "every ping answered";
  EXPECT_LE(fromGuest, toGuest + 11) << "idle acknowledgements about once a second";
  EXPECT_EQ(wire.host.guestState(), PeerState::kPlaying);

  // A picture of many pieces that loses one on the way is still completed.
  PackedPicture noise = PictureBytes(0);
  std::uint32_t seed = 7;
  for (std::size_t i = kPictureMetaBytes; i < noise.size() / 8; ++i) {
    seed = seed * 1664525U + 1013904223U;
    noise[i] = static_cast<std::uint8_t>(seed >> 24U);
  }
  wire.host.SetPicture(std::make_shared<const PackedPicture>(noise), wire.now);
  std::deque<Bytes> first = wire.Take(Address(1));
  ASSERT_GE(first.size(), 3U) << "the picture goes in several pieces";
  first.pop_front();
  for (const Bytes& d : first) guest.Receive(d, wire.now);
  EXPECT_EQ(guest.pictureVersion(), 1U);
  ASSERT_TRUE(wire.RoundsUntil(guest, Address(1), [&] { return guest.pictureVersion() == 2; }));
  EXPECT_EQ(PackPicture(guest.picture()), noise);
}

TEST(Protocol, AWatchersKeysCountForNothing) {
  Wire wire;
  RawPeer watcher = JoinRaw(wire, Address(1), kWatchCode, Role::kWatcher);
  ASSERT_EQ(wire.host.status(wire.now).watchers, 1);
  wire.host.Handle(watcher.Sealed(Input{1, {{'4', 0, false}}}), Address(1), wire.now);
  EXPECT_FALSE(wire.host.guestKeysWaiting());
  EXPECT_EQ(wire.host.guestState(), PeerState::kGone) << "no one has the seat";
}

TEST(Protocol, PicturesToOnePeerKeepToTheirByteBudget) {
  Wire wire;
  GuestSession watcher({kWatchCode, Role::kWatcher});
  ASSERT_TRUE(wire.RoundsUntil(watcher, Address(1),
                               [&] { return watcher.phase() == GuestSession::Phase::kIn; }));
  // Two seconds of pictures that do not compress, a new one every round, all acknowledged.
  std::uint32_t seed = 1;
  std::size_t sent = 0;
  const Micros start = wire.now;
  while (wire.now - start < 2'000'000) {
    PackedPicture noise = PictureBytes(0);
    for (std::size_t i = kPictureMetaBytes; i < noise.size(); ++i) {
      seed = seed * 1664525U + 1013904223U;
      noise[i] = static_cast<std::uint8_t>(seed >> 24U);
    }
    wire.host.SetPicture(std::make_shared<const PackedPicture>(noise), wire.now);
    wire.Round(watcher, Address(1), [&](std::deque<Bytes>& d) {
      for (const Bytes& b : d) sent += b.size();
    });
  }
  // 32 KB a second and 8 KB saved up, plus the one whole picture that may overrun it.
  EXPECT_LE(sent, 2U * 32'000 + 8'000 + kMaxPictureBytes + kMaxChunks * kSealedOverhead);
  EXPECT_GE(watcher.pictureVersion(), 1U);
}

}  // namespace
}  // namespace fd::net
