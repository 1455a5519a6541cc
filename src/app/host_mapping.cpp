/*
 * Rewrites a host's join lines for other addresses and reports how the router answered a port
 * mapping and an IPv6 pinhole request. The constructor starts both requests, and each answer comes
 * back through its own callback, which builds its text, stores the outcome under print_ and
 * prints. The callback that completes the pair also prints the summary of the ways in. The title
 * and the JSON figures do not use those stored outcomes but ask the two request objects directly.
 */
#include "app/host_mapping.h"

#include <cstdio>
#include <utility>

namespace fd::app {

// Each pass copies up to the value of the nearest flag, writes the new address and goes on after
// the old one, so inserted text is not searched again. With address B and port 2, "--join A:1
// --code X" becomes "--join B:2 --code X".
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
    // A slash ends the value too, so a link keeps its path and code; a value that runs to the end
    // of the line stops at its size.
    const std::size_t end = std::min(line.find_first_of(" \n/", value), line.size());
    out += line.substr(at, value - at);
    // An IPv6 outside address would need brackets; the router's mapping is IPv4 only.
    out += address + ":" + std::to_string(port);
    at = end;
  }
  out += line.substr(at);
  return out;
}

namespace {

// The address must be known as well as the port forwarded, since callers write it straight into
// join lines.
bool Mapped(const net::MappingOutcome& outcome) {
  return (outcome.way == net::MappingWay::kUpnp || outcome.way == net::MappingWay::kNatPmp) &&
         !outcome.externalAddress.empty();
}

// The first "ADDRESS:PORT" after "--join " in `lines`, or empty.
std::string JoinAt(const std::string& lines) {
  const std::string flag = "--join ";
  const std::size_t at = lines.find(flag);
  if (at == std::string::npos) return {};
  const std::size_t value = at + flag.size();
  // With no space or newline after the value, the count stays huge and substr cuts it at the end
  // of the text.
  return lines.substr(value, lines.find_first_of(" \n", value) - value);
}

}  // namespace

std::vector<std::string> Ipv6Lines(const std::vector<std::string>& lines,
                                   const std::string& address, std::uint16_t port) {
  std::vector<std::string> out;
  if (address.empty()) return out;
  for (const std::string& line : lines) {
    const std::string six = WithAddress(line, "[" + address + "]", port);
    // A line that names no address comes back unchanged and is left out.
    if (six != line) out.push_back("over IPv6, " + six);
  }
  return out;
}

JoinWays WaysFor(const std::string& lanLines, const std::string& ipv6, std::uint16_t port) {
  JoinWays ways;
  ways.lan = JoinAt(lanLines);
  ways.ipv6 = ipv6.empty() ? "" : "[" + ipv6 + "]:" + std::to_string(port);
  return ways;
}

std::string WaysLine(const JoinWays& ways) {
  using net::MappingWay;
  using net::PinholeWay;
  // A pinhole still being tried holds the line back only when there is an IPv6 address; without
  // one, no pinhole was requested and its outcome would never change.
  if (ways.routerAsked && (ways.mapping.way == MappingWay::kTrying ||
                           (!ways.ipv6.empty() && ways.pinhole.way == PinholeWay::kTrying))) {
    return {};
  }
  std::vector<std::string> work = {"in this home the LAN line (" + ways.lan + ")"};
  std::vector<std::string> may;
  // The underscore is needed because "not" is an operator word in C++.
  std::vector<std::string> not_;
  if (ways.ipv6.empty()) {
    not_.emplace_back("IPv6 (this machine has no global IPv6 address)");
  } else if (net::PinholeLetsIn(ways.pinhole.way)) {
    work.push_back("from other homes with IPv6 the IPv6 line (" + ways.ipv6 + ", " +
                   net::PinholeTitleNote(ways.pinhole) + ")");
  } else {
    may.push_back("the IPv6 line (" + ways.ipv6 + ", if the router's IPv6 firewall lets it in)");
  }
  if (!ways.routerAsked) {
    not_.emplace_back("a mapped line (the router was not asked)");
  } else if (Mapped(ways.mapping) && !ways.mapping.anotherRouterInFront) {
    // An outside address counts as working only with no second router in front; otherwise the same
    // address moves to the ways that may work.
    work.push_back("from other homes the mapped line (" + ways.mapping.externalAddress + ":" +
                   std::to_string(ways.mapping.externalPort) + ")");
  } else if (Mapped(ways.mapping)) {
    may.push_back("the mapped line (" + ways.mapping.externalAddress + ":" +
                  std::to_string(ways.mapping.externalPort) +
                  ", if no other router stands in front)");
  } else {
    not_.push_back("a mapped line (" + net::MappingTitleNote(ways.mapping) + ")");
  }
  not_.emplace_back("a relayed line (no relay)");
  auto join = [](const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : ", then ") + part;
    return text;
  };
  // The order of the pushes above is the order guests are told to try: LAN, IPv6, mapped.
  std::string line = "ways in, to try in this order: " + join(work);
  if (!may.empty()) line += "; may work: " + join(may);
  std::string none;
  for (const std::string& part : not_) none += (none.empty() ? "" : ", ") + part;
  return line + "; not open: " + none;
}

HostMapping::HostMapping(std::string joinLines, std::uint16_t port, bool tcp, std::string ipv6)
    : joinLines_(std::move(joinLines)), port_(port), tcp_(tcp), ipv6_(std::move(ipv6)) {
  net::PortMapping::Options options;
  options.port = port;
  options.tcp = tcp;
  // This may run on another thread before the constructor ends, so the callbacks use only members
  // set in the initializer list or declared before mapping_, and neither mapping_ nor pinhole_.
  options.settled = [this](const net::MappingOutcome& outcome) { Settled(outcome); };
  mapping_ = std::make_unique<net::PortMapping>(std::move(options));
  if (!ipv6_.empty()) {
    net::Ipv6Pinhole::Options hole;
    hole.address = ipv6_;
    hole.port = port;
    hole.tcp = tcp;
    hole.settled = [this](const net::PinholeOutcome& outcome) { PinholeSettled(outcome); };
    pinhole_ = std::make_unique<net::Ipv6Pinhole>(std::move(hole));
  }
}

HostMapping::~HostMapping() = default;

void HostMapping::Settled(const net::MappingOutcome& outcome) {
  std::string text = net::MappingLine(outcome, port_, tcp_) + "\n";
  if (Mapped(outcome)) {
    text += WithAddress(joinLines_, outcome.externalAddress, outcome.externalPort) + "\n";
  }
  // Storing and printing share one lock, so the second outcome to arrive sees the first, and two
  // callbacks cannot both miss the summary or mix their output.
  const std::lock_guard lock(print_);
  mappingSettled_ = outcome;
  Print(std::move(text));
}

void HostMapping::PinholeSettled(const net::PinholeOutcome& outcome) {
  std::string text = net::PinholeLine(outcome, ipv6_, port_, tcp_) + "\n";
  const std::lock_guard lock(print_);
  pinholeSettled_ = outcome;
  Print(std::move(text));
}

void HostMapping::Print(std::string text) {
  // Tests ipv6_ rather than pinhole_, which the constructor may still be assigning; an empty
  // address means there is no second outcome to wait for.
  if (mappingSettled_ && (ipv6_.empty() || pinholeSettled_)) {
    JoinWays ways = WaysFor(joinLines_, ipv6_, port_);
    ways.mapping = *mappingSettled_;
    if (pinholeSettled_) ways.pinhole = *pinholeSettled_;
    text += WaysLine(ways) + "\n";
  }
  // One write of whole lines, so that they never interleave with another line of the
  // program's.
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

std::string HostMapping::DecorateTitle(std::string title) const {
  const net::MappingOutcome outcome = mapping_->outcome();
  std::string note = net::MappingTitleNote(outcome);
  if (pinhole_) {
    const std::string hole = net::PinholeTitleNote(pinhole_->outcome());
    if (!hole.empty()) note += (note.empty() ? "" : ", ") + hole;
  }
  // With nothing to note, the title keeps its LAN address too. With notes "a" and "b", title "T"
  // becomes "T (a, b)".
  if (note.empty()) return title;
  // Changes only a title that holds a join flag or link; others just gain the note.
  if (Mapped(outcome)) title = WithAddress(title, outcome.externalAddress, outcome.externalPort);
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
  // The key is absent, not null, when no pinhole was requested.
  if (pinhole_) {
    const net::PinholeOutcome hole = pinhole_->outcome();
    j["ipv6Pinhole"] = {{"way", net::PinholeWayName(hole.way)},
                        {"address", ipv6_},
                        {"tcpOpened", hole.tcpOpened},
                        {"refusal", hole.refusal},
                        {"settledMicros", hole.settledMicros}};
  }
  return j;
}

}  // namespace fd::app
