// The pure coding of online play: join codes, datagrams, the session's cryptography and
// pictures, each against a table of the texts and bytes that must and must not get
// through; and the golden bytes docs/network.md shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "net/join_code.h"
#include "net/packet.h"
#include "net/picture_codec.h"
#include "net/session_crypto.h"

namespace fd::net {
namespace {

// Each code is written, checked for shape and read back; then typed variants are compared with the
// number a known text gives. Eight characters carry the forty bits of the mask, five bits each, so
// the text is 8 + 1 hyphen = 9 long.
TEST(JoinCode, ReadsWhatItWritesAndForgivesHowPeopleTypeIt) {
  // Zero and the mask are the two ends of the range. The random code differs from run to run, so
  // the failure messages print the text that failed.
  for (const std::uint64_t code : {std::uint64_t{0}, std::uint64_t{1}, kJoinCodeMask,
                                   std::uint64_t{0x5A5A5A5A5A}, RandomJoinCode()}) {
    const std::string text = FormatJoinCode(code);
    ASSERT_EQ(text.size(), 9U) << text;
    EXPECT_EQ(text[4], '-');
    EXPECT_EQ(ParseJoinCode(text), code) << text;
  }
  EXPECT_EQ(FormatJoinCode(0), "0000-0000");
  EXPECT_EQ(FormatJoinCode(kJoinCodeMask), "ZZZZ-ZZZZ");
  const std::uint64_t code = *ParseJoinCode("7K3F-Q9XM");
  struct Case {
    const char* text;
    bool same;
  };
  // Letter case does not matter and the hyphen may be left out, but a changed last character must
  // give another number, so a reader that ignored the tail would fail here.
  for (const Case& c :
       {Case{"7k3f-q9xm", true}, Case{"7K3FQ9XM", true}, Case{"7K3F-Q9XN", false}}) {
    EXPECT_EQ(ParseJoinCode(c.text) == code, c.same) << c.text;
  }
  EXPECT_EQ(ParseJoinCode("O1IL-0000"), ParseJoinCode("0111-0000"));
  // These mark where the forgiveness ends: a character too few or too many, a hyphen anywhere but
  // after the fourth character or a second one, a space in its place, and the letter U, which the
  // codes do not use.
  for (const char* bad : {"", "7K3F-Q9X", "7K3F-Q9XMM", "7K3-FQ9XM", "7K3F--Q9XM", "7K3F-Q9U1",
                          "-7K3FQ9XM", "7K3F Q9XM", "7K3F-Q9XM-"}) {
    EXPECT_FALSE(ParseJoinCode(bad).has_value()) << bad;
  }
}

std::vector<std::uint8_t> Bytes(const Handshake& d) {
  return EncodeHandshake(d);
}

// Bytes count up from first, so NonceOf(1) is 1, 2, 3 and so on. Neighbouring bytes differ, which
// makes a shifted or reordered nonce show, and two different starts differ in every byte.
PeerNonce NonceOf(std::uint8_t first) {
  PeerNonce n{};
  for (std::size_t i = 0; i < n.size(); ++i) n[i] = static_cast<std::uint8_t>(first + i);
  return n;
}

// Works by encoding, decoding and encoding again, first for the handshake datagrams and then for
// the plaintext messages that travel inside sealed ones. It also holds each size to its bound.
TEST(Packet, EveryDatagramAndMessageComesBackAsItWent) {
  const Cookie cookie{77, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
  Salt salt{};
  salt.fill(0x5A);
  Tag proof{};
  proof.fill(0xC3);
  const std::vector<std::uint8_t> box(40, 0x99);
  // One of each kind, and two of Reject, because a version refusal is sent without the nonce that
  // the other refusals echo.
  const std::vector<Handshake> handshakes = {
      Hello{NonceOf(1)},
      CookieReply{NonceOf(2), cookie, salt},
      Join{NonceOf(3), cookie, Role::kWatcher, proof},
      Reject{RejectReason::kSeatTaken, NonceOf(4)},
      Reject{RejectReason::kVersion, {}},
      Sealed{0x0102030405060708, box},
      Opening{HostRandom{9, 8, 7}, Sealed{1, box}},
  };
  for (const Handshake& h : handshakes) {
    const std::vector<std::uint8_t> bytes = Bytes(h);
    const Decoded d = Decode(bytes);
    // The type byte on the wire is the alternative's place in the variant plus one, which leaves
    // zero as no type. Reordering the variant would therefore change the wire format. The
    // assertion also guards the dereference of d.datagram below.
    ASSERT_EQ(d.status, Decoded::Status::kOk) << "type " << h.index() + 1;
    EXPECT_EQ(d.datagram->index(), h.index());
    // Encoding the decoded datagram gives the same bytes, so every field came back.
    EXPECT_EQ(Bytes(*d.datagram), bytes) << "type " << h.index() + 1;
  }
  // A hello is padded to a fixed size. With the reply no larger than that, a host answering a
  // hello whose sender address is not yet confirmed never sends out more bytes than came in.
  EXPECT_EQ(Bytes(Hello{NonceOf(1)}).size(), kHelloBytes);
  EXPECT_LE(Bytes(CookieReply{}).size(), kHelloBytes) << "a cookie is no larger than its hello";

  // The last piece of a picture: offset 1100 plus 900 bytes is exactly the total of 2000. Its
  // base, picture 3, is older than picture 7, as a difference requires.
  PictureChunk chunk{7, 3, 2000, 1100, std::vector<std::uint8_t>(900, 0xAB)};
  Input input{5, {{'4', 0, false}, {0, 72, false}, {0, 0, true}}};
  const std::vector<Message> messages = {Welcome{Role::kGuest},
                                         chunk,
                                         ToneEvent{9, 880, 54925},
                                         Ping{123456789, 42000, true, true},
                                         Pong{987654321},
                                         PictureAck{11, 12, 0x5},
                                         input,
                                         InputAck{77},
                                         Over{Outcome::kPlayer2Won},
                                         Refusal{RejectReason::kSeatTaken}};
  for (const Message& m : messages) {
    const std::vector<std::uint8_t> bytes = EncodeMessage(m);
    // The type byte is counted both in the encoded message and in kSealedOverhead, hence the minus
    // one.
    EXPECT_LE(bytes.size() + kSealedOverhead - 1, kMaxDatagram);
    const std::optional<Message> back = DecodeMessage(bytes);
    ASSERT_TRUE(back.has_value()) << "type " << m.index() + 1;
    EXPECT_EQ(back->index(), m.index());
    EXPECT_EQ(EncodeMessage(*back), bytes) << "type " << m.index() + 1;
  }
  // The largest picture piece, sealed, still fits.
  PictureChunk largest{9, 0, static_cast<std::uint32_t>(kMaxPictureBytes), 0,
                       std::vector<std::uint8_t>(kChunkBytes, 1)};
  EXPECT_LE(EncodeMessage(largest).size() + kSealedOverhead - 1, kMaxDatagram);
}

// Takes its bytes by value, so the caller's good datagram stays intact for the next case. The
// offset is not checked and must lie inside the bytes.
std::vector<std::uint8_t> Edited(std::vector<std::uint8_t> b, std::size_t at, std::uint8_t v) {
  b[at] = v;
  return b;
}
// Drops the last n bytes; n must not be more than the size.
std::vector<std::uint8_t> Cut(const std::vector<std::uint8_t>& b, std::size_t n) {
  return {b.begin(), b.end() - static_cast<std::ptrdiff_t>(n)};
}
// Adds a single zero, the least conspicuous surplus, so a decoder has to check the exact length
// and not just that enough bytes are there.
std::vector<std::uint8_t> Grown(std::vector<std::uint8_t> b) {
  b.push_back(0);
  return b;
}

// Starts from datagrams that are well formed and spoils one thing in each, so the status shows
// which check refused it. The checks have an order: the magic first, then the version, then the
// type and the body.
TEST(Packet, RefusesMalformedDatagramsWhole) {
  const std::vector<std::uint8_t> hello = Bytes(Hello{NonceOf(1)});
  const std::vector<std::uint8_t> join = Bytes(Join{NonceOf(3), {}, Role::kGuest, {}});
  const std::vector<std::uint8_t> reject = Bytes(Reject{RejectReason::kFull, NonceOf(4)});
  // A sealed datagram exactly as large as allowed is taken; one byte more is not.
  const std::vector<std::uint8_t> largest =
      Bytes(Sealed{1, std::vector<std::uint8_t>(kMaxDatagram - kPrefixBytes - kCounterBytes, 7)});
  // Fixes the upper bound from the accepted side, so that the case with one byte more can only be
  // refused for its size.
  ASSERT_EQ(largest.size(), kMaxDatagram);
  ASSERT_EQ(Decode(largest).status, Decoded::Status::kOk);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    Decoded::Status status;
  };
  // Three bytes are foreign even with the right magic, since the prefix takes four: two of magic,
  // the version and the type. In a join the role follows the 4 prefix bytes, a 16-byte nonce and a
  // 20-byte cookie, so it stands at offset 40. A box of just kTagBytes is refused because it
  // leaves no byte for a message.
  const std::vector<Case> cases = {
      {"empty", {}, Decoded::Status::kForeign},
      {"three bytes", {'F', 'D', 2}, Decoded::Status::kForeign},
      {"another magic", Edited(hello, 0, 'X'), Decoded::Status::kForeign},
      {"another version", Edited(hello, 2, 4), Decoded::Status::kOtherVersion},
      {"the second version", Edited(hello, 2, 2), Decoded::Status::kOtherVersion},
      {"the first version", Edited(hello, 2, 1), Decoded::Status::kOtherVersion},
      {"unknown type", Edited(hello, 3, 99), Decoded::Status::kMalformed},
      {"type zero", Edited(hello, 3, 0), Decoded::Status::kMalformed},
      {"short hello", Cut(hello, 1), Decoded::Status::kMalformed},
      {"long hello", Grown(hello), Decoded::Status::kMalformed},
      {"hello hiding bytes in its padding", Edited(hello, kHelloBytes - 1, 1),
       Decoded::Status::kMalformed},
      {"short cookie", Cut(Bytes(CookieReply{}), 1), Decoded::Status::kMalformed},
      {"join of no role", Edited(join, 4 + 16 + 20, 9), Decoded::Status::kMalformed},
      {"short join", Cut(join, 1), Decoded::Status::kMalformed},
      {"reject of no reason", Edited(reject, 4, 0), Decoded::Status::kMalformed},
      {"reject without its nonce", Cut(reject, kNonceBytes), Decoded::Status::kMalformed},
      {"version refusal with a body", Grown(Bytes(Reject{RejectReason::kVersion, {}})),
       Decoded::Status::kMalformed},
      {"sealed with no room for a tag", Bytes(Sealed{1, std::vector<std::uint8_t>(kTagBytes, 0)}),
       Decoded::Status::kMalformed},
      {"opening with no room for a tag",
       Bytes(Opening{{}, Sealed{1, std::vector<std::uint8_t>(kTagBytes, 0)}}),
       Decoded::Status::kMalformed},
      {"datagram past the largest", Grown(largest), Decoded::Status::kMalformed},
  };
  // A refused datagram must carry no partial result, whatever the status, so callers can test
  // either one.
  for (const Case& c : cases) {
    const Decoded d = Decode(c.bytes);
    EXPECT_EQ(d.status, c.status) << c.what;
    EXPECT_FALSE(d.datagram.has_value()) << c.what;
  }
}

// Each case spoils an encoded message at a known offset. Numbers are little-endian, so the byte at
// the lowest offset of a field is its smallest part.
TEST(Packet, RefusesMalformedMessagesWhole) {
  // The number is at offset 1, the base at 5, the total at 9 and the offset at 13. Writing 0x10 at
  // 9 turns the total 2000, 0x07D0, into 0x0710 or 1808, which the piece's end at 2000 overruns.
  // For the picture numbered 0 the base is cleared first, so that it is not also newer. A base of
  // 7 equals the picture's own number, and that is refused too.
  const std::vector<std::uint8_t> chunk =
      EncodeMessage(PictureChunk{7, 3, 2000, 1100, std::vector<std::uint8_t>(900, 1)});
  // The first key's number is at offset 1, the count at 5, and each key takes three bytes from 6
  // on, its flag last. Keys are numbered onwards from the first, so a first number of 0xFFFFFFFF
  // with two keys would wrap to 0, which is not a valid number.
  const std::vector<std::uint8_t> input =
      EncodeMessage(Input{5, {{'4', 0, false}, {'6', 0, false}}});
  const std::vector<std::uint8_t> over = EncodeMessage(Over{});
  // Offsets are into the plaintext: the type byte, then the body.
  const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
      {"nothing", {}},
      {"unknown type", Edited(over, 0, 99)},
      {"type zero", Edited(over, 0, 0)},
      {"over with more body", Grown(over)},
      {"over of no outcome", Edited(over, 1, 3)},
      {"welcome of no role", Edited(EncodeMessage(Welcome{}), 1, 9)},
      {"chunk shorter than it says", Cut(chunk, 1)},
      {"chunk longer than it says", Grown(chunk)},
      {"chunk past its picture", Edited(chunk, 9, 0x10)},
      {"chunk at an odd offset", Edited(chunk, 13, 0x4D)},
      {"picture bigger than allowed", Edited(chunk, 11, 0x10)},
      {"picture numbered 0", Edited(Edited(chunk, 5, 0), 1, 0)},
      {"difference against a newer picture", Edited(chunk, 5, 7)},
      {"input counting more keys than it holds", Edited(input, 5, 3)},
      {"input counting fewer keys", Edited(input, 5, 1)},
      {"input of no keys", Edited(Cut(input, 6), 5, 0)},
      {"input with a bad flag", Edited(input, 8, 2)},
      {"input numbered from 0", Edited(input, 1, 0)},
      {"input numbers that wrap",
       Edited(Edited(Edited(Edited(input, 1, 0xFF), 2, 0xFF), 3, 0xFF), 4, 0xFF)},
      {"ping with unknown flags", Edited(EncodeMessage(Ping{1, 2, false, false}), 13, 4)},
      {"tone above its range", Edited(EncodeMessage(ToneEvent{1, 440, 5}), 8, 0x7F)},
      {"a sealed refusal of a wrong code",
       Edited(EncodeMessage(Refusal{RejectReason::kFull}), 1, 2)},
      {"a sealed refusal of another version",
       Edited(EncodeMessage(Refusal{RejectReason::kFull}), 1, 1)},
      {"refusal with more body", Grown(EncodeMessage(Refusal{RejectReason::kFull}))},
  };
  // A refused message gives no value at all, never a partly filled one. Unlike Decode,
  // DecodeMessage reports no reason.
  for (const auto& [what, bytes] : cases) {
    EXPECT_FALSE(DecodeMessage(bytes).has_value()) << what;
  }
}

// Runs a sealed datagram through the receiving path, then spoils every byte in turn and finally
// the key.
TEST(SessionCrypto, SealedDatagramsOpenOnlyWhole) {
  Key key{};
  key.fill(0x42);
  const std::vector<std::uint8_t> sealed = Seal(key, 5, InputAck{9});
  // Follows a receiver's steps: decode the datagram, make sure it is a sealed one, then open it
  // with the key. Failure at any step gives the same empty result, so the loop below need not know
  // which layer refused.
  auto open = [&](const std::vector<std::uint8_t>& bytes, const Key& with) {
    const Decoded d = Decode(bytes);
    if (!d.datagram) return std::optional<Message>{};
    const auto* s = std::get_if<Sealed>(&*d.datagram);
    return s == nullptr ? std::optional<Message>{} : Open(with, *s);
  };
  const std::optional<Message> back = open(sealed, key);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(std::get<InputAck>(*back).seq, 9U);
  // Nothing of the message is readable: its bytes are not in the datagram.
  const std::vector<std::uint8_t> plain = EncodeMessage(InputAck{9});
  // std::search returns the end when it finds nothing, so equality means the plaintext does not
  // occur anywhere in the datagram.
  EXPECT_EQ(std::search(sealed.begin(), sealed.end(), plain.begin(), plain.end()), sealed.end());
  for (std::size_t at = 0; at < sealed.size(); ++at) {
    // The lowest and the highest bit of each byte. A flip in the prefix can fail in Decode or turn
    // the datagram into another type; flips in the counter, the text or the tag have to be caught
    // when opening.
    for (const int flip : {0x01, 0x80}) {
      std::vector<std::uint8_t> bad = sealed;
      bad[at] = static_cast<std::uint8_t>(bad[at] ^ flip);
      EXPECT_FALSE(open(bad, key).has_value()) << "byte " << at << " flipped by " << flip;
    }
  }
  Key other = key;
  // The last byte of the key, so a cipher fed with only part of it would be noticed.
  other[31] ^= 1;
  EXPECT_FALSE(open(sealed, other).has_value()) << "another key";
}

// The window reaches 63 counters below the highest one taken. After 100, counter 37 is still fresh
// but 36 is too old; after 1000, the same holds for 937 and 936. Zero is never fresh, so senders
// must count from 1.
TEST(SessionCrypto, ReplayWindowTakesEachCounterOnce) {
  ReplayWindow w;
  struct Step {
    std::uint64_t counter;
    bool fresh;
  };
  // The order matters, since each answer depends on the counters taken before it. The last step
  // jumps to the largest counter, where careless arithmetic on the distance would overflow.
  const std::vector<Step> steps = {
      {0, false},  {1, true},    {1, false},    {3, true},   {2, true},          {2, false},
      {100, true}, {37, true},   {36, false},   {99, true},  {100, false},       {1000, true},
      {937, true}, {936, false}, {1000, false}, {999, true}, {UINT64_MAX, true},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(w.Fresh(s.counter), s.fresh) << s.counter;
    // Fresh only asks and Take records. Asking twice here also shows that the first question did
    // not use the counter up, so a receiver can ask before opening a datagram and take the counter
    // once it has opened.
    if (w.Fresh(s.counter)) w.Take(s.counter);
  }
}

// Checks both by changing one input at a time. The cookie binds address, time and nonce under the
// host's secret; the proof binds the join's contents to the code, the role and the salt.
TEST(SessionCrypto, CookiesAndProofsHoldOnlyForWhatTheyCover) {
  Key secret{};
  secret.fill(9);
  // One byte for the address family, sixteen for the address with IPv4 padded by zeros, and two
  // for the port, high byte first: 0xC350 is 50000.
  const std::vector<std::uint8_t> address = {4, 127, 0, 0, 1, 0, 0, 0,    0,   0,
                                             0, 0,   0, 0, 0, 0, 0, 0xC3, 0x50};
  const Cookie cookie = MakeCookie(secret, address, 7, NonceOf(1));
  EXPECT_TRUE(CookieHolds(secret, address, cookie, NonceOf(1)));
  std::vector<std::uint8_t> otherPort = address;
  // Changes only the port, from 50000 to 50001, so a cookie is tied to the port as well as to the
  // address.
  otherPort[18] ^= 1;
  Cookie otherTime = cookie;
  // Only the time changes and the tag stays, so a sender cannot make an old cookie look newer.
  // CookieHolds is not given the present time, so it does not judge a cookie's age.
  otherTime.time = 8;
  Key otherSecret = secret;
  otherSecret[0] ^= 1;
  EXPECT_FALSE(CookieHolds(secret, otherPort, cookie, NonceOf(1))) << "another address";
  EXPECT_FALSE(CookieHolds(secret, address, otherTime, NonceOf(1))) << "another time";
  EXPECT_FALSE(CookieHolds(secret, address, cookie, NonceOf(2))) << "another nonce";
  EXPECT_FALSE(CookieHolds(otherSecret, address, cookie, NonceOf(1))) << "another host";

  Salt salt{};
  salt.fill(3);
  const std::uint64_t code = 0x1234567890;
  const Key player = CodeKey(code, Role::kGuest, salt);
  // Here code ^ 1 and code + 1 are both 0x1234567891, because the code ends in a zero bit. The
  // first two cases below therefore try the same wrong number under each role.
  const Key watch = CodeKey(code ^ 1, Role::kWatcher, salt);
  Join join{NonceOf(1), cookie, Role::kGuest, {}};
  // The proof is computed while its own field is still zero and checked once it is filled in, so
  // it must not cover itself.
  join.proof = JoinProof(ProofKey(player, join.nonce, join.cookie), join);
  EXPECT_TRUE(JoinProofHolds(ProofKey(player, join.nonce, join.cookie), join));
  struct Case {
    const char* what;
    Key codeKey;
    Join join;
  };
  Join asWatcher = join;
  // The key still belongs to a guest and only the field in the join changes, so this fails only if
  // the proof covers the role.
  asWatcher.role = Role::kWatcher;
  Join laterCookie = join;
  laterCookie.cookie.time = 8;
  const std::vector<Case> cases = {
      {"a wrong code", CodeKey(code + 1, Role::kGuest, salt), join},
      {"the watch code's key", watch, join},
      {"the same code for the other role", CodeKey(code, Role::kWatcher, salt), join},
      {"another salt", CodeKey(code, Role::kGuest, Salt{}), join},
      {"the role changed", player, asWatcher},
      {"the cookie changed", player, laterCookie},
  };
  for (const Case& c : cases) {
    // The proof key is derived anew from each case's own nonce and cookie, as a host would do from
    // the join it received. A changed cookie therefore alters the key itself.
    EXPECT_FALSE(JoinProofHolds(ProofKey(c.codeKey, c.join.nonce, c.join.cookie), c.join))
        << c.what;
  }
}

// An Opening carries the host's random in the clear next to the sealed part, and the session keys
// come from that random with the code's key, the nonce and the cookie.
TEST(SessionCrypto, AnOpeningOpensOnlyWithTheKeysOfItsOwnRandom) {
  Salt salt{};
  salt.fill(4);
  const Key code = CodeKey(0x1234567890, Role::kGuest, salt);
  const Cookie cookie{3, {7}};
  HostRandom random{};
  random.fill(0x61);
  const SessionKeys keys = DeriveSessionKeys(code, NonceOf(1), cookie, random);
  // Sealed with the key for the direction from host to peer; the peer uses the other key for what
  // it sends.
  const std::vector<std::uint8_t> bytes = SealOpening(keys.toPeer, random, 1, Welcome{});
  const Decoded d = Decode(bytes);
  ASSERT_TRUE(d.datagram.has_value());
  const Opening opening = std::get<Opening>(*d.datagram);
  ASSERT_TRUE(OpenOpening(keys.toPeer, opening).has_value());
  // Another random gives other keys in both directions, and none of them is the proof's.
  HostRandom other = random;
  other[15] ^= 1;
  const SessionKeys otherKeys = DeriveSessionKeys(code, NonceOf(1), cookie, other);
  EXPECT_NE(otherKeys.toPeer, keys.toPeer);
  EXPECT_NE(otherKeys.toHost, keys.toHost);
  EXPECT_NE(ProofKey(code, NonceOf(1), cookie), keys.toHost);
  EXPECT_FALSE(OpenOpening(otherKeys.toPeer, opening).has_value()) << "the keys of another random";
  Opening moved = opening;
  // The right key with a changed random must still fail, so the random is authenticated and not
  // merely used for deriving keys.
  moved.random = other;
  EXPECT_FALSE(OpenOpening(keys.toPeer, moved).has_value()) << "the random is covered by the tag";
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::vector<std::uint8_t> bad = bytes;
    bad[at] ^= 0x08;
    const Decoded b = Decode(bad);
    const auto* o = b.datagram ? std::get_if<Opening>(&*b.datagram) : nullptr;
    // A flip in the prefix may leave something that is no Opening at all, which is as good as a
    // refusal. What still decodes as one must fail its tag.
    EXPECT_TRUE(o == nullptr || !OpenOpening(keys.toPeer, *o).has_value()) << "byte " << at;
  }
  // A sealed datagram of the session does not pass for an Opening, nor the other way round.
  const Decoded sealed = Decode(Seal(keys.toPeer, 1, Welcome{}));
  // Key, counter and message are the same on both sides, so only the kind of datagram can tell the
  // two apart.
  EXPECT_FALSE(Open(keys.toPeer, Sealed{1, opening.sealed.box}).has_value());
  EXPECT_FALSE(
      OpenOpening(keys.toPeer, Opening{random, std::get<Sealed>(*sealed.datagram)}).has_value());
}

// The golden handshake and datagrams: fixed secrets, nonces and counters, so every byte is
// known. docs/network.md shows the same bytes; this reads them from there.
std::map<std::string, std::vector<std::uint8_t>> Golden() {
  std::map<std::string, std::vector<std::uint8_t>> out;
  Key secret{};
  // Each input counts up from a start of its own: the secret from 0xA0, the salt from 0x10, the
  // nonce from 0, the randoms from 0x20 and 0x30. In a hex dump the leading digit then shows which
  // field a byte came from.
  for (std::size_t i = 0; i < secret.size(); ++i) secret[i] = static_cast<std::uint8_t>(0xA0 + i);
  Salt salt{};
  for (std::size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<std::uint8_t>(0x10 + i);
  const PeerNonce nonce = NonceOf(0);
  // 127.0.0.1 port 50000 over UDP/IPv4.
  const std::vector<std::uint8_t> address = {4, 127, 0, 0, 1, 0, 0, 0,    0,   0,
                                             0, 0,   0, 0, 0, 0, 0, 0xC3, 0x50};
  const Cookie cookie = MakeCookie(secret, address, 7, nonce);
  const Key player = CodeKey(*ParseJoinCode("7K3F-Q9XM"), Role::kGuest, salt);
  // The host's randoms: one for the session it opens, one for a refusal it seals.
  HostRandom random{};
  HostRandom refusalRandom{};
  for (std::size_t i = 0; i < random.size(); ++i) {
    random[i] = static_cast<std::uint8_t>(0x20 + i);
    refusalRandom[i] = static_cast<std::uint8_t>(0x30 + i);
  }
  const Key proof = ProofKey(player, nonce, cookie);
  const SessionKeys keys = DeriveSessionKeys(player, nonce, cookie, random);
  Join join{nonce, cookie, Role::kGuest, {}};
  join.proof = JoinProof(proof, join);
  out["hello"] = Bytes(Hello{nonce});
  out["cookie"] = Bytes(CookieReply{nonce, cookie, salt});
  out["join"] = Bytes(join);
  out["reject"] = Bytes(Reject{RejectReason::kWrongCode, nonce});
  out["reject-version"] = Bytes(Reject{RejectReason::kVersion, {}});
  out["player-key"] = std::vector<std::uint8_t>(player.begin(), player.end());
  out["proof-key"] = std::vector<std::uint8_t>(proof.begin(), proof.end());
  out["to-host-key"] = std::vector<std::uint8_t>(keys.toHost.begin(), keys.toHost.end());
  out["to-peer-key"] = std::vector<std::uint8_t>(keys.toPeer.begin(), keys.toPeer.end());
  out["welcome"] = SealOpening(keys.toPeer, random, 1, Welcome{Role::kGuest});
  // Counter 1 is used again, which is allowed only because another random gives another key. A
  // counter must not repeat under the same key.
  out["seat-refusal"] = SealOpening(DeriveSessionKeys(player, nonce, cookie, refusalRandom).toPeer,
                                    refusalRandom, 1, Refusal{RejectReason::kSeatTaken});
  out["picture-piece"] = Seal(keys.toPeer, 2, PictureChunk{1, 0, 4, 0, {0xDE, 0xAD, 0xBE, 0xEF}});
  out["tone"] = Seal(keys.toPeer, 3, ToneEvent{1, 440, 100000});
  out["ping"] = Seal(keys.toPeer, 4, Ping{1000000, 42000, false, true});
  out["input-ack"] = Seal(keys.toPeer, 5, InputAck{2});
  out["over"] = Seal(keys.toPeer, 6, Over{Outcome::kPlayer2Won});
  // The other direction has its own key and so starts again from counter 1.
  out["pong"] = Seal(keys.toHost, 1, Pong{1000000});
  out["picture-ack"] = Seal(keys.toHost, 2, PictureAck{1, 0, 0});
  out["input"] = Seal(keys.toHost, 3, Input{1, {{'4', 0, false}, {'6', 0, false}}});
  return out;
}

// Two lowercase digits a byte, the high half first, so 0xC3 becomes "c3". The comparison is of
// plain text, so the document has to use lowercase too.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  for (const std::uint8_t b : bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += kDigits[b >> 4U];
    out += kDigits[b & 15U];
  }
  return out;
}

TEST(SessionCrypto, GoldenHandshakeAndDatagramsMatchTheDocument) {
  // The document's lines read "    name: hex", the hex split into groups by spaces.
  std::ifstream doc(std::string(FD_SOURCE_DIR) + "/docs/network.md");
  ASSERT_TRUE(doc) << "docs/network.md";
  std::map<std::string, std::string> written;
  for (std::string line; std::getline(doc, line);) {
    const std::size_t colon = line.find(": ");
    // rfind from position 0 tests only for the four leading spaces. Since those are there, the
    // colon is at least at 4, and the subtraction below cannot wrap.
    if (line.rfind("    ", 0) != 0 || colon == std::string::npos) continue;
    std::string hex;
    for (const char c : line.substr(colon + 2)) {
      if (c != ' ') hex += c;
    }
    // For "    hello: 46 44" the colon is at 9, so the name is the 5 characters from 4 on and the
    // hex is "4644".
    written[line.substr(4, colon - 4)] = hex;
  }
  for (const auto& [name, bytes] : Golden()) {
    // Looking up a name the document lacks gives an empty string, so a missing line fails as a
    // mismatch. Other indented lines that happen to contain a colon do no harm.
    EXPECT_EQ(written[name], Hex(bytes)) << name;
  }
}

// A picture with something on it: stripes, a cursor, a background colour.
struct TestPicture {
  // Owns the bytes that picture points into, so the object must outlive every use of picture.
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kScreenWidth * kScreenHeight);
  Picture picture;
  explicit TestPicture(int seed) {
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      // Row plus a stripe seven pixels wide, kept within 0 to 15. Pixel 641 is row 1 with
      // remainder 4, which gives 5 for seed 1 and 9 for seed 2, so the two test pictures really
      // differ.
      pixels[i] =
          static_cast<std::uint8_t>((i / 640 + i % 7 * static_cast<std::size_t>(seed)) % 16);
    }
    picture.pixels = pixels.data();
    // Seeds 1 and 2 also differ in screen kind, background and cursor row, so the fields beside
    // the pixels are tried as well.
    picture.screen = seed % 2 == 0 ? ScreenKind::kGraphics : ScreenKind::kText;
    picture.background = static_cast<std::uint8_t>(seed % 16);
    picture.cursorShown = true;
    picture.cursorRow = 3 + seed % 20;
    picture.cursorColumn = 80;
  }
};

// Sends picture b once on its own and once as a difference against a, then compares the packed
// bytes, the pixels and the remaining fields.
TEST(PictureCodec, WholeAndDifferenceComeBackExactly) {
  const TestPicture a(1);
  const TestPicture b(2);
  const PackedPicture pa = PackPicture(a.picture);
  const PackedPicture pb = PackPicture(b.picture);
  ASSERT_EQ(pa.size(), kPackedPictureBytes);
  // The same base goes to both CompressPicture and ExpandPicture; a difference can only be undone
  // against the picture it was made from. The cast gives the list one element type.
  for (const PackedPicture* base : {static_cast<const PackedPicture*>(nullptr), &pa}) {
    const std::vector<std::uint8_t> compressed = CompressPicture(pb, base);
    ASSERT_FALSE(compressed.empty());
    EXPECT_LE(compressed.size(), kMaxPictureBytes);
    const std::optional<PackedPicture> back = ExpandPicture(compressed, base);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, pb);
    std::vector<std::uint8_t> pixels(kScreenWidth * kScreenHeight);
    UnpackPixels(*back, pixels);
    EXPECT_EQ(pixels, b.pixels);
    const Picture p = UnpackPicture(*back, pixels.data(), 5);
    EXPECT_EQ(p.screen, b.picture.screen);
    EXPECT_EQ(p.background, b.picture.background);
    EXPECT_EQ(p.cursorShown, b.picture.cursorShown);
    EXPECT_EQ(p.cursorRow, b.picture.cursorRow);
    EXPECT_EQ(p.cursorColumn, b.picture.cursorColumn);
  }
  // A picture against itself is all zeros: a few dozen bytes.
  EXPECT_LT(CompressPicture(pa, &pa).size(), 200U);
}

// Spoils the compressed stream in some cases and the packed picture before compression in others,
// so both the unpacking and the checks on its result are tried.
TEST(PictureCodec, RefusesWhatIsNotAPicture) {
  const TestPicture a(1);
  const PackedPicture pa = PackPicture(a.picture);
  const std::vector<std::uint8_t> good = CompressPicture(pa, nullptr);
  PackedPicture badMeta = pa;
  badMeta[3] = 26;  // a cursor below the last row
  std::vector<std::uint8_t> flipped = good;
  // Damage in the middle, which may still inflate to something; zlib's checksum over the result is
  // there to catch that.
  flipped[flipped.size() / 2] ^= 0x55;
  std::vector<std::uint8_t> trailing = good;
  trailing.push_back(0);
  PackedPicture shorter(pa.begin(), pa.end() - 1);
  PackedPicture longer = pa;
  longer.push_back(0);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"nothing", {}},
      {"not zlib", std::vector<std::uint8_t>(100, 0x42)},
      {"cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 5)},
      {"a flipped byte", flipped},
      {"bytes after the end", trailing},
      {"one byte too few inside", CompressPicture(shorter, nullptr)},
      {"one byte too many inside", CompressPicture(longer, nullptr)},
      {"a cursor off the screen", CompressPicture(badMeta, nullptr)},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(ExpandPicture(c.bytes, nullptr).has_value()) << c.what;
  }
  // The control: the untouched stream does expand, so the refusals above come from the changes
  // made to it.
  EXPECT_TRUE(ExpandPicture(good, nullptr).has_value());
}

}  // namespace
}  // namespace fd::net
