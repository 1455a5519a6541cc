/*
 * Turns datagrams and the messages inside them into bytes and back, in two layers. An outer
 * datagram starts with two magic bytes, the version and a type; an inner message starts with its
 * type byte alone. Encoding visits the variant, picks the `Outer` or `Body` overload for its
 * alternative and appends to a `Writer`. Decoding picks a case by the type byte, checks the length
 * and then draws the fields from a `Reader` in the order they were written. A layout change
 * therefore has to touch the writer, the reader and the length check together. Boxes, tags and
 * proofs are carried as given; nothing is encrypted or verified here.
 */
#include "net/packet.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

namespace fd::net {

namespace {

constexpr std::uint8_t kMagic0 = 'F';
constexpr std::uint8_t kMagic1 = 'D';

// Collects one datagram or message. Integers go out lowest byte first whatever the machine's own
// order: U32(0x01020304) appends 04 03 02 01.
class Writer {
 public:
  void U8(std::uint8_t v) { out_.push_back(v); }
  void U32(std::uint32_t v) {
    for (unsigned i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8U * i)));
  }
  void U64(std::uint64_t v) {
    for (unsigned i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8U * i)));
  }
  void Bytes(std::span<const std::uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
  void Zeros(std::size_t n) { out_.resize(out_.size() + n, 0); }
  [[nodiscard]] std::size_t size() const { return out_.size(); }
  // Hands the buffer over by moving it, so this is the last call made on a writer.
  std::vector<std::uint8_t> Take() { return std::move(out_); }

 private:
  std::vector<std::uint8_t> out_;
};

// Reads front to back and checks no bounds itself: the caller must compare `left()` with what it
// is about to take before the first read.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
  [[nodiscard]] std::size_t left() const { return in_.size() - at_; }
  std::uint8_t U8() { return in_[at_++]; }
  std::uint32_t U32() {
    std::uint32_t v = 0;
    // The cast comes before the shift, so that a byte moved up by 24 is shifted as an unsigned
    // 32-bit value and not as a signed int.
    for (unsigned i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(in_[at_++]) << (8U * i);
    return v;
  }
  std::uint64_t U64() {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(in_[at_++]) << (8U * i);
    return v;
  }
  template <std::size_t N>
  std::array<std::uint8_t, N> Fixed() {
    std::array<std::uint8_t, N> out{};
    std::copy_n(in_.begin() + static_cast<std::ptrdiff_t>(at_), N, out.begin());
    at_ += N;
    return out;
  }
  // Gives a view into the caller's bytes, not a copy, so it lasts only as long as they do. It may
  // be empty.
  std::span<const std::uint8_t> Rest() {
    auto rest = in_.subspan(at_);
    at_ = in_.size();
    return rest;
  }

 private:
  std::span<const std::uint8_t> in_;
  // Index of the next unread byte; it must not pass the end, or the unsigned subtraction in
  // `left()` would wrap to a huge count.
  std::size_t at_ = 0;
};

void Prefix(Writer& w, WireType type) {
  w.U8(kMagic0);
  w.U8(kMagic1);
  w.U8(kProtocolVersion);
  w.U8(static_cast<std::uint8_t>(type));
}

void Put(Writer& w, const Cookie& c) {
  w.U32(c.time);
  w.Bytes(c.mac);
}

Cookie TakeCookie(Reader& r) {
  Cookie c;
  c.time = r.U32();
  c.mac = r.Fixed<kMacBytes>();
  return c;
}

void Outer(Writer& w, const Hello& m) {
  Prefix(w, WireType::kHello);
  w.Bytes(m.nonce);
  // Pads the whole datagram, prefix included, to kHelloBytes. This counts on the writer having
  // held nothing before the prefix.
  w.Zeros(kHelloBytes - w.size());
}
void Outer(Writer& w, const CookieReply& m) {
  Prefix(w, WireType::kCookie);
  w.Bytes(m.nonce);
  Put(w, m.cookie);
  w.Bytes(m.salt);
}
// Everything in a join except its proof. Both the datagram and JoinProofData are built from it, so
// the bytes the proof covers are the very bytes sent ahead of it.
void JoinBody(Writer& w, const Join& m) {
  Prefix(w, WireType::kJoin);
  w.Bytes(m.nonce);
  Put(w, m.cookie);
  w.U8(static_cast<std::uint8_t>(m.role));
}
void Outer(Writer& w, const Join& m) {
  JoinBody(w, m);
  w.Bytes(m.proof);
}
void Outer(Writer& w, const Reject& m) {
  Prefix(w, WireType::kReject);
  w.U8(static_cast<std::uint8_t>(m.reason));
  // A version refusal ends after its reason; the others return the nonce. ReadOuter expects the
  // same split.
  if (m.reason != RejectReason::kVersion) w.Bytes(m.nonce);
}
void Outer(Writer& w, const Sealed& m) {
  Prefix(w, WireType::kSealed);
  w.U64(m.counter);
  w.Bytes(m.box);
}
void Outer(Writer& w, const Opening& m) {
  Prefix(w, WireType::kOpening);
  w.Bytes(m.random);
  w.U64(m.sealed.counter);
  w.Bytes(m.sealed.box);
}

constexpr std::size_t kCookieBytes = 4 + kMacBytes;

// Reads what follows the prefix. Fixed layouts must match their length exactly, while the two that
// end in a box have only a minimum. An unknown type falls out of the switch and yields nothing.
std::optional<Handshake> ReadOuter(std::uint8_t type, Reader& r) {
  switch (static_cast<WireType>(type)) {
    case WireType::kHello: {
      if (r.left() != kHelloBytes - kPrefixBytes) return std::nullopt;
      Hello m;
      m.nonce = r.Fixed<kNonceBytes>();
      // The padding is zeros, so that nothing else can hide in it.
      for (const std::uint8_t b : r.Rest()) {
        if (b != 0) return std::nullopt;
      }
      return m;
    }
    case WireType::kCookie: {
      if (r.left() != kNonceBytes + kCookieBytes + kSaltBytes) return std::nullopt;
      CookieReply m;
      m.nonce = r.Fixed<kNonceBytes>();
      m.cookie = TakeCookie(r);
      m.salt = r.Fixed<kSaltBytes>();
      return m;
    }
    case WireType::kJoin: {
      if (r.left() != kNonceBytes + kCookieBytes + 1 + kTagBytes) return std::nullopt;
      Join m;
      m.nonce = r.Fixed<kNonceBytes>();
      m.cookie = TakeCookie(r);
      const std::uint8_t role = r.U8();
      if (role != 1 && role != 2) return std::nullopt;
      m.role = static_cast<Role>(role);
      m.proof = r.Fixed<kTagBytes>();
      return m;
    }
    case WireType::kReject: {
      if (r.left() < 1) return std::nullopt;
      Reject m;
      const std::uint8_t reason = r.U8();
      // The range is checked before the cast, so no value outside 1 to 4 becomes a RejectReason.
      if (reason < 1 || reason > 4) return std::nullopt;
      m.reason = static_cast<RejectReason>(reason);
      if (m.reason == RejectReason::kVersion) {
        if (r.left() != 0) return std::nullopt;
      } else {
        if (r.left() != kNonceBytes) return std::nullopt;
        m.nonce = r.Fixed<kNonceBytes>();
      }
      return m;
    }
    case WireType::kSealed: {
      // The 1 asks for at least one byte besides the tag; even the shortest message from
      // EncodeMessage has its type byte.
      if (r.left() < kCounterBytes + 1 + kTagBytes) return std::nullopt;
      Sealed m;
      m.counter = r.U64();
      m.box = r.Rest();
      return m;
    }
    case WireType::kOpening: {
      if (r.left() < kRandomBytes + kCounterBytes + 1 + kTagBytes) return std::nullopt;
      Opening m;
      m.random = r.Fixed<kRandomBytes>();
      m.sealed.counter = r.U64();
      m.sealed.box = r.Rest();
      return m;
    }
  }
  return std::nullopt;
}

void Body(Writer& w, const Welcome& m) {
  w.U8(static_cast<std::uint8_t>(m.role));
}
// The data's length is not written: the reader works it out from `total` and `offset`.
void Body(Writer& w, const PictureChunk& m) {
  w.U32(m.seq);
  w.U32(m.base);
  w.U32(m.total);
  w.U32(m.offset);
  w.Bytes(m.data);
}
void Body(Writer& w, const ToneEvent& m) {
  w.U32(m.seq);
  w.U32(static_cast<std::uint32_t>(m.hz));
  w.U32(m.durationMicros);
}
void Body(Writer& w, const Ping& m) {
  w.U64(m.sentAt);
  w.U32(m.roundTripMicros);
  // Bit 0 is away and bit 1 is joined, so a guest that joined and fell silent gives 3.
  w.U8(static_cast<std::uint8_t>((m.guestAway ? 1U : 0U) | (m.guestJoined ? 2U : 0U)));
}
void Body(Writer& w, const Pong& m) {
  w.U64(m.echo);
}
void Body(Writer& w, const PictureAck& m) {
  w.U32(m.seq);
  w.U32(m.partialSeq);
  w.U64(m.partialMask);
}
void Body(Writer& w, const Input& m) {
  w.U32(m.firstSeq);
  // The count has one byte, and the reader refuses 0 or more than kMaxInputs keys, so the caller
  // must keep the list within those limits.
  w.U8(static_cast<std::uint8_t>(m.keys.size()));
  for (const WireKey& k : m.keys) {
    w.U8(k.code);
    w.U8(k.scan);
    w.U8(k.isBreak ? 1 : 0);
  }
}
void Body(Writer& w, const InputAck& m) {
  w.U32(m.seq);
}
void Body(Writer& w, const Over& m) {
  w.U8(static_cast<std::uint8_t>(m.outcome));
}
void Body(Writer& w, const Refusal& m) {
  w.U8(static_cast<std::uint8_t>(m.reason));
}

// Each reader is handed exactly the body and returns nothing unless it fits exactly.
std::optional<Message> ReadBody(std::uint8_t type, Reader& r) {
  // These numbers are each alternative's index in Message plus one, as EncodeMessage writes them.
  // Reordering the variant would change what is sent without changing these cases.
  switch (type) {
    case 1: {
      if (r.left() != 1) return std::nullopt;
      const std::uint8_t role = r.U8();
      if (role != 1 && role != 2) return std::nullopt;
      return Welcome{static_cast<Role>(role)};
    }
    case 2: {
      if (r.left() < 16) return std::nullopt;
      PictureChunk m;
      m.seq = r.U32();
      m.base = r.U32();
      m.total = r.U32();
      m.offset = r.U32();
      const std::span<const std::uint8_t> data = r.Rest();
      // A picture is numbered from 1 and is a difference against an older one; its pieces
      // tile it exactly.
      if (m.seq == 0 || m.base >= m.seq || m.total == 0 || m.total > kMaxPictureBytes ||
          m.offset % kChunkBytes != 0 || m.offset >= m.total) {
        return std::nullopt;
      }
      // Every piece but the last is full. With a total of 2 * kChunkBytes + 5, the piece at offset
      // 2 * kChunkBytes must hold 5 bytes. The check above has made sure that the subtraction
      // cannot wrap.
      const std::size_t expected = std::min<std::size_t>(kChunkBytes, m.total - m.offset);
      if (data.size() != expected) return std::nullopt;
      m.data.assign(data.begin(), data.end());
      return m;
    }
    case 3: {
      if (r.left() != 12) return std::nullopt;
      ToneEvent m;
      m.seq = r.U32();
      m.hz = static_cast<std::int32_t>(r.U32());
      m.durationMicros = r.U32();
      // Sent as unsigned, so 0x80000000 and above turn negative here and are refused. Zero passes:
      // the host's StopTone sends it.
      if (m.hz < 0 || m.hz > 1'000'000) return std::nullopt;
      return m;
    }
    case 4: {
      if (r.left() != 13) return std::nullopt;
      Ping m;
      m.sentAt = r.U64();
      m.roundTripMicros = r.U32();
      const std::uint8_t flags = r.U8();
      // Unknown flag bits are refused, not ignored, so a new flag needs a change here too.
      if ((flags & ~3U) != 0) return std::nullopt;
      m.guestAway = (flags & 1U) != 0;
      m.guestJoined = (flags & 2U) != 0;
      return m;
    }
    case 5:
      if (r.left() != 8) return std::nullopt;
      return Pong{r.U64()};
    case 6: {
      if (r.left() != 16) return std::nullopt;
      PictureAck m;
      m.seq = r.U32();
      m.partialSeq = r.U32();
      m.partialMask = r.U64();
      return m;
    }
    case 7: {
      if (r.left() < 5) return std::nullopt;
      Input m;
      m.firstSeq = r.U32();
      const std::size_t count = r.U8();
      // Each key takes 3 bytes, so two keys must leave exactly 6. Checking this first keeps the
      // loop's reads within the body.
      if (count == 0 || count > kMaxInputs || r.left() != 3 * count) return std::nullopt;
      for (std::size_t i = 0; i < count; ++i) {
        WireKey k;
        k.code = r.U8();
        k.scan = r.U8();
        const std::uint8_t flags = r.U8();
        if (flags > 1) return std::nullopt;
        k.isBreak = flags == 1;
        m.keys.push_back(k);
      }
      // Keys are numbered from 1 and the numbers must not wrap.
      if (m.firstSeq == 0 || m.firstSeq > UINT32_MAX - count) return std::nullopt;
      return m;
    }
    case 8:
      if (r.left() != 4) return std::nullopt;
      return InputAck{r.U32()};
    case 9: {
      if (r.left() != 1) return std::nullopt;
      const std::uint8_t outcome = r.U8();
      if (outcome > 2) return std::nullopt;
      return Over{static_cast<Outcome>(outcome)};
    }
    case 10: {
      if (r.left() != 1) return std::nullopt;
      const std::uint8_t reason = r.U8();
      // Only the refusals of a code that held are sealed.
      if (reason != static_cast<std::uint8_t>(RejectReason::kFull) &&
          reason != static_cast<std::uint8_t>(RejectReason::kSeatTaken)) {
        return std::nullopt;
      }
      return Refusal{static_cast<RejectReason>(reason)};
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

std::vector<std::uint8_t> EncodeHandshake(const Handshake& datagram) {
  Writer w;
  std::visit([&](const auto& m) { Outer(w, m); }, datagram);
  return w.Take();
}

// Leaves `join.proof` out, so it can be called before the proof is filled in.
std::vector<std::uint8_t> JoinProofData(const Join& join) {
  Writer w;
  JoinBody(w, join);
  return w.Take();
}

// Bytes that are too short or lack the magic come back with the result's initial status.
Decoded Decode(std::span<const std::uint8_t> bytes) {
  Decoded out;
  if (bytes.size() < kPrefixBytes || bytes[0] != kMagic0 || bytes[1] != kMagic1) return out;
  out.version = bytes[2];
  out.type = bytes[3];
  // Comes before the size and layout checks, because another version may differ in both; its
  // version and type are still reported.
  if (out.version != kProtocolVersion) {
    out.status = Decoded::Status::kOtherVersion;
    return out;
  }
  // Set ahead of the checks, so that each early return below reports it.
  out.status = Decoded::Status::kMalformed;
  if (bytes.size() > kMaxDatagram) return out;
  Reader r(bytes.subspan(kPrefixBytes));
  std::optional<Handshake> datagram = ReadOuter(out.type, r);
  if (!datagram) return out;
  out.status = Decoded::Status::kOk;
  out.datagram = datagram;
  return out;
}

std::vector<std::uint8_t> EncodeMessage(const Message& message) {
  Writer w;
  w.U8(static_cast<std::uint8_t>(message.index() + 1));
  std::visit([&](const auto& m) { Body(w, m); }, message);
  return w.Take();
}

// Takes the type byte off and leaves the rest to ReadBody. The empty check must come first, as
// both `subspan(1)` and `bytes[0]` need a byte to be there.
std::optional<Message> DecodeMessage(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::nullopt;
  Reader r(bytes.subspan(1));
  return ReadBody(bytes[0], r);
}

}  // namespace fd::net
