// The hosting program's side of the router's port mapping: it starts the mapping beside
// the host's link, says on standard output what came of it (with the join line at the
// router's outside address when the port is forwarded), puts it in the window's title and
// the runner's figures, and takes the mapping back however the program ends: the object
// going, or an end asked for by a signal, which the program's own watch turns into an
// ordinary end.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "net/port_mapping.h"
#include "platform/os.h"
#include "platform/platform_wrapper.h"

namespace fd::app {

// Replaces the address after every "--join ", "--watch " and "http://" in `line` with
// `address`:`port`, so that a line (or a link) made for the LAN serves from outside.
[[nodiscard]] std::string WithAddress(const std::string& line, const std::string& address,
                                      std::uint16_t port);

class HostMapping {
 public:
  // `joinLines` are the host's lines for the LAN that name its address (one line or
  // several, as printed); `port` is the host's UDP port; with `tcp` the same TCP port is
  // mapped too.
  HostMapping(std::string joinLines, std::uint16_t port, bool tcp = false);
  ~HostMapping();
  HostMapping(const HostMapping&) = delete;
  HostMapping& operator=(const HostMapping&) = delete;

  // The title with what the mapping brought: the outside join line in place of the LAN one
  // while the host waits, and a short note at the end. Game thread.
  [[nodiscard]] std::string DecorateTitle(std::string title) const;

  // The outcome for the runner's figures.
  [[nodiscard]] nlohmann::ordered_json Json() const;

  // Takes the mapping back now.
  void Remove() { mapping_->Remove(); }

 private:
  void Settled(const net::MappingOutcome& outcome);

  std::string joinLines_;
  std::uint16_t port_;
  bool tcp_;                                   // browser guests are served on the same TCP port
  std::unique_ptr<net::PortMapping> mapping_;  // last: its thread calls Settled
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
