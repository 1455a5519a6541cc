// The datagrams of an online match and their coding. Every datagram opens with the same
// four bytes in every protocol version ('F', 'D', version, type), so two programs of
// different versions can still tell each other so. Four types travel in the clear and only
// while a peer joins (Hello, Cookie, Join, Reject: random nonces, a cookie, a proof of the
// code, never the code itself); the host's answer to a proven Join is an Opening, which
// carries the host's fresh random for the session's keys beside a sealed Welcome or
// refusal; everything else is one Sealed type whose body is an encrypted, authenticated
// message (see session_crypto.h). Numbers are little-endian, and
// each type has a fixed size: decoding trusts nothing and refuses a datagram whose size does
// not match its type and counts exactly. docs/network.md has the layout.
//
// This file, session_crypto and guest_session use no sockets, threads or clocks of their
// own, so the same code can run in a browser.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace fd::net {

inline constexpr std::uint8_t kProtocolVersion = 3;
inline constexpr std::size_t kPrefixBytes = 4;   // magic, version, type
inline constexpr std::size_t kNonceBytes = 16;   // a joining peer's random nonce
inline constexpr std::size_t kSaltBytes = 16;    // the host's per-session salt
inline constexpr std::size_t kRandomBytes = 16;  // the host's fresh random for one session
inline constexpr std::size_t kMacBytes = 16;     // a cookie's MAC
inline constexpr std::size_t kTagBytes = 16;     // an AEAD tag
inline constexpr std::size_t kHelloBytes = 96;   // a Hello is padded to this size
inline constexpr std::size_t kCounterBytes = 8;  // a sealed datagram's counter
inline constexpr std::size_t kSealedOverhead = kPrefixBytes + kCounterBytes + 1 + kTagBytes;
inline constexpr std::size_t kChunkBytes = 1100;   // picture bytes per datagram, at most
inline constexpr std::size_t kMaxChunks = 64;      // chunks one picture may take
inline constexpr std::size_t kMaxInputs = 64;      // keys one input datagram may repeat
inline constexpr std::size_t kMaxDatagram = 1400;  // bytes, the largest we send or take
inline constexpr std::size_t kMaxPictureBytes = kChunkBytes * kMaxChunks;  // compressed

enum class Role : std::uint8_t { kGuest = 1, kWatcher = 2 };

// Why the host says no. The first two travel in the clear (the host holds no key the peer
// shares), so a peer takes them as hints only; the last two are sealed in an Opening.
enum class RejectReason : std::uint8_t {
  kVersion = 1,    // the host speaks another protocol version
  kWrongCode = 2,  // the proof did not open with the key of the code for that role
  kFull = 3,       // every watcher's place is taken
  kSeatTaken = 4,  // another guest, still heard from, holds player 2's seat
};

// The clear handshake types, the host's answer to a proven Join, and the one type that
// carries everything else.
enum class WireType : std::uint8_t {
  kHello = 1,
  kCookie = 2,
  kJoin = 3,
  kReject = 4,
  kSealed = 5,
  kOpening = 6,
};

using PeerNonce = std::array<std::uint8_t, kNonceBytes>;
using Salt = std::array<std::uint8_t, kSaltBytes>;
using Tag = std::array<std::uint8_t, kTagBytes>;
using HostRandom = std::array<std::uint8_t, kRandomBytes>;

// The host's stamp on an address: a time (seconds on the host's clock) and a keyed MAC
// over the address, that time and the peer's nonce.
struct Cookie {
  std::uint32_t time = 0;
  std::array<std::uint8_t, kMacBytes> mac{};
  friend bool operator==(const Cookie&, const Cookie&) = default;
};

// Peer -> host, in the clear: I would like to join. Padded so the Cookie is no larger.
struct Hello {
  PeerNonce nonce{};
};
// Host -> peer, in the clear: echo this cookie, and derive your key with this salt.
struct CookieReply {
  PeerNonce nonce{};  // the Hello's, so a stranger cannot forge one
  Cookie cookie;
  Salt salt{};
};
// Peer -> host, in the clear: my cookie, the seat I want, and a proof that I hold its code:
// an AEAD tag over this datagram's other bytes under the session key made from the code.
struct Join {
  PeerNonce nonce{};
  Cookie cookie;
  Role role = Role::kGuest;
  Tag proof{};
};
// Host -> peer, in the clear: not you. Carries the nonce of the request it answers, except
// the version refusal, whose layout every version shares.
struct Reject {
  RejectReason reason = RejectReason::kWrongCode;
  PeerNonce nonce{};
};
// Either way, after the handshake: a counter and an encrypted message with its tag.
struct Sealed {
  std::uint64_t counter = 0;
  std::span<const std::uint8_t> box;  // ciphertext then tag, at least kTagBytes + 1
};
// Host -> peer, the answer to a proven Join: the host's fresh random, from which (with the
// code's key, the nonce and the cookie) both sides derive the session's keys, then a Welcome
// or a Refusal sealed under the to-peer one of those keys.
struct Opening {
  HostRandom random{};
  Sealed sealed;
};

using Handshake = std::variant<Hello, CookieReply, Join, Reject, Sealed, Opening>;

struct Decoded {
  enum class Status : std::uint8_t {
    kOk,
    kForeign,       // not ours at all
    kOtherVersion,  // ours, of another protocol version (in `version`)
    kMalformed,     // ours and our version, but not a valid datagram
  };
  Status status = Status::kForeign;
  std::uint8_t version = 0;
  std::uint8_t type = 0;
  std::optional<Handshake> datagram;  // a Sealed's box points into the decoded bytes
};

[[nodiscard]] std::vector<std::uint8_t> EncodeHandshake(const Handshake& datagram);
[[nodiscard]] Decoded Decode(std::span<const std::uint8_t> bytes);

// The bytes of a Join that its proof covers: all but the proof itself.
[[nodiscard]] std::vector<std::uint8_t> JoinProofData(const Join& join);

// The messages inside sealed datagrams.

// Host -> peer: you are in, in this role.
struct Welcome {
  Role role = Role::kGuest;
};
// Host -> peer: one piece of a compressed picture. `base` is the picture it is a
// difference against, 0 for a whole picture.
struct PictureChunk {
  std::uint32_t seq = 0;
  std::uint32_t base = 0;
  std::uint32_t total = 0;   // compressed bytes of the whole picture
  std::uint32_t offset = 0;  // where this piece starts, a multiple of kChunkBytes
  std::vector<std::uint8_t> data;
};
// Host -> peer: a tone started (hz > 0) or stopped (hz 0).
struct ToneEvent {
  std::uint32_t seq = 0;
  std::int32_t hz = 0;
  std::uint32_t durationMicros = 0;
};
// Host -> peer, four times a second: I am here; and what the match is doing.
struct Ping {
  std::uint64_t sentAt = 0;           // host's clock, microseconds, echoed back
  std::uint32_t roundTripMicros = 0;  // the host's smoothed round trip to the guest
  bool guestAway = false;             // the guest is silent and the match is held
  bool guestJoined = false;
};
// Peer -> host: the echo of a ping.
struct Pong {
  std::uint64_t echo = 0;
};
// Peer -> host: the newest whole picture it has, and the pieces it holds of a later one.
struct PictureAck {
  std::uint32_t seq = 0;
  std::uint32_t partialSeq = 0;   // 0 when nothing is half there
  std::uint64_t partialMask = 0;  // bit i: chunk i of partialSeq arrived
};
// One key press in an input datagram.
struct WireKey {
  std::uint8_t code = 0;
  std::uint8_t scan = 0;
  bool isBreak = false;
  friend bool operator==(const WireKey&, const WireKey&) = default;
};
// Guest -> host: every key not yet acknowledged, numbered from firstSeq.
struct Input {
  std::uint32_t firstSeq = 0;
  std::vector<WireKey> keys;  // at most kMaxInputs
};
// Host -> guest: every key up to seq has arrived.
struct InputAck {
  std::uint32_t seq = 0;
};
// How a host's run ended, for its peers.
enum class Outcome : std::uint8_t {
  kClosed = 0,  // the host stopped before the match was decided
  kPlayer1Won = 1,
  kPlayer2Won = 2,
};
// Host -> peer: the run is over; the last picture has been sent.
struct Over {
  Outcome outcome = Outcome::kClosed;
};
// Host -> peer, only inside an Opening: the code held, but there is no place for you
// (kFull or kSeatTaken).
struct Refusal {
  RejectReason reason = RejectReason::kFull;
};

using Message = std::variant<Welcome, PictureChunk, ToneEvent, Ping, Pong, PictureAck, Input,
                             InputAck, Over, Refusal>;

// A message's plaintext inside a sealed datagram: its type (1 + its index above), its body.
[[nodiscard]] std::vector<std::uint8_t> EncodeMessage(const Message& message);
[[nodiscard]] std::optional<Message> DecodeMessage(std::span<const std::uint8_t> bytes);

}  // namespace fd::net
