// Where a datagram came from, as the host's protocol sees it: a kind of transport and the
// bytes that tell one peer from another on it (for UDP, the address and port). The host
// keys its peers and its cookies on these bytes alone, so another transport (a WebSocket
// connection, say) is only another kind. Its budgets of proofs go by the sending machine's
// IP address, which for another kind the transport names apart.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <span>
#include <string>

namespace fd::net {

struct PeerAddress {
  enum class Kind : std::uint8_t { kUdp4 = 4, kUdp6 = 6, kOther = 0xFF };
  static constexpr std::size_t kBytes = 19;  // kind, 16 address bytes, port (big-endian)
  std::array<std::uint8_t, kBytes> bytes{};
  std::string text;  // for people: "192.0.2.1:47650", "[2001:db8::1]:47650"
  // For another kind: the IP address it came from, in IPv6 form (IPv4 as ::ffff:a.b.c.d).
  std::array<std::uint8_t, 16> via{};

  [[nodiscard]] Kind kind() const { return static_cast<Kind>(bytes[0]); }
  [[nodiscard]] std::span<const std::uint8_t> key() const { return bytes; }
  // The IP address it came from, in IPv6 form (IPv4 as ::ffff:a.b.c.d), port left out.
  [[nodiscard]] std::array<std::uint8_t, 16> source() const {
    std::array<std::uint8_t, 16> out{};
    if (kind() == Kind::kUdp4) {
      out[10] = 0xFF;
      out[11] = 0xFF;
      for (std::size_t i = 0; i < 4; ++i) out[12 + i] = bytes[1 + i];
    } else if (kind() == Kind::kUdp6) {
      for (std::size_t i = 0; i < 16; ++i) out[i] = bytes[1 + i];
    } else {
      out = via;
    }
    return out;
  }
  friend bool operator==(const PeerAddress& a, const PeerAddress& b) { return a.bytes == b.bytes; }
};

}  // namespace fd::net
