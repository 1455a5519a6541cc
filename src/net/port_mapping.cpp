#include "net/port_mapping.h"

#include "net/upnp_gateway.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <utility>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <miniupnpc/upnpcommands.h>
// NAT-PMP is built in wherever libnatpmp was found (FD_HAVE_NATPMP): always on Linux; the
// Windows zip has it when its source could be had, and asks by UPnP alone otherwise.
#ifdef FD_HAVE_NATPMP
// libnatpmp's header tells Windows by WIN32, which a compiler in strict standard mode does
// not define (only _WIN32).
#if defined(_WIN32) && !defined(WIN32)
#define WIN32
#endif
#include <natpmp.h>
#endif

namespace fd::net {

namespace {

Micros Now() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// UPnP's answer to a lease it cannot keep: the router only knows permanent mappings.
constexpr int kOnlyPermanentLeases = 725;

std::optional<std::array<unsigned, 4>> ParseDotted(std::string_view text) {
  std::array<unsigned, 4> parts{};
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      if (at == end || *at != '.') return std::nullopt;
      ++at;
    }
    const char* start = at;
    const auto [next, error] = std::from_chars(at, end, parts[i]);
    if (error != std::errc{} || parts[i] > 255 || next - start > 3) return std::nullopt;
    at = next;
  }
  if (at != end) return std::nullopt;
  return parts;
}

}  // namespace

bool IsReservedIpv4(std::string_view dotted) {
  const std::optional<std::array<unsigned, 4>> p = ParseDotted(dotted);
  if (!p) return true;
  const std::uint32_t a = ((*p)[0] << 24U) | ((*p)[1] << 16U) | ((*p)[2] << 8U) | (*p)[3];
  struct Block {
    std::uint32_t base;
    int bits;
  };
  // IANA's special-purpose blocks that no home router's outside address should be in.
  static constexpr std::array<Block, 14> kBlocks = {{
      {0x00000000, 8},   // 0.0.0.0/8, "this network"
      {0x0A000000, 8},   // 10.0.0.0/8, private
      {0x64400000, 10},  // 100.64.0.0/10, shared address space (carrier-grade NAT)
      {0x7F000000, 8},   // 127.0.0.0/8, loopback
      {0xA9FE0000, 16},  // 169.254.0.0/16, link-local
      {0xAC100000, 12},  // 172.16.0.0/12, private
      {0xC0000000, 24},  // 192.0.0.0/24, protocol assignments
      {0xC0000200, 24},  // 192.0.2.0/24, documentation
      {0xC0A80000, 16},  // 192.168.0.0/16, private
      {0xC6120000, 15},  // 198.18.0.0/15, benchmarking
      {0xC6336400, 24},  // 198.51.100.0/24, documentation
      {0xCB007100, 24},  // 203.0.113.0/24, documentation
      {0xE0000000, 4},   // 224.0.0.0/4, multicast
      {0xF0000000, 4},   // 240.0.0.0/4, reserved, and the broadcast address
  }};
  for (const Block& block : kBlocks) {
    const std::uint32_t mask = ~std::uint32_t{0} << static_cast<unsigned>(32 - block.bits);
    if ((a & mask) == block.base) return true;
  }
  return false;
}

std::string OutsideAddress(std::string_view text) {
  if (!ParseDotted(text) || text == "0.0.0.0") return {};
  return std::string(text);
}

std::string_view MappingWayName(MappingWay way) {
  switch (way) {
    case MappingWay::kTrying:
      return "trying";
    case MappingWay::kUpnp:
      return "UPnP";
    case MappingWay::kNatPmp:
      return "NAT-PMP";
    case MappingWay::kRefused:
      return "refused";
    case MappingWay::kNone:
      return "no router";
  }
  return "trying";
}

std::string MappingLine(const MappingOutcome& outcome, std::uint16_t port, bool tcp) {
  const std::string udp = "UDP port " + std::to_string(port);
  // A browser guest comes over TCP on the same port number, so forwarding by hand needs both.
  const std::string forward =
      tcp ? udp + " and TCP port " + std::to_string(port) + " (for browsers)" : udp;
  const std::string byHand = "for players in other homes, forward " + forward +
                             " on the router to this machine, or "
                             "play over a VPN";
  switch (outcome.way) {
    case MappingWay::kTrying:
      return {};
    case MappingWay::kNone:
      if (outcome.noRoute) {
        return "no router could be asked about forwarding " + udp +
               ": this machine has no route to a network, so only players on it can join";
      }
      return "no router answered about forwarding " + udp + " within 2 s: " + byHand;
    case MappingWay::kRefused:
      return "the router would not forward " + udp + " (" + outcome.refusal + "): " + byHand;
    case MappingWay::kUpnp:
    case MappingWay::kNatPmp:
      break;
  }
  std::string line = "the router forwards " + udp + " to this machine (" +
                     std::string(MappingWayName(outcome.way)) + ")";
  if (outcome.externalAddress.empty()) {
    line += ", but did not tell its outside address";
  } else {
    line += "; players in other homes join at " + outcome.externalAddress + ":" +
            std::to_string(outcome.externalPort);
  }
  if (outcome.anotherRouterInFront) {
    line +=
        "; the router's own outside address is a private, shared or reserved one, so another "
        "router (the provider's) may stand in front of it: forward the port there too, or "
        "play over a VPN";
  }
  return line;
}

std::string MappingTitleNote(const MappingOutcome& outcome) {
  switch (outcome.way) {
    case MappingWay::kTrying:
      return {};
    case MappingWay::kUpnp:
    case MappingWay::kNatPmp: {
      std::string note = "port mapped by " + std::string(MappingWayName(outcome.way));
      if (outcome.anotherRouterInFront) note += ", another router may stand in front";
      return note;
    }
    case MappingWay::kRefused:
      return "the router refused to map the port";
    case MappingWay::kNone:
      return "no router to map the port";
  }
  return {};
}

// What was found, with what is needed to renew and remove the mapping.
struct PortMapping::Router {
  MappingWay way = MappingWay::kNone;
  // UPnP.
  UpnpGateway upnp;
  std::string lease;  // as asked for: seconds, "0" for a permanent one
#ifdef FD_HAVE_NATPMP
  // NAT-PMP.
  natpmp_t natpmp{};
  bool haveNatpmp = false;
#endif
  // The same TCP port too, asked for and got.
  bool tcp = false;
  bool tcpMapped = false;

  Router() = default;
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;
  ~Router() {
#ifdef FD_HAVE_NATPMP
    if (haveNatpmp) closenatpmp(&natpmp);
#endif
  }
};

namespace {

using Router = PortMapping::Router;

// Whether a route leads to UPnP's multicast search address. Connecting a datagram socket
// sends nothing but fails at once without one; asking miniupnpc then would only have it
// print its failed send on standard error.
bool RouteToSearch() {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(1900);
  if (inet_pton(AF_INET, "239.255.255.250", &to.sin_addr) != 1) return true;
  const auto s = socket(AF_INET, SOCK_DGRAM, 0);
#if defined(_WIN32)
  if (s == INVALID_SOCKET) return true;  // the libraries may still find a way
  const bool routed =
      connect(s, reinterpret_cast<const sockaddr*>(&to), static_cast<int>(sizeof to)) == 0;
  closesocket(s);
#else
  if (s < 0) return true;  // the libraries may still find a way
  const bool routed = connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
  close(s);
#endif
  return routed;
}

std::string PortText(std::uint16_t port) {
  return std::to_string(port);
}

// Asks the UPnP gateway for the mapping of `protocol` ("UDP" or "TCP"); 0 on success, else
// UPnP's error code.
int AddUpnpMapping(Router& r, std::uint16_t port, const std::string& description,
                   const char* protocol = "UDP") {
  const std::string p = PortText(port);
  return UPNP_AddPortMapping(r.upnp.urls.controlURL, r.upnp.data.first.servicetype, p.c_str(),
                             p.c_str(), r.upnp.lanAddress.c_str(), description.c_str(), protocol,
                             nullptr, r.lease.c_str());
}

// Looks for a UPnP gateway for at most `discoverMillis` and maps the port through it.
// Returns nothing when no gateway device answered.
std::optional<MappingOutcome> TryUpnp(Router& r, std::uint16_t port, std::uint32_t lease,
                                      const std::string& description, int discoverMillis) {
  const int status = r.upnp.Find(discoverMillis, false);
  // 1: a connected gateway; 2: a gateway that calls itself not connected, as miniupnpc
  // says of one whose own outside address is a private or reserved one (a second NAT in
  // front of it). Such a gateway still forwards: the port is mapped through it all the same.
  if (status != 1 && status != 2) return std::nullopt;
  MappingOutcome out;
  std::array<char, 64> external{};
  if (UPNP_GetExternalIPAddress(r.upnp.urls.controlURL, r.upnp.data.first.servicetype,
                                external.data()) == 0) {
    external.back() = '\0';
    out.externalAddress = OutsideAddress(external.data());
  }
  r.lease = std::to_string(lease);
  int added = AddUpnpMapping(r, port, description);
  if (added == kOnlyPermanentLeases) {
    r.lease = "0";
    added = AddUpnpMapping(r, port, description);
  }
  if (added != 0) {
    out.way = MappingWay::kRefused;
    out.refusal = UpnpRefusal(added);
    return out;
  }
  r.way = MappingWay::kUpnp;
  out.way = MappingWay::kUpnp;
  out.externalPort = port;
  if (r.tcp) {
    r.tcpMapped = AddUpnpMapping(r, port, description, "TCP") == 0;
    out.tcpMapped = r.tcpMapped;
  }
  out.anotherRouterInFront =
      status == 2 || (!out.externalAddress.empty() && IsReservedIpv4(out.externalAddress));
  return out;
}

#ifdef FD_HAVE_NATPMP
// Waits for libnatpmp's answer to the request just sent, resending on its schedule, until
// `deadline`. Returns libnatpmp's result: 0 with `response` filled, or an error.
int AwaitNatpmp(natpmp_t& n, natpmpresp_t& response, Micros deadline) {
  for (;;) {
    const int r = readnatpmpresponseorretry(&n, &response);
    if (r != NATPMP_TRYAGAIN) return r;
    const Micros left = deadline - Now();
    if (left <= 0) return NATPMP_TRYAGAIN;
    timeval due{};
    getnatpmprequesttimeout(&n, &due);
    const Micros dueMicros = static_cast<Micros>(due.tv_sec) * 1'000'000 + due.tv_usec;
    const Micros wait = std::max<Micros>(0, std::min(left, dueMicros));
    timeval tv{};
    tv.tv_sec = static_cast<decltype(tv.tv_sec)>(wait / 1'000'000);
    tv.tv_usec = static_cast<decltype(tv.tv_usec)>(wait % 1'000'000);
    fd_set readable;
    FD_ZERO(&readable);
#if defined(_WIN32)
    FD_SET(static_cast<SOCKET>(n.s), &readable);  // libnatpmp keeps Winsock's socket as an int
#else
    FD_SET(n.s, &readable);
#endif
    select(static_cast<int>(n.s) + 1, &readable, nullptr, nullptr, &tv);
  }
}

// Asks the default gateway over NAT-PMP for its address and the mapping, until `deadline`.
// Returns nothing when it did not answer.
std::optional<MappingOutcome> TryNatpmp(Router& r, std::uint16_t port, std::uint32_t lease,
                                        Micros deadline) {
  if (initnatpmp(&r.natpmp, 0, 0) != 0) return std::nullopt;
  r.haveNatpmp = true;
  natpmpresp_t response{};
  if (sendpublicaddressrequest(&r.natpmp) < 0 || AwaitNatpmp(r.natpmp, response, deadline) != 0) {
    return std::nullopt;
  }
  MappingOutcome out;
  std::array<char, INET_ADDRSTRLEN> text{};
  if (inet_ntop(AF_INET, &response.pnu.publicaddress.addr, text.data(), text.size()) != nullptr) {
    out.externalAddress = OutsideAddress(text.data());
  }
  const int asked = sendnewportmappingrequest(&r.natpmp, NATPMP_PROTOCOL_UDP, port, port, lease);
  const int answer = asked < 0 ? asked : AwaitNatpmp(r.natpmp, response, deadline);
  if (answer != 0) {
    out.way = MappingWay::kRefused;
    out.refusal = "NAT-PMP error " + std::to_string(answer);
    return out;
  }
  r.way = MappingWay::kNatPmp;
  out.way = MappingWay::kNatPmp;
  out.externalPort = response.pnu.newportmapping.mappedpublicport;
  if (r.tcp) {
    // The same outside port for TCP, so that one address serves both.
    r.tcpMapped = sendnewportmappingrequest(&r.natpmp, NATPMP_PROTOCOL_TCP, port, out.externalPort,
                                            lease) >= 0 &&
                  AwaitNatpmp(r.natpmp, response, deadline) == 0 &&
                  response.pnu.newportmapping.mappedpublicport == out.externalPort;
    out.tcpMapped = r.tcpMapped;
  }
  out.anotherRouterInFront = !out.externalAddress.empty() && IsReservedIpv4(out.externalAddress);
  return out;
}
#else
std::optional<MappingOutcome> TryNatpmp(Router& /*r*/, std::uint16_t /*port*/,
                                        std::uint32_t /*lease*/, Micros /*deadline*/) {
  return std::nullopt;
}
#endif

// Renews the mapping; whether the router took it.
bool Renew(Router& r, std::uint16_t port, std::uint32_t lease, const std::string& description) {
  if (r.way == MappingWay::kUpnp) {
    if (r.tcpMapped) AddUpnpMapping(r, port, description, "TCP");
    return AddUpnpMapping(r, port, description) == 0;
  }
  if (r.way != MappingWay::kNatPmp) return false;
#ifdef FD_HAVE_NATPMP
  natpmpresp_t response{};
  if (r.tcpMapped &&
      sendnewportmappingrequest(&r.natpmp, NATPMP_PROTOCOL_TCP, port, port, lease) >= 0) {
    AwaitNatpmp(r.natpmp, response, Now() + 2'000'000);
  }
  return sendnewportmappingrequest(&r.natpmp, NATPMP_PROTOCOL_UDP, port, port, lease) >= 0 &&
         AwaitNatpmp(r.natpmp, response, Now() + 2'000'000) == 0;
#else
  static_cast<void>(lease);  // only NAT-PMP's requests name the lease here
  return false;
#endif
}

void Delete(Router& r, std::uint16_t port) {
  if (r.way == MappingWay::kUpnp) {
    const std::string p = PortText(port);
    UPNP_DeletePortMapping(r.upnp.urls.controlURL, r.upnp.data.first.servicetype, p.c_str(), "UDP",
                           nullptr);
    if (r.tcpMapped) {
      UPNP_DeletePortMapping(r.upnp.urls.controlURL, r.upnp.data.first.servicetype, p.c_str(),
                             "TCP", nullptr);
    }
  }
#ifdef FD_HAVE_NATPMP
  if (r.way == MappingWay::kNatPmp) {
    // A lifetime of 0 removes the mapping.
    natpmpresp_t response{};
    if (sendnewportmappingrequest(&r.natpmp, NATPMP_PROTOCOL_UDP, port, port, 0) >= 0) {
      AwaitNatpmp(r.natpmp, response, Now() + 1'000'000);
    }
    if (r.tcpMapped &&
        sendnewportmappingrequest(&r.natpmp, NATPMP_PROTOCOL_TCP, port, port, 0) >= 0) {
      AwaitNatpmp(r.natpmp, response, Now() + 1'000'000);
    }
  }
#endif
  r.way = MappingWay::kNone;
  r.tcpMapped = false;
}

}  // namespace

PortMapping::PortMapping(Options options)
    : options_(std::move(options)), router_(std::make_unique<Router>()) {
  router_->tcp = options_.tcp;
  RouterLease::Steps steps;
  steps.ask = [this] {
    const MappingOutcome found = Ask();
    const std::lock_guard lock(mutex_);
    outcome_ = found;
    return found.way == MappingWay::kUpnp || found.way == MappingWay::kNatPmp;
  };
  steps.renew = [this] {
    Renew(*router_, options_.port, options_.leaseSeconds, options_.description);
  };
  steps.takeBack = [this] { Delete(*router_, options_.port); };
  steps.settled = [this] {
    if (options_.settled) options_.settled(outcome());
  };
  steps.renewEvery = std::chrono::seconds(options_.leaseSeconds / 2 + 1);
  lease_ = std::make_unique<RouterLease>(std::move(steps));
}

PortMapping::~PortMapping() {
  lease_.reset();  // removes the mapping while the router's handles are still there
}

MappingOutcome PortMapping::outcome() const {
  const std::lock_guard lock(mutex_);
  return outcome_;
}

MappingOutcome PortMapping::Ask() {
  const Micros start = Now();
  const Micros deadline = start + options_.giveUpAfter;
  // Half the time for the gateway devices to answer the multicast search, the rest for
  // NAT-PMP's unicast question to the default gateway.
  const int discoverMillis = static_cast<int>(options_.giveUpAfter / 2 / 1000);
  const bool routed = RouteToSearch();
  std::optional<MappingOutcome> tried;
  if (routed) {
    tried = TryUpnp(*router_, options_.port, options_.leaseSeconds, options_.description,
                    discoverMillis);
  }
  if (routed && (!tried || tried->way == MappingWay::kRefused)) {
    std::optional<MappingOutcome> natpmp =
        TryNatpmp(*router_, options_.port, options_.leaseSeconds, deadline);
    if (natpmp && (natpmp->way != MappingWay::kRefused || !tried)) tried = natpmp;
  }
  MappingOutcome none;
  none.way = MappingWay::kNone;
  none.noRoute = !routed;
  MappingOutcome found = tried.value_or(none);
  found.settledMicros = Now() - start;
  return found;
}

}  // namespace fd::net
