/*
 * Walks the system's list of addresses, by adapter on POSIX and by host name on Windows, and stops
 * at the first one Dotted turns into text. An empty string stands for no result throughout: a
 * loopback address yields one, and the walk then goes on to the next entry.
 */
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

}  // namespace

#if defined(_WIN32)

// Windows gives a machine's own name every address of its adapters.
std::string OwnIpv4Address() {
  WSADATA data{};
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return {};
  std::string found;
  std::array<char, 256> name{};
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* list = nullptr;
  if (gethostname(name.data(), static_cast<int>(name.size())) == 0 &&
      getaddrinfo(name.data(), nullptr, &hints, &list) == 0) {
    for (const addrinfo* a = list; a != nullptr && found.empty(); a = a->ai_next) {
      if (a->ai_addr != nullptr && a->ai_family == AF_INET) found = Dotted(a->ai_addr);
    }
    freeaddrinfo(list);
  }
  // Pairs with the WSAStartup above; it runs also when the lookup failed.
  WSACleanup();
  return found;
}

#else

std::string OwnIpv4Address() {
  std::string found;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return found;
  for (const ifaddrs* a = list; a != nullptr && found.empty(); a = a->ifa_next) {
    if (a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_INET) found = Dotted(a->ifa_addr);
  }
  freeifaddrs(list);
  return found;
}

#endif

}  // namespace fd::net
