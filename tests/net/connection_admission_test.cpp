// Which connection gives way to a newcomer, and which prefix an address counts against:
// tables of held connections and newcomers, as a few addresses would fill the host.

#include "net/connection_admission.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace fd::net {
namespace {

TEST(AddressPrefix, IsTheSlash24OrSlash48) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"203.0.113.7", "203.0.113/24"},
      {"203.0.113.250", "203.0.113/24"},
      {"203.0.114.7", "203.0.114/24"},
      {"::ffff:203.0.113.7", "203.0.113/24"},  // IPv4 through an IPv6 socket
      {"2001:db8:aa:1::5", "2001:db8:aa::/48"},
      {"2001:db8:aa:ffff:1:2:3:4", "2001:db8:aa::/48"},
      {"2001:db8:ab::1", "2001:db8:ab::/48"},
      {"::1", "0:0:0::/48"},
      {"", ""},
      {"not an address", "not an address"},
  };
  for (const auto& [address, prefix] : cases) {
    EXPECT_EQ(AddressPrefix(address), prefix) << address;
  }
}

// Held connections written as "address/evictable", oldest first; each one's prefix is its
// address up to the last dot, so that "a.1" and "a.2" share one.
std::vector<HeldConnection> Holding(const std::vector<std::string>& held) {
  std::vector<HeldConnection> out;
  for (const std::string& h : held) {
    const std::string address = h.substr(0, h.find('/'));
    out.push_back({out.size() + 100, address, address.substr(0, address.rfind('.')), out.size(),
                   h.back() == 'e'});
  }
  return out;
}

TEST(Admit, FreesAPlaceWithinTheNarrowestFullBound) {
  const AdmissionLimits limits{4, 2, 3};  // in all, an address, a prefix
  struct Case {
    std::string what;
    std::vector<std::string> held;
    std::string newcomer;
    bool admit;
    std::optional<std::uint64_t> evict;  // 100 + the held connection's place
  };
  const std::vector<Case> cases = {
      {"room everywhere", {"a.1/e"}, "a.1", true, std::nullopt},
      {"its address is full: its own oldest", {"b.1/e", "a.1/e", "a.1/e"}, "a.1", true, 101},
      {"its address is full of proved ones", {"a.1/p", "a.1/p"}, "a.1", false, std::nullopt},
      {"its address: the oldest that may go", {"a.1/p", "a.1/e"}, "a.1", true, 101},
      {"its prefix is full: the fullest address", {"a.1/e", "a.2/e", "a.2/e"}, "a.3", true, 101},
      {"its prefix is full: a tie, the oldest", {"a.2/e", "a.1/e", "a.3/e"}, "a.1", true, 100},
      {"another prefix is full", {"a.1/e", "a.2/e", "a.3/e"}, "b.1", true, std::nullopt},
      {"all are full: the fullest prefix", {"b.1/e", "a.1/e", "a.2/e", "c.1/e"}, "d.1", true, 101},
      {"all are full: the fullest prefix's fullest address",
       {"a.1/e", "b.1/e", "a.2/e", "a.2/e"},
       "d.1",
       true,
       102},
      {"all are full: a proved prefix is passed over",
       {"a.1/p", "a.2/p", "b.1/e", "c.1/p"},
       "d.1",
       true,
       102},
      {"all are full of proved ones",
       {"a.1/p", "b.1/p", "c.1/p", "d.1/p"},
       "e.1",
       false,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string prefix = c.newcomer.substr(0, c.newcomer.rfind('.'));
    const Admission got = Admit(Holding(c.held), c.newcomer, prefix, limits);
    EXPECT_EQ(got.admit, c.admit);
    EXPECT_EQ(got.evict, c.evict);
  }
}

}  // namespace
}  // namespace fd::net
