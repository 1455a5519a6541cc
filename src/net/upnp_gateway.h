// A UPnP Internet Gateway Device found on the home's network, as the port mapping and the
// IPv6 pinhole both look for one: one search of miniupnpc's, over IPv4 or IPv6, and the
// library's handles to the gateway's services. Only the router code's own sources include
// this header; it names the library's types.
#pragma once

#include <miniupnpc/miniupnpc.h>

#include <string>

namespace fd::net {

struct UpnpGateway {
  UPNPUrls urls{};
  IGDdatas data{};
  bool haveUrls = false;
  std::string lanAddress;  // this machine's address as the gateway sees it

  UpnpGateway() = default;
  UpnpGateway(const UpnpGateway&) = delete;
  UpnpGateway& operator=(const UpnpGateway&) = delete;
  ~UpnpGateway();

  // Searches for a gateway for at most `millis` milliseconds, by IPv6's multicast with
  // `ipv6`; miniupnpc's word on what answered: 0 nothing, 1 a connected gateway, 2 a gateway
  // that calls itself not connected, 3 a UPnP device that is no gateway.
  int Find(int millis, bool ipv6);
};

// A gateway's refusal in words: "UPnP error 718 ConflictInMappingEntry".
[[nodiscard]] std::string UpnpRefusal(int code);

}  // namespace fd::net
