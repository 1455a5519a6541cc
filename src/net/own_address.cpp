#include "net/own_address.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#endif

namespace fd::net {

namespace {

// The dotted form of an IPv4 address that is not a loopback one, or empty.
std::string Dotted(const sockaddr* address) {
  sockaddr_in in{};
  // Callers check for AF_INET first, so the bytes are a sockaddr_in; copying them avoids reading
  // through a pointer of another type.
  std::memcpy(&in, address, sizeof in);
  if ((ntohl(in.sin_addr.s_addr) >> 24U) == 127) return {};
  std::array<char, INET_ADDRSTRLEN> text{};
  if (inet_ntop(AF_INET, &in.sin_addr, text.data(), text.size()) == nullptr) return {};
  return text.data();
}

// The text form of an IPv6 address that others on the internet can reach, or empty.
std::string GlobalText(const sockaddr* address) {
  sockaddr_in6 in{};
  std::memcpy(&in, address, sizeof in);
  std::array<char, INET6_ADDRSTRLEN> text{};
  if (inet_ntop(AF_INET6, &in.sin6_addr, text.data(), text.size()) == nullptr) return {};
  return IsGlobalIpv6(text.data()) ? std::string(text.data()) : std::string();
}

// The system's addresses of `family`, each given to `pick` until it returns text.
template <typename Pick>
std::string FirstAddress(int family, Pick pick);

#if defined(_WIN32)

// Windows gives a machine's own name every address of its adapters.
template <typename Pick>
std::string FirstAddress(int family, Pick pick) {
  WSADATA data{};
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return {};
  std::string found;
  std::array<char, 256> name{};
  addrinfo hints{};
  hints.ai_family = family;
  addrinfo* list = nullptr;
  if (gethostname(name.data(), static_cast<int>(name.size())) == 0 &&
      getaddrinfo(name.data(), nullptr, &hints, &list) == 0) {
    for (const addrinfo* a = list; a != nullptr && found.empty(); a = a->ai_next) {
      if (a->ai_addr != nullptr && a->ai_family == family) found = pick(a->ai_addr);
    }
    freeaddrinfo(list);
  }
  WSACleanup();
  return found;
}

#else

template <typename Pick>
std::string FirstAddress(int family, Pick pick) {
  std::string found;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return found;
  for (const ifaddrs* a = list; a != nullptr && found.empty(); a = a->ifa_next) {
    if (a->ifa_addr != nullptr && a->ifa_addr->sa_family == family) found = pick(a->ifa_addr);
  }
  freeifaddrs(list);
  return found;
}

#endif

}  // namespace

bool IsGlobalIpv6(std::string_view text) {
  const std::string copy(text);  // inet_pton wants its text ended by a zero
  std::array<std::uint8_t, 16> a{};
  if (copy.size() >= INET6_ADDRSTRLEN || inet_pton(AF_INET6, copy.c_str(), a.data()) != 1) {
    return false;
  }
  if (a[0] == 0xFF) return false;                         // multicast
  if ((a[0] & 0xFEU) == 0xFC) return false;               // unique-local, fc00::/7
  if (a[0] == 0xFE && (a[1] & 0x80U) != 0) return false;  // link-local and site-local
  // The rest of ::/8's forms: unspecified, loopback, and IPv4 addresses written as IPv6.
  bool firstTenZero = true;
  for (std::size_t i = 0; i < 10; ++i) firstTenZero = firstTenZero && a[i] == 0;
  return !firstTenZero;
}

std::string OwnIpv4Address() {
  return FirstAddress(AF_INET, Dotted);
}

std::string OwnIpv6Address() {
  return FirstAddress(AF_INET6, GlobalText);
}

}  // namespace fd::net
