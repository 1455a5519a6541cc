// Where a datagram came from, as the host's protocol sees it: a kind of transport and the
// bytes that tell one peer from another on it (for UDP, the address and port). The host
// keys its peers and its cookies on these bytes alone, so another transport (a WebSocket
// connection, say) is only another kind.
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

  [[nodiscard]] Kind kind() const { return static_cast<Kind>(bytes[0]); }
  [[nodiscard]] std::span<const std::uint8_t> key() const { return bytes; }
  friend bool operator==(const PeerAddress& a, const PeerAddress& b) { return a.bytes == b.bytes; }
};

}  // namespace fd::net
