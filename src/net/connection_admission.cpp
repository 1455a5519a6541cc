/*
 * Reduces addresses to prefix text and decides whether a newcomer gets a place among the held
 * connections. Admit recounts the held list on every call and keeps no state. It picks the
 * tightest full bound, then ranks the evictable connections inside it. It closes nothing itself:
 * the caller gets back an id to act on.
 */
#include "net/connection_admission.h"

#include <array>
#include <asio/ip/address.hpp>
#include <cstdio>
#include <map>
#include <tuple>

namespace fd::net {

std::string AddressPrefix(const std::string& address) {
  asio::error_code error;
  asio::ip::address parsed = asio::ip::make_address(address, error);
  if (error) return address;
  // Unwrap before the family test below; otherwise a mapped address would be cut as IPv6 and share
  // one prefix with every other mapped address.
  if (parsed.is_v6() && parsed.to_v6().is_v4_mapped()) {
    parsed = asio::ip::make_address_v4(asio::ip::v4_mapped, parsed.to_v6());
  }
  // The longest results, "255.255.255/24" and "ffff:ffff:ffff::/48", fit with their terminator.
  std::array<char, 32> text{};
  if (parsed.is_v4()) {
    const asio::ip::address_v4::bytes_type b = parsed.to_v4().to_bytes();
    std::snprintf(text.data(), text.size(), "%u.%u.%u/24", b[0], b[1], b[2]);
  } else {
    const asio::ip::address_v6::bytes_type b = parsed.to_v6().to_bytes();
    std::snprintf(text.data(), text.size(), "%x:%x:%x::/48", (b[0] << 8U) | b[1],
                  (b[2] << 8U) | b[3], (b[4] << 8U) | b[5]);
  }
  return text.data();
}

Admission Admit(const std::vector<HeldConnection>& held, const std::string& address,
                const std::string& prefix, const AdmissionLimits& limits) {
  std::map<std::string, std::size_t> perAddress;
  std::map<std::string, std::size_t> perPrefix;
  for (const HeldConnection& h : held) {
    ++perAddress[h.address];
    ++perPrefix[h.prefix];
  }
  // Indexing adds a zero entry for an address not yet held, so a newcomer's first connection
  // counts as 0.
  const std::size_t fromAddress = perAddress[address];
  const std::size_t fromPrefix = perPrefix[prefix];
  // The narrowest bound that is full decides among whom a place is freed.
  enum class Within { kNone, kAddress, kPrefix, kAll };
  Within within = Within::kNone;
  if (fromAddress >= limits.perAddress) {
    within = Within::kAddress;
  } else if (fromPrefix >= limits.perPrefix) {
    within = Within::kPrefix;
  } else if (held.size() >= limits.connections) {
    within = Within::kAll;
  }
  if (within == Within::kNone) return {true, std::nullopt};
  // Each candidate ranked: the fullest prefix, then the fullest address, then the oldest.
  const HeldConnection* victim = nullptr;
  std::tuple<std::size_t, std::size_t, std::uint64_t> best{};
  for (const HeldConnection& h : held) {
    if (!h.evictable) continue;
    if (within == Within::kAddress && h.address != address) continue;
    if (within == Within::kPrefix && h.prefix != prefix) continue;
    // The counts include connections that can't be evicted. Inverting arrival makes the lower
    // number rank higher: at equal counts, arrival 3 beats arrival 7.
    const auto rank = std::make_tuple(perPrefix[h.prefix], perAddress[h.address],
                                      ~h.arrival);  // the oldest ranks highest
    // Strictly greater, so the earlier entry in the list wins an exact tie.
    if (victim == nullptr || rank > best) {
      victim = &h;
      best = rank;
    }
  }
  if (victim == nullptr) return {false, std::nullopt};  // everyone there has proved a code
  return {true, victim->id};
}

}  // namespace fd::net
