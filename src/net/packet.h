// The datagrams of an online match and their coding, one datagram per message. Every
// datagram opens with the same four bytes in every protocol version ('F', 'D', version,
// type), so two programs of different versions can still tell each other so; the rest is
// little-endian, with fixed sizes for each type. Decoding trusts nothing: a datagram whose
// size does not match its type and counts exactly is refused whole. docs/network.md has the
// layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace fd::net {

inline constexpr std::uint8_t kProtocolVersion = 1;
inline constexpr std::size_t kHeaderBytes = 12;    // magic, version, type, token
inline constexpr std::size_t kChunkBytes = 1100;   // picture bytes per datagram, at most
inline constexpr std::size_t kMaxChunks = 64;      // chunks one picture may take
inline constexpr std::size_t kMaxInputs = 64;      // keys one input datagram may repeat
inline constexpr std::size_t kMaxDatagram = 1400;  // bytes, the largest we send
inline constexpr std::size_t kMaxPictureBytes = kChunkBytes * kMaxChunks;  // compressed

enum class Role : std::uint8_t { kGuest = 1, kWatcher = 2 };

enum class RejectReason : std::uint8_t { kVersion = 1, kWrongCode = 2, kFull = 3 };

// Peer -> host: let me in.
struct Hello {
  Role role = Role::kGuest;
  std::uint64_t code = 0;  // the join code's 40 bits
};
// Host -> peer: you are in; the header's token is the session's from now on.
struct Welcome {
  Role role = Role::kGuest;
};
// Host -> peer: you are not.
struct Reject {
  RejectReason reason = RejectReason::kWrongCode;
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
// Host -> peer: the match is over; the last picture has been sent.
struct Over {};

using Message = std::variant<Hello, Welcome, Reject, PictureChunk, ToneEvent, Ping, Pong,
                             PictureAck, Input, InputAck, Over>;

struct Datagram {
  std::uint64_t token = 0;  // the session token; 0 in Hello and Reject
  Message message;
};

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
  std::optional<Datagram> datagram;
};

[[nodiscard]] std::vector<std::uint8_t> Encode(const Datagram& datagram);
[[nodiscard]] Decoded Decode(std::span<const std::uint8_t> bytes);

}  // namespace fd::net
