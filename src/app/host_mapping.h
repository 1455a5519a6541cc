// The hosting program's side of the router's port mapping and its IPv6 pinhole: it starts
// both beside the host's link, says on standard output what came of each (with the join
// line at the router's outside address when the port is forwarded) and then which ways in
// work, in the order a guest should try them; puts it in the window's title and the
// runner's figures, and takes the mapping and the pinhole back however the program ends:
// the object going, or an end asked for by a signal, which the program's own watch turns
// into an ordinary end.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "net/ipv6_pinhole.h"
#include "net/port_mapping.h"
#include "platform/os.h"
#include "platform/platform_wrapper.h"

namespace fd::app {

// Replaces the address after every "--join ", "--watch " and "http://" in `line` with
// `address`:`port`, so that a line (or a link) made for the LAN serves from outside.
[[nodiscard]] std::string WithAddress(const std::string& line, const std::string& address,
                                      std::uint16_t port);

// The host's lines again for its IPv6 address (`address` without brackets, `port` the UDP
// port), each marked as the IPv6 one; none when `address` is empty.
[[nodiscard]] std::vector<std::string> Ipv6Lines(const std::vector<std::string>& lines,
                                                 const std::string& address, std::uint16_t port);

// Which ways into the match work, for the line that lists them.
struct JoinWays {
  std::string lan;   // the LAN line's ADDRESS:PORT
  std::string ipv6;  // the IPv6 line's [ADDRESS]:PORT; empty when the host has none
  net::MappingOutcome mapping;
  net::PinholeOutcome pinhole;
  // False when the host leaves the router alone: nothing is mapped, no pinhole opened, and
  // the outcomes above are not waited for.
  bool routerAsked = true;
};

// The ways in before the router's outcomes: the LAN line's address from `lanLines` (as
// printed), and the IPv6 one at `ipv6` (without brackets; none when empty) and `port`.
[[nodiscard]] JoinWays WaysFor(const std::string& lanLines, const std::string& ipv6,
                               std::uint16_t port);

// One line that names every way in a guest may take, those that work first in the order to
// try them (this home's LAN, then IPv6, then the router's mapping), then those that may, then
// those that do not; empty while the router is still being asked.
[[nodiscard]] std::string WaysLine(const JoinWays& ways);

class HostMapping {
 public:
  // `joinLines` are the host's lines for the LAN that name its IPv4 address (one line or
  // several, as printed); `port` is the host's UDP port; with `tcp` the same TCP port is
  // mapped too. With `ipv6` (this machine's IPv6 address, which the host serves) the
  // router is asked to open its IPv6 firewall to the same ports.
  HostMapping(std::string joinLines, std::uint16_t port, bool tcp = false, std::string ipv6 = {});
  ~HostMapping();
  HostMapping(const HostMapping&) = delete;
  HostMapping& operator=(const HostMapping&) = delete;

  // The title with what the mapping brought: the outside join line in place of the LAN one
  // while the host waits, and a short note at the end. Game thread.
  [[nodiscard]] std::string DecorateTitle(std::string title) const;

  // The outcome for the runner's figures.
  [[nodiscard]] nlohmann::ordered_json Json() const;

  // Takes the mapping and the pinhole back now.
  void Remove() {
    mapping_->Remove();
    if (pinhole_) pinhole_->Remove();
  }

 private:
  // On the mapping's or the pinhole's thread, once each has settled.
  void Settled(const net::MappingOutcome& outcome);
  void PinholeSettled(const net::PinholeOutcome& outcome);
  // Prints `text` and, once both have settled, the line of the ways in; under `print_`.
  void Print(std::string text);

  std::string joinLines_;
  std::uint16_t port_;
  bool tcp_;          // browser guests are served on the same TCP port
  std::string ipv6_;  // this machine's IPv6 address; empty: no pinhole is asked for
  std::mutex print_;  // one settled outcome printed at a time
  std::optional<net::MappingOutcome> mappingSettled_;  // under print_
  std::optional<net::PinholeOutcome> pinholeSettled_;  // under print_
  std::unique_ptr<net::PortMapping> mapping_;          // last: their threads call back
  std::unique_ptr<net::Ipv6Pinhole> pinhole_;
};

// Ends the program as the window does when a signal asks for the end (SIGINT, SIGTERM;
// Ctrl+C on Windows): the next key look or wait throws ProgramEnd, so the host finishes
// its run and takes the mapping back on the way out. For the runner, which has no window
// to watch for it.
class EndOnRequest final : public PlatformWrapper {
 public:
  explicit EndOnRequest(Platform& inner) : PlatformWrapper(inner) {}

  void TakeKeys(KeySink& sink, KeyAsk ask) override {
    ThrowIfAsked();
    inner().TakeKeys(sink, ask);
  }
  void WaitUntil(Micros deadline) override {
    ThrowIfAsked();
    inner().WaitUntil(deadline);
    ThrowIfAsked();
  }

 private:
  static void ThrowIfAsked() {
    if (os::EndRequestWatch::Requested()) throw ProgramEnd{ProgramEnd::Why::kEnded, 0};
  }

  os::EndRequestWatch watch_;
};

}  // namespace fd::app
