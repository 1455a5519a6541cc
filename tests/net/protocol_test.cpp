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
#include "net/proof_budget.h"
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

// A browser's WebSocket number `socket`, opened from 192.0.2.7.
PeerAddress Browser(std::uint8_t socket) {
  PeerAddress a;
  a.bytes = {0xFF, socket, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  a.via = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 192, 0, 2, 7};
  a.text = "browser at 192.0.2.7";
  return a;
}

// An address in a /24 of its own: 10.N.M.1.
PeerAddress Elsewhere(std::uint8_t n, std::uint8_t m = 0) {
  PeerAddress a;
  a.bytes = {4, 10, n, m, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC3, 0x50};
  a.text = "10." + std::to_string(n) + "." + std::to_string(m) + ".1:50000";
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
    // A refusal in the clear is believed only when nothing better came for 5 s.
    wire.RoundsUntil(
        g, Address(n), [&] { return g.phase() != P::kJoining; }, 700);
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
      {"another version's four bytes", {'F', 'D', 4, 1}, 9},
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

// The host's answer to a Hello of `nonce` from `from`; what else it had sent there is
// left off.
CookieReply AskCookie(Wire& wire, const PeerAddress& from, const PeerNonce& nonce) {
  wire.Take(from);
  wire.host.Handle(EncodeHandshake(Hello{nonce}), from, wire.now);
  const Decoded d = Decode(wire.Take(from).at(0));
  return std::get<CookieReply>(*d.datagram);
}

// A Join with a wrong proof under a fresh cookie for `from`: a guess, as a stranger sends it.
Bytes Guess(Wire& wire, const PeerAddress& from, std::uint32_t n) {
  PeerNonce nonce{};
  for (unsigned i = 0; i < 4; ++i) nonce[i] = static_cast<std::uint8_t>(n >> (8U * i));
  Join guess{nonce, AskCookie(wire, from, nonce).cookie, Role::kGuest, {}};
  guess.proof.fill(static_cast<std::uint8_t>(n));  // a guess at the code that is wrong
  return EncodeHandshake(guess);
}

TEST(Protocol, ProofsAreCheckedAFewASecondForEachAddressAndEachPrefix) {
  struct Case {
    const char* what;
    std::vector<PeerAddress> from;  // one guess from each, in turn, all at once
    int checked;                    // refusals sent back
  };
  std::vector<PeerAddress> oneAddress(50, Address(1));
  std::vector<PeerAddress> onePrefix;
  std::vector<PeerAddress> manyPrefixes;
  std::vector<PeerAddress> oneBrowser;
  for (std::uint8_t n = 1; n <= 50; ++n) {
    onePrefix.push_back(Address(n));
    manyPrefixes.push_back(Elsewhere(n));
    oneBrowser.push_back(Browser(n));
  }
  const std::vector<Case> cases = {
      {"one address: two at once", oneAddress, 2},
      {"one machine's WebSockets: two at once, however many sockets", oneBrowser, 2},
      {"one /24: twenty at once", onePrefix, 20},
      {"a /24 each: every one", manyPrefixes, 50},
  };
  for (const Case& c : cases) {
    Wire wire;
    std::vector<Bytes> guesses;
    for (std::size_t i = 0; i < c.from.size(); ++i) {
      guesses.push_back(Guess(wire, c.from[i], static_cast<std::uint32_t>(i)));
    }
    int refusals = 0;
    for (std::size_t i = 0; i < c.from.size(); ++i) {
      wire.host.Handle(guesses[i], c.from[i], wire.now);
      refusals += static_cast<int>(wire.Take(c.from[i]).size());
    }
    EXPECT_EQ(refusals, c.checked) << c.what;
  }
  // An address's budget refills at one a second, and a guess a second on is told again.
  Wire wire;
  std::size_t told = 0;
  for (std::uint32_t n = 0; n < 3; ++n) {
    wire.host.Handle(Guess(wire, Address(1), n), Address(1), wire.now);
    told += wire.Take(Address(1)).size();
  }
  ASSERT_EQ(told, 2U);
  wire.now += 999'000;
  wire.host.Handle(Guess(wire, Address(1), 3), Address(1), wire.now);
  EXPECT_TRUE(wire.Take(Address(1)).empty()) << "not yet a second";
  wire.now += 1'000;
  wire.host.Handle(Guess(wire, Address(1), 4), Address(1), wire.now);
  EXPECT_EQ(wire.Take(Address(1)).size(), 1U) << "a second on";
}

TEST(ProofBudget, KeepsABudgetForEachAddressAndPrefixAndForgetsThoseRefilled) {
  const auto v4 = [](std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return SourceAddress{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, a, b, c, d};
  };
  const auto v6 = [](std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
    return SourceAddress{static_cast<std::uint8_t>(a >> 8U),
                         static_cast<std::uint8_t>(a),
                         static_cast<std::uint8_t>(b >> 8U),
                         static_cast<std::uint8_t>(b),
                         static_cast<std::uint8_t>(c >> 8U),
                         static_cast<std::uint8_t>(c),
                         static_cast<std::uint8_t>(d >> 8U),
                         static_cast<std::uint8_t>(d),
                         0,
                         0,
                         0,
                         0,
                         0,
                         0,
                         0,
                         1};
  };
  struct Step {
    const char* what;
    SourceAddress from;
    Micros at;
    bool checked;
  };
  const std::vector<Step> steps = {
      {"an address's first", v4(192, 0, 2, 1), 0, true},
      {"its second at once", v4(192, 0, 2, 1), 0, true},
      {"its third at once", v4(192, 0, 2, 1), 0, false},
      {"its third half a second on", v4(192, 0, 2, 1), 500'000, false},
      {"its third a second on", v4(192, 0, 2, 1), 1'000'000, true},
      {"a neighbour in its /24", v4(192, 0, 2, 2), 1'000'000, true},
      {"another neighbour", v4(192, 0, 2, 3), 1'000'000, true},
      {"an IPv6 address", v6(0x2001, 0xdb8, 1, 0), 1'000'000, true},
      {"the same again", v6(0x2001, 0xdb8, 1, 0), 1'000'000, true},
      {"the same a third time", v6(0x2001, 0xdb8, 1, 0), 1'000'000, false},
      {"another address of its /48", v6(0x2001, 0xdb8, 1, 0xffff), 1'000'000, true},
      {"another /48", v6(0x2001, 0xdb8, 2, 0), 1'000'000, true},
  };
  ProofBudget budget;
  for (const Step& s : steps) EXPECT_EQ(budget.Take(s.from, s.at), s.checked) << s.what;

  // A prefix's budget is twenty at once, whatever its addresses: a /48 of countless ones too.
  ProofBudget wide;
  int checked = 0;
  for (std::uint16_t i = 0; i < 100; ++i) checked += wide.Take(v6(0x2001, 0xdb8, 7, i), 0) ? 1 : 0;
  EXPECT_EQ(checked, 20);
  EXPECT_TRUE(wide.Take(v6(0x2001, 0xdb8, 8, 0), 0)) << "a new prefix is checked at once";
  EXPECT_TRUE(wide.Take(v6(0x2001, 0xdb8, 7, 200), 1'000'000)) << "ten a second";

  // Budgets are remembered only while they refill, and at most 4,096 prefixes at once.
  ProofBudget many;
  for (std::uint32_t n = 0; n < 4096; ++n) {
    ASSERT_TRUE(
        many.Take(v4(10, static_cast<std::uint8_t>(n >> 8U), static_cast<std::uint8_t>(n), 1), 0));
  }
  EXPECT_FALSE(many.Take(v4(11, 0, 0, 1), 0)) << "beyond the bound, nothing is checked";
  EXPECT_EQ(many.prefixesRemembered(), 4096U);
  EXPECT_TRUE(many.Take(v4(11, 0, 0, 1), 2'000'000)) << "a prefix refilled is let go";
  EXPECT_EQ(many.prefixesRemembered(), 1U);
  EXPECT_EQ(many.addressesRemembered(), 1U);
}

TEST(Protocol, AFailedProofBurnsItsCookie) {
  Wire wire;
  const Bytes guess = Guess(wire, Address(1), 1);
  wire.host.Handle(guess, Address(1), wire.now);
  ASSERT_EQ(wire.Take(Address(1)).size(), 1U) << "checked and refused";
  // The budget has refilled; the same cookie, with the same proof or another, is not
  // checked again.
  wire.now += 5'000'000;
  Bytes other = guess;
  other.back() ^= 1;
  for (const Bytes& again : {guess, other}) {
    wire.host.Handle(again, Address(1), wire.now);
    EXPECT_TRUE(wire.Take(Address(1)).empty());
  }
  wire.host.Handle(Guess(wire, Address(1), 2), Address(1), wire.now);
  EXPECT_EQ(wire.Take(Address(1)).size(), 1U) << "a fresh cookie is";
}

TEST(Protocol, AProofFloodFromOtherAddressesDoesNotKeepTheGuestOut) {
  // Eight strangers in the guest's own /24 send bogus proofs, each under a fresh cookie, at
  // 500 and at 50,000 a second in all; the guest joins as quickly as it would alone.
  for (const int perSecond : {500, 50'000}) {
    Wire wire;
    GuestSession guest({kPlayerCode, Role::kGuest});
    std::map<std::uint8_t, int> refusals;
    std::uint32_t sent = 0;
    const Micros start = wire.now;
    // One round's worth of the flood: 10 ms of it.
    const auto flood = [&] {
      for (int i = 0; i < perSecond / 100; ++i) {
        const auto n = static_cast<std::uint8_t>(2 + sent % 8);
        wire.host.Handle(Guess(wire, Address(n), ++sent), Address(n), wire.now);
        refusals[n] += static_cast<int>(wire.Take(Address(n)).size());
      }
    };
    // A second of it first, so that whatever budget it can spend is spent.
    while (wire.now - start < 1'000'000) {
      flood();
      wire.now += kStep;
    }
    const Micros asked = wire.now;
    while (wire.now - asked < 1'000'000 && guest.phase() == GuestSession::Phase::kJoining) {
      flood();
      wire.Round(guest, Address(1));
    }
    EXPECT_EQ(guest.phase(), GuestSession::Phase::kIn) << perSecond << " a second";
    EXPECT_LE(wire.now - asked, 50'000) << perSecond << " a second: joined after that long";
    for (const auto& [n, refused] : refusals) {
      // Two at once and one a second: the guesser's own address's budget, and no more.
      EXPECT_LE(refused, 2 + static_cast<int>((wire.now - start) / 1'000'000)) << int{n};
    }
  }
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
      {"another version's datagram", {'F', 'D', 4, 2}},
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

  // While still joining, another version's word is heeded, once nothing better came for 5 s.
  GuestSession joining({kPlayerCode, Role::kGuest});
  joining.Tick(wire.now);
  joining.Receive(Bytes{'F', 'D', 4, 4, 1}, wire.now);
  joining.Tick(wire.now + 4'990'000);
  EXPECT_EQ(joining.phase(), GuestSession::Phase::kJoining);
  joining.Tick(wire.now + 5'000'000);
  EXPECT_EQ(joining.phase(), GuestSession::Phase::kOtherVersion);
  EXPECT_EQ(joining.hostVersion(), 4);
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
  Bytes join;                     // the Join it sent
  Bytes opening;                  // the host's answer, as it came
  HostRandom random{};            // the random in it
  std::optional<Message> opened;  // what the answer said: a Welcome or a Refusal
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

// The host's salt, as any Hello learns it.
Salt SaltOf(Wire& wire) {
  return AskCookie(wire, Elsewhere(255, 255), PeerNonce{}).salt;
}

// The whole handshake by hand with a code's key already derived (one Argon2id a code is
// all a test needs); what else the host sent the peer stays on the wire.
RawPeer JoinWithKey(Wire& wire, const PeerAddress& a, const Key& codeKey, Role role) {
  RawPeer peer;
  peer.address = a;
  PeerNonce nonce{};
  RandomFill(nonce);
  const CookieReply reply = AskCookie(wire, a, nonce);
  Join join{nonce, reply.cookie, role, {}};
  join.proof = JoinProof(ProofKey(codeKey, nonce, reply.cookie), join);
  peer.join = EncodeHandshake(join);
  wire.host.Handle(peer.join, a, wire.now);
  std::deque<Bytes> rest;
  for (Bytes& b : wire.Take(a)) {
    const Decoded o = Decode(b);
    const auto* opening = o.datagram ? std::get_if<Opening>(&*o.datagram) : nullptr;
    if (opening == nullptr || !peer.opening.empty()) {
      rest.push_back(std::move(b));
      continue;
    }
    peer.random = opening->random;
    peer.keys = DeriveSessionKeys(codeKey, nonce, reply.cookie, opening->random);
    peer.opened = OpenOpening(peer.keys.toPeer, *opening);
    peer.counter = 0;
    peer.opening = b;
  }
  wire.sent[a.bytes] = std::move(rest);
  return peer;
}

RawPeer JoinRaw(Wire& wire, const PeerAddress& a, std::uint64_t code, Role role) {
  return JoinWithKey(wire, a, CodeKey(code, role, SaltOf(wire)), role);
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

TEST(Protocol, AJoinReplayedLateInItsCookiesLifeAdmitsNoOne) {
  Wire wire;
  const Key watchKey = CodeKey(kWatchCode, Role::kWatcher, SaltOf(wire));
  const RawPeer first = JoinWithKey(wire, Address(1), watchKey, Role::kWatcher);
  ASSERT_TRUE(first.opened && std::holds_alternative<Welcome>(*first.opened));
  wire.Take(Address(1));
  // While the first watcher falls silent and is let go, 32 others join again and again,
  // each from its own /24 at the pace its budget allows: hundreds of admissions.
  const Micros joinedAt = wire.now;
  int admitted = 0;
  while (wire.now - joinedAt < 18'200'000) {
    for (std::uint8_t n = 1; n <= 32; ++n) {
      const RawPeer again = JoinWithKey(wire, Elsewhere(n), watchKey, Role::kWatcher);
      admitted += again.opened && std::holds_alternative<Welcome>(*again.opened) ? 1 : 0;
      wire.Take(Elsewhere(n));
    }
    wire.host.Tick(wire.now += 1'000'000);
  }
  wire.now = joinedAt + 18'200'000;
  wire.host.Tick(wire.now);
  ASSERT_GT(admitted, 256);
  ASSERT_EQ(wire.host.status(wire.now).watchers, 32) << "the first one was let go";
  // Its Join, replayed at cookie age 18.2 s, is still one already checked.
  wire.Take(Address(1));  // the pings it had while it was there
  wire.host.Handle(first.join, Address(1), wire.now);
  EXPECT_EQ(wire.SentBytes(Address(1)), 0U);
  EXPECT_EQ(wire.host.status(wire.now).watchers, 32);
}

TEST(Protocol, EverySessionsKeysTakeAFreshRandomOfTheHosts) {
  Wire wire;
  const Key watchKey = CodeKey(kWatchCode, Role::kWatcher, SaltOf(wire));
  const RawPeer a = JoinWithKey(wire, Address(1), watchKey, Role::kWatcher);
  const RawPeer b = JoinWithKey(wire, Address(2), watchKey, Role::kWatcher);
  ASSERT_TRUE(a.opened && std::holds_alternative<Welcome>(*a.opened));
  ASSERT_TRUE(b.opened && std::holds_alternative<Welcome>(*b.opened));
  EXPECT_NE(a.random, b.random);
  EXPECT_NE(a.random, HostRandom{});
  // The Join again (its welcome lost) brings back the very same datagram: the same keys, the
  // same counter and the same message, so nothing new is sealed under them.
  wire.Take(Address(1));
  wire.host.Handle(a.join, Address(1), wire.now);
  const std::deque<Bytes> again = wire.Take(Address(1));
  ASSERT_EQ(again.size(), 1U);
  EXPECT_EQ(again.front(), a.opening);
}

TEST(Protocol, AWatchersJoinFromTheGuestsAddressLeavesTheGuestItsSeat) {
  Wire wire;
  GuestSession guest({kPlayerCode, Role::kGuest});
  wire.host.SetPicture(std::make_shared<const PackedPicture>(PictureBytes(3)), wire.now);
  ASSERT_TRUE(wire.RoundsUntil(guest, Address(1), [&] { return guest.pictureVersion() == 1; }));
  wire.Round(guest, Address(1));
  ASSERT_EQ(wire.host.guestState(), PeerState::kPlaying);
  // Someone with the watch code, who read the guest's address off the wire (and so gets the
  // cookie sent to it), joins as a watcher from that address.
  const RawPeer spoof = JoinRaw(wire, Address(1), kWatchCode, Role::kWatcher);
  EXPECT_FALSE(spoof.opened.has_value()) << "no watcher's place on the seat's address";
  EXPECT_EQ(wire.host.guestState(), PeerState::kPlaying);
  EXPECT_FALSE(wire.host.holding());
  EXPECT_EQ(wire.host.status(wire.now).watchers, 0);
  // The guest plays on.
  guest.SendKey(KeyPress::Char('4'), wire.now);
  wire.Round(guest, Address(1));
  const auto key = wire.host.TakeGuestKey([](KeyPress) { return true; }, wire.now, wire.now);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->key.code, '4');
  EXPECT_EQ(guest.phase(), GuestSession::Phase::kIn);
}

TEST(Protocol, ARefusalInTheClearIsAHintAndASealedOneIsBelievedAtOnce) {
  using P = GuestSession::Phase;
  // A stranger on the path answers the guest's every Join with a refusal echoing its nonce,
  // ahead of the host: the guest goes on and is welcomed.
  for (const RejectReason reason :
       {RejectReason::kWrongCode, RejectReason::kFull, RejectReason::kSeatTaken}) {
    Wire wire;
    GuestSession guest({kPlayerCode, Role::kGuest});
    for (int i = 0; i < 100 && guest.phase() == P::kJoining; ++i) {
      wire.now += kStep;
      guest.Tick(wire.now);
      std::deque<Bytes> back;
      for (const Bytes& d : guest.TakeOutgoing()) {
        const Decoded decoded = Decode(d);
        if (const auto* join = std::get_if<Join>(&*decoded.datagram)) {
          back.push_back(EncodeHandshake(Reject{reason, join->nonce}));
        }
        wire.host.Handle(d, Address(1), wire.now);
      }
      for (Bytes& d : wire.Take(Address(1))) back.push_back(std::move(d));
      for (const Bytes& d : back) guest.Receive(d, wire.now);
    }
    EXPECT_EQ(guest.phase(), P::kIn) << static_cast<int>(reason);
  }
  // A real refusal in the clear (a typo) is believed when nothing better came for 5 s.
  Wire wire;
  GuestSession typo({kPlayerCode ^ 1, Role::kGuest});
  Micros refusedAt = -1;
  while (typo.phase() == P::kJoining && wire.now < 20'000'000) {
    wire.Round(typo, Address(1), [&](std::deque<Bytes>& back) {
      if (!back.empty() && refusedAt < 0) refusedAt = wire.now;
    });
  }
  ASSERT_GE(refusedAt, 0);
  EXPECT_EQ(typo.phase(), P::kRejected);
  EXPECT_EQ(typo.rejectReason(), RejectReason::kWrongCode);
  EXPECT_GE(wire.now - refusedAt, 5'000'000);
  EXPECT_LE(wire.now - refusedAt, 5'000'000 + 2 * kStep);
  // Every watcher's place taken: the 33rd watcher's refusal is sealed and believed at once.
  const Key watchKey = CodeKey(kWatchCode, Role::kWatcher, SaltOf(wire));
  for (std::uint8_t n = 1; n <= 32; ++n) JoinWithKey(wire, Elsewhere(n), watchKey, Role::kWatcher);
  ASSERT_EQ(wire.host.status(wire.now).watchers, 32);
  GuestSession late({kWatchCode, Role::kWatcher});
  const Micros asked = wire.now;
  ASSERT_TRUE(wire.RoundsUntil(late, Address(9), [&] { return late.phase() != P::kJoining; }));
  EXPECT_EQ(late.phase(), P::kRejected);
  EXPECT_EQ(late.rejectReason(), RejectReason::kFull);
  EXPECT_LE(wire.now - asked, 5 * kStep);
}

TEST(Protocol, DatagramsTooShortForTheVersionRefusalSpendNoneOfItsRate) {
  Wire wire;
  // Two hundred four-byte datagrams of another version in one second get no answer (it
  // would be larger than they are) and spend nothing: a five-byte one is still answered.
  for (int i = 0; i < 200; ++i) wire.host.Handle(Bytes{'F', 'D', 4, 1}, Address(9), wire.now);
  EXPECT_TRUE(wire.Take(Address(9)).empty());
  wire.host.Handle(Bytes{'F', 'D', 4, 1, 0}, Address(8), wire.now);
  const std::deque<Bytes> answer = wire.Take(Address(8));
  ASSERT_EQ(answer.size(), 1U);
  EXPECT_EQ(answer.front(), (Bytes{'F', 'D', kProtocolVersion, 4, 1}));
  // The rate itself: 50 answers a second.
  int answered = 0;
  for (int i = 0; i < 100; ++i) {
    wire.host.Handle(Bytes{'F', 'D', 4, 1, 0}, Address(7), wire.now);
    answered += static_cast<int>(wire.Take(Address(7)).size());
  }
  EXPECT_EQ(answered, 49) << "one of the second's 50 went to the first";
}

}  // namespace
}  // namespace fd::net
