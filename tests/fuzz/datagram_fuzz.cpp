// Fuzz target for the online datagrams: whatever bytes arrive, decoding either refuses them
// or gives a datagram (or a sealed message's plaintext) that encodes back to exactly the
// same bytes (one way to write each, so no field was read loosely); a guest in a match
// takes them as they came and sealed with its session's key, and a host takes them from a
// stranger and from its guest, without crashing, leaking or growing, and without sending
// a stranger more bytes than it sent.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <span>
#include <vector>

#include "net/guest_session.h"
#include "net/host_core.h"
#include "net/packet.h"
#include "net/picture_codec.h"
#include "net/session_crypto.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint64_t kCode = 0x0123456789;
constexpr std::uint64_t kWatchCode = 0x0987654321;

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "datagram_fuzz: %s\n", what);
  std::abort();
}

fd::net::PeerAddress Address(std::uint8_t n) {
  fd::net::PeerAddress a;
  a.bytes = {4, 10, 0, 0, n, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC3, 0x50};
  return a;
}

// A host and its guest joined in memory once; the guest's keys kept to seal with.
struct Pair {
  fd::Micros now = 1'000'000;
  std::deque<Bytes> toGuest;
  std::deque<Bytes> toStranger;
  fd::net::HostCore host{
      {kCode, kWatchCode},
      [this](const fd::net::PeerAddress& to, std::span<const std::uint8_t> b) {
        (to == Address(1) ? toGuest : toStranger).emplace_back(b.begin(), b.end());
      },
      now};
  fd::net::GuestSession guest{{kCode, fd::net::Role::kGuest}};
  fd::net::SessionKeys keys;
  std::uint64_t counter = 1'000'000;

  Pair() {
    for (int i = 0; i < 50 && guest.phase() != fd::net::GuestSession::Phase::kIn; ++i) {
      now += 10'000;
      guest.Tick(now);
      for (const Bytes& d : guest.TakeOutgoing()) {
        // The keys, as the guest derives them, for the fuzzer to seal with.
        const fd::net::Decoded decoded = fd::net::Decode(d);
        if (decoded.datagram) {
          if (const auto* join = std::get_if<fd::net::Join>(&*decoded.datagram)) {
            saw = *join;
          }
        }
        host.Handle(d, Address(1), now);
      }
      host.Tick(now);
      while (!toGuest.empty()) {
        const fd::net::Decoded decoded = fd::net::Decode(toGuest.front());
        if (decoded.datagram) {
          if (const auto* c = std::get_if<fd::net::CookieReply>(&*decoded.datagram)) salt = c->salt;
          if (const auto* o = std::get_if<fd::net::Opening>(&*decoded.datagram)) {
            random = o->random;
          }
        }
        guest.Receive(toGuest.front(), now);
        toGuest.pop_front();
      }
    }
    if (guest.phase() != fd::net::GuestSession::Phase::kIn) Finding("the pair did not join");
    keys = fd::net::DeriveSessionKeys(fd::net::CodeKey(kCode, fd::net::Role::kGuest, salt),
                                      saw.nonce, saw.cookie, random);
  }
  fd::net::Join saw;
  fd::net::Salt salt{};
  fd::net::HostRandom random{};
};

Pair& Joined() {
  static Pair pair;
  return pair;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const fd::net::Decoded decoded = fd::net::Decode(bytes);
  if (decoded.status == fd::net::Decoded::Status::kOk) {
    if (!decoded.datagram) Finding("accepted without a datagram");
    if (fd::net::EncodeHandshake(*decoded.datagram) != Bytes(bytes.begin(), bytes.end())) {
      Finding("a datagram that does not encode back to its bytes");
    }
  } else if (decoded.datagram) {
    Finding("refused with a datagram");
  }
  if (const std::optional<fd::net::Message> m = fd::net::DecodeMessage(bytes)) {
    if (fd::net::EncodeMessage(*m) != Bytes(bytes.begin(), bytes.end())) {
      Finding("a message that does not encode back to its bytes");
    }
  }

  Pair& pair = Joined();
  pair.now += 1000;
  // As it came, and as a message sealed rightly; an end would end the session.
  pair.guest.Receive(bytes, pair.now);
  if (size >= 1 && bytes[0] != 9) {
    pair.guest.Receive(fd::net::SealBytes(pair.keys.toPeer, ++pair.counter, bytes), pair.now);
  }
  if (pair.guest.TakeTones().size() > 64) Finding("tones without a bound");
  if (pair.guest.TakeOutgoing().size() > 256) Finding("outgoing datagrams without a bound");
  // The host: from a stranger, and sealed from its guest.
  pair.host.Handle(bytes, Address(2), pair.now);
  pair.host.Handle(fd::net::SealBytes(pair.keys.toHost, ++pair.counter, bytes), Address(1),
                   pair.now);
  const fd::net::StrangerBytes strangers = pair.host.strangerBytes();
  if (strangers.out > strangers.in) Finding("a stranger was sent more than it sent");
  pair.toStranger.clear();
  pair.toGuest.clear();
  static_cast<void>(pair.host.TakeGuestKey([](fd::KeyPress) { return true; }, pair.now, pair.now));

  // Compressed pictures on their own.
  if (const auto picture = fd::net::ExpandPicture(bytes, nullptr)) {
    if (picture->size() != fd::net::kPackedPictureBytes) Finding("a picture of the wrong size");
  }
  return 0;
}
