#include "app/host_mapping.h"

#include <cstdio>
#include <utility>

namespace fd::app {

std::string WithAddress(const std::string& line, const std::string& address, std::uint16_t port) {
  std::string out;
  std::size_t at = 0;
  for (;;) {
    std::size_t next = std::string::npos;
    std::size_t skip = 0;
    for (const std::string_view flag :
         {std::string_view("--join "), std::string_view("--watch "), std::string_view("http://")}) {
      const std::size_t found = line.find(flag, at);
      if (found < next) {
        next = found;
        skip = flag.size();
      }
    }
    if (next == std::string::npos) break;
    const std::size_t value = next + skip;
    const std::size_t end = std::min(line.find_first_of(" \n/", value), line.size());
    out += line.substr(at, value - at);
    // An IPv6 outside address would need brackets; the router's mapping is IPv4 only.
    out += address + ":" + std::to_string(port);
    at = end;
  }
  out += line.substr(at);
  return out;
}

HostMapping::HostMapping(std::string joinLines, std::uint16_t port, bool tcp)
    : joinLines_(std::move(joinLines)), port_(port), tcp_(tcp) {
  net::PortMapping::Options options;
  options.port = port;
  options.tcp = tcp;
  options.settled = [this](const net::MappingOutcome& outcome) { Settled(outcome); };
  mapping_ = std::make_unique<net::PortMapping>(std::move(options));
}

HostMapping::~HostMapping() = default;

void HostMapping::Settled(const net::MappingOutcome& outcome) {
  // On the mapping's thread: one write of whole lines, so that they never interleave with
  // another line of the program's.
  std::string text = net::MappingLine(outcome, port_, tcp_) + "\n";
  const bool mapped =
      outcome.way == net::MappingWay::kUpnp || outcome.way == net::MappingWay::kNatPmp;
  if (mapped && !outcome.externalAddress.empty()) {
    text += WithAddress(joinLines_, outcome.externalAddress, outcome.externalPort) + "\n";
  }
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

std::string HostMapping::DecorateTitle(std::string title) const {
  const net::MappingOutcome outcome = mapping_->outcome();
  const std::string note = net::MappingTitleNote(outcome);
  if (note.empty()) return title;
  const bool mapped =
      outcome.way == net::MappingWay::kUpnp || outcome.way == net::MappingWay::kNatPmp;
  if (mapped && !outcome.externalAddress.empty()) {
    title = WithAddress(title, outcome.externalAddress, outcome.externalPort);
  }
  return title + " (" + note + ")";
}

nlohmann::ordered_json HostMapping::Json() const {
  const net::MappingOutcome outcome = mapping_->outcome();
  nlohmann::ordered_json j;
  j["way"] = net::MappingWayName(outcome.way);
  j["externalAddress"] = outcome.externalAddress;
  j["externalPort"] = outcome.externalPort;
  j["anotherRouterInFront"] = outcome.anotherRouterInFront;
  j["tcpMapped"] = outcome.tcpMapped;
  j["refusal"] = outcome.refusal;
  j["settledMicros"] = outcome.settledMicros;
  return j;
}

}  // namespace fd::app
