// How many proofs of a code the host checks, by where they come from: each sending IP
// address and each network prefix (an IPv4 /24, an IPv6 /48) has a budget of its own, a
// token bucket, so that strangers spending theirs take nothing from anyone else's. A
// newcomer's prefix is checked at once however many others are busy, and a guesser's
// tries grow only with the prefixes it holds (docs/network.md has the arithmetic). Only a
// budget still refilling is remembered, each at most until it is full again, and the tables
// are bounded: beyond their bounds nothing more is checked until some refill. No sockets,
// no clocks: times are microseconds given by the caller.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>

#include "platform/platform.h"

namespace fd::net {

// The sending machine's IP address in IPv6 form (IPv4 as ::ffff:a.b.c.d).
using SourceAddress = std::array<std::uint8_t, 16>;

// Proofs checked for one IP address: this many a second, this many at once.
inline constexpr int kProofsPerAddress = 1;
inline constexpr int kAddressBurst = 2;
// Proofs checked for one prefix: this many a second, this many at once (room for eight
// busy addresses' bursts and a newcomer's).
inline constexpr int kProofsPerPrefix = 10;
inline constexpr int kPrefixBurst = 20;
// Budgets remembered at once: the prefixes, and the addresses in them.
inline constexpr std::size_t kMaxPrefixes = 4096;
inline constexpr std::size_t kMaxAddresses = 65'536;

// The prefix an address belongs to, its other bytes zero: an IPv4 address's first 24 bits
// (behind the mapping's 96), an IPv6 address's first 48.
[[nodiscard]] inline SourceAddress PrefixOf(const SourceAddress& address) {
  constexpr std::array<std::uint8_t, 12> kMapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  const bool isV4 = std::equal(kMapped.begin(), kMapped.end(), address.begin());
  const std::size_t keep = isV4 ? 15 : 6;
  SourceAddress out{};
  std::copy_n(address.begin(), keep, out.begin());
  return out;
}

class ProofBudget {
 public:
  // Whether a proof from `source` may be checked at `now`; when it may, it is taken from the
  // address's budget and its prefix's.
  bool Take(const SourceAddress& source, Micros now) {
    const SourceAddress prefix = PrefixOf(source);
    prefixes_.Forget(now);
    addresses_.Forget(now);
    Bucket* p = prefixes_.Find(prefix, now);
    Bucket* a = addresses_.Find(source, now);
    if ((p != nullptr && p->tokens < 1.0) || (a != nullptr && a->tokens < 1.0)) return false;
    if ((p == nullptr && prefixes_.full()) || (a == nullptr && addresses_.full())) return false;
    prefixes_.Spend(prefix, now);
    addresses_.Spend(source, now);
    return true;
  }

  // Budgets still refilling, for tests.
  [[nodiscard]] std::size_t prefixesRemembered() const { return prefixes_.size(); }
  [[nodiscard]] std::size_t addressesRemembered() const { return addresses_.size(); }

 private:
  struct Bucket {
    double tokens = 0;
    Micros at = 0;       // when tokens was last brought up to date
    Micros spentAt = 0;  // the last spend
  };

  // One level's buckets. A key absent has a full bucket; each spend is noted in time order,
  // so that a bucket full again is let go from the front in constant time.
  class Table {
   public:
    Table(int perSecond, int burst, std::size_t bound)
        : perSecond_(perSecond), burst_(burst), bound_(bound) {}

    // The key's bucket brought up to now, or nothing when it is full (not remembered).
    Bucket* Find(const SourceAddress& key, Micros now) {
      const auto it = buckets_.find(key);
      if (it == buckets_.end()) return nullptr;
      Bucket& b = it->second;
      b.tokens =
          std::min<double>(burst_, b.tokens + static_cast<double>(now - b.at) * perSecond_ / 1e6);
      b.at = now;
      return &b;
    }
    void Spend(const SourceAddress& key, Micros now) {
      const auto [it, added] =
          buckets_.try_emplace(key, Bucket{static_cast<double>(burst_), now, now});
      it->second.tokens -= 1.0;
      it->second.at = now;
      it->second.spentAt = now;
      spends_.emplace_back(key, now);
    }
    // Lets go of every bucket whose last spend is long enough ago that it is full again.
    void Forget(Micros now) {
      const Micros refill = static_cast<Micros>(burst_) * 1'000'000 / perSecond_;
      while (!spends_.empty() && now - spends_.front().second >= refill) {
        const auto it = buckets_.find(spends_.front().first);
        // Only the bucket's own last spend lets it go; an older note of it is stale.
        if (it != buckets_.end() && it->second.spentAt <= spends_.front().second) {
          buckets_.erase(it);
        }
        spends_.pop_front();
      }
    }
    [[nodiscard]] bool full() const { return buckets_.size() >= bound_; }
    [[nodiscard]] std::size_t size() const { return buckets_.size(); }

   private:
    int perSecond_;
    int burst_;
    std::size_t bound_;
    // An ordered map: its time per look-up holds whatever addresses a stranger picks.
    std::map<SourceAddress, Bucket> buckets_;
    std::deque<std::pair<SourceAddress, Micros>> spends_;
  };

  Table prefixes_{kProofsPerPrefix, kPrefixBurst, kMaxPrefixes};
  Table addresses_{kProofsPerAddress, kAddressBurst, kMaxAddresses};
};

}  // namespace fd::net
