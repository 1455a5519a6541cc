#include "net/upnp_gateway.h"

#include <miniupnpc/upnperrors.h>

#include <array>

namespace fd::net {

UpnpGateway::~UpnpGateway() {
  if (haveUrls) FreeUPNPUrls(&urls);
}

int UpnpGateway::Find(int millis, bool ipv6) {
  int error = 0;
  // One search, for the gateway device itself: miniupnpc waits the whole delay for each
  // type it searches for, and gateways of version 2 answer a search for version 1 too.
  const std::array<const char*, 2> types = {"urn:schemas-upnp-org:device:InternetGatewayDevice:1",
                                            nullptr};
  UPNPDev* devices = upnpDiscoverDevices(types.data(), millis, nullptr, nullptr,
                                         UPNP_LOCAL_PORT_ANY, ipv6 ? 1 : 0, 2, &error, 0);
  if (devices == nullptr) return 0;
  std::array<char, 64> lan{};
  const int status =
      UPNP_GetValidIGD(devices, &urls, &data, lan.data(), static_cast<int>(lan.size()));
  freeUPNPDevlist(devices);
  if (status != 0) haveUrls = true;
  lanAddress = lan.data();
  return status;
}

std::string UpnpRefusal(int code) {
  const char* text = strupnperror(code);
  return "UPnP error " + std::to_string(code) + (text != nullptr ? std::string(" ") + text : "");
}

}  // namespace fd::net
