// Fuzz target for the online datagrams: whatever bytes arrive, decoding either refuses them
// or gives a message that encodes back to exactly the same bytes (one way to write each
// message, so no field was read loosely); and a guest in a match takes them, with and
// without its session's token written in, without crashing, leaking or growing.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "net/guest_link.h"
#include "net/packet.h"
#include "net/picture_codec.h"

namespace {

constexpr std::uint64_t kToken = 0x0123456789ABCDEF;

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "datagram_fuzz: %s\n", what);
  std::abort();
}

fd::net::GuestLink& Guest() {
  // Its datagrams go to the discard port on loopback.
  static fd::net::GuestLink link({"127.0.0.1", 9, 1, fd::net::Role::kGuest});
  static bool welcomed = false;
  if (!welcomed) {
    welcomed = true;
    link.HandleForTest(fd::net::Encode({kToken, fd::net::Welcome{fd::net::Role::kGuest}}), true, 1);
  }
  return link;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const fd::net::Decoded decoded = fd::net::Decode(bytes);
  if (decoded.status == fd::net::Decoded::Status::kOk) {
    if (!decoded.datagram) Finding("accepted without a datagram");
    if (fd::net::Encode(*decoded.datagram) !=
        std::vector<std::uint8_t>(bytes.begin(), bytes.end())) {
      Finding("a datagram that does not encode back to its bytes");
    }
  } else if (decoded.datagram) {
    Finding("refused with a datagram");
  }

  fd::net::GuestLink& guest = Guest();
  static fd::Micros now = 2;
  guest.HandleForTest(bytes, true, ++now);
  if (size >= fd::net::kHeaderBytes) {
    std::vector<std::uint8_t> sealed(bytes.begin(), bytes.end());
    for (unsigned i = 0; i < 8; ++i) sealed[4 + i] = static_cast<std::uint8_t>(kToken >> (8U * i));
    if (sealed[3] != 11) guest.HandleForTest(sealed, true, ++now);  // an end would end it
  }
  if (guest.TakeTones().size() > 64) Finding("tones without a bound");

  // Compressed pictures on their own.
  if (const auto picture = fd::net::ExpandPicture(bytes, nullptr)) {
    if (picture->size() != fd::net::kPackedPictureBytes) Finding("a picture of the wrong size");
  }
  return 0;
}
