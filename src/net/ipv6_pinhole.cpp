#include "net/ipv6_pinhole.h"

#include "net/upnp_gateway.h"

#include <array>
#include <chrono>
#include <optional>
#include <utility>

#include <miniupnpc/upnpcommands.h>

namespace fd::net {

namespace {

Micros Now() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// IGD2's protocol numbers, as its pinholes name them.
constexpr const char* kUdp = "17";
constexpr const char* kTcp = "6";

}  // namespace

std::string_view PinholeWayName(PinholeWay way) {
  switch (way) {
    case PinholeWay::kTrying:
      return "trying";
    case PinholeWay::kOpened:
      return "opened";
    case PinholeWay::kFirewallOff:
      return "firewall off";
    case PinholeWay::kRefused:
      return "refused";
    case PinholeWay::kNoControl:
      return "no control";
  }
  return "trying";
}

std::string PinholeLine(const PinholeOutcome& outcome, const std::string& address,
                        std::uint16_t port, bool tcp) {
  const std::string udp = "UDP port " + std::to_string(port);
  const std::string ports =
      tcp ? udp + " and TCP port " + std::to_string(port) + " (for browsers)" : udp;
  const std::string at = "[" + address + "]:" + std::to_string(port);
  const std::string byHand = "players in other homes reach " + at +
                             " only if the router's IPv6 firewall lets in " + ports +
                             " to this machine";
  switch (outcome.way) {
    case PinholeWay::kTrying:
      return {};
    case PinholeWay::kOpened:
      return "the router opened its IPv6 firewall to " + ports +
             ": players in other homes with IPv6 join at " + at;
    case PinholeWay::kFirewallOff:
      return "the router's IPv6 firewall lets everything in: players in other homes with IPv6 "
             "join at " +
             at;
    case PinholeWay::kRefused:
      return "the router would not open its IPv6 firewall to " + udp + " (" + outcome.refusal +
             "): " + byHand;
    case PinholeWay::kNoControl:
      return "no router answered about opening its IPv6 firewall within 2 s: " + byHand;
  }
  return {};
}

std::string PinholeTitleNote(const PinholeOutcome& outcome) {
  switch (outcome.way) {
    case PinholeWay::kTrying:
      return {};
    case PinholeWay::kOpened:
      return "IPv6 pinhole opened";
    case PinholeWay::kFirewallOff:
      return "IPv6 open";
    case PinholeWay::kRefused:
      return "IPv6 pinhole refused";
    case PinholeWay::kNoControl:
      return "no IPv6 pinhole";
  }
  return {};
}

// What was found: the gateway's handles and the ids of the pinholes it opened.
struct Ipv6Pinhole::Gateway {
  UpnpGateway upnp;
  std::string udpId;  // empty when no pinhole is open
  std::string tcpId;

  [[nodiscard]] const char* control() const { return upnp.urls.controlURL_6FC; }
  [[nodiscard]] const char* service() const { return upnp.data.IPv6FC.servicetype; }
};

namespace {

using Gateway = Ipv6Pinhole::Gateway;

// Looks for a gateway over IPv6 for at most `discoverMillis`; whether one with IPv6
// firewall control answered.
bool FindGateway(Gateway& g, int discoverMillis) {
  const int status = g.upnp.Find(discoverMillis, true);
  // A gateway that says it is not connected (2) may still be the IPv6 one's firewall.
  return (status == 1 || status == 2) && g.control() != nullptr && g.control()[0] != '\0' &&
         g.service()[0] != '\0';
}

// Opens a pinhole for `protocol` to the host's address and port; its id, or UPnP's error.
std::pair<std::string, int> Open(const Gateway& g, const Ipv6Pinhole::Options& o,
                                 const char* protocol) {
  const std::string port = std::to_string(o.port);
  const std::string lease = std::to_string(o.leaseSeconds);
  // Longer than any id a gateway gives; the library ends what it copies with a zero.
  std::array<char, 64> id{};
  // "empty" is the library's word for any remote host; port 0 for any remote port.
  const int r = UPNP_AddPinhole(g.control(), g.service(), "empty", "0", o.address.c_str(),
                                port.c_str(), protocol, lease.c_str(), id.data());
  id.back() = '\0';
  if (r != UPNPCOMMAND_SUCCESS) return {{}, r};
  return {id.data(), 0};
}

PinholeOutcome Attempt(Gateway& g, const Ipv6Pinhole::Options& o) {
  PinholeOutcome out;
  // Half the time for the gateway to answer the search, the rest for its answers.
  if (!FindGateway(g, static_cast<int>(o.giveUpAfter / 2 / 1000))) {
    out.way = PinholeWay::kNoControl;
    return out;
  }
  int enabled = 1;
  int allowed = 1;
  if (UPNP_GetFirewallStatus(g.control(), g.service(), &enabled, &allowed) == UPNPCOMMAND_SUCCESS &&
      enabled == 0) {
    out.way = PinholeWay::kFirewallOff;
    return out;
  }
  auto [udpId, error] = Open(g, o, kUdp);
  if (udpId.empty()) {
    out.way = PinholeWay::kRefused;
    out.refusal = allowed == 0 ? "it allows no pinholes" : UpnpRefusal(error);
    return out;
  }
  g.udpId = std::move(udpId);
  if (o.tcp) g.tcpId = Open(g, o, kTcp).first;
  out.way = PinholeWay::kOpened;
  out.tcpOpened = !g.tcpId.empty();
  return out;
}

void Renew(const Gateway& g, std::uint32_t leaseSeconds) {
  const std::string lease = std::to_string(leaseSeconds);
  for (const std::string* id : {&g.udpId, &g.tcpId}) {
    if (!id->empty()) UPNP_UpdatePinhole(g.control(), g.service(), id->c_str(), lease.c_str());
  }
}

void Close(Gateway& g) {
  for (std::string* id : {&g.udpId, &g.tcpId}) {
    if (!id->empty()) UPNP_DeletePinhole(g.control(), g.service(), id->c_str());
    id->clear();
  }
}

}  // namespace

Ipv6Pinhole::Ipv6Pinhole(Options options)
    : options_(std::move(options)), gateway_(std::make_unique<Gateway>()) {
  RouterLease::Steps steps;
  steps.ask = [this] {
    const Micros start = Now();
    PinholeOutcome found = Attempt(*gateway_, options_);
    found.settledMicros = Now() - start;
    const std::lock_guard lock(mutex_);
    outcome_ = found;
    return found.way == PinholeWay::kOpened;
  };
  steps.renew = [this] { Renew(*gateway_, options_.leaseSeconds); };
  steps.takeBack = [this] { Close(*gateway_); };
  steps.settled = [this] {
    if (options_.settled) options_.settled(outcome());
  };
  steps.renewEvery = std::chrono::seconds(options_.leaseSeconds / 2 + 1);
  lease_ = std::make_unique<RouterLease>(std::move(steps));
}

Ipv6Pinhole::~Ipv6Pinhole() {
  lease_.reset();  // closes the pinhole while the gateway's handles are still there
}

PinholeOutcome Ipv6Pinhole::outcome() const {
  const std::lock_guard lock(mutex_);
  return outcome_;
}

}  // namespace fd::net
