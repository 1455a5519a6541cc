// Online play for the programs: what the --host, --join and --watch options ask for, and
// the runs they start. A host runs the match on its own platform wrapped in the network
// host's; a guest or watcher runs no match and shows the host's pictures on a front end
// (the window, or the headless runner's script and files). Each failure is one line on
// standard error and exit code 1; a malformed option is exit code 2.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/host_link.h"
#include "net/host_platform.h"
#include "platform/headless/key_script.h"
#include "platform/platform.h"

namespace fd {

struct OnlineOptions {
  enum class Mode : std::uint8_t { kOff, kHost, kJoin, kWatch };
  Mode mode = Mode::kOff;
  std::string address;  // --join / --watch: ADDRESS[:PORT]
  std::uint16_t port = net::kDefaultPort;
  std::string code;     // as typed; a host with none picks one
  bool fairDelay = true;
  double maxSeconds = 120.0;  // the host's run, headless
};

// A malformed online option; the message is printed as is (exit code 2).
struct OnlineUsageError {
  std::string message;
};

// Splits "ADDRESS[:PORT]" (an IPv6 address in brackets). Throws OnlineUsageError.
void ParsePeerAddress(const std::string& text, std::string* address, std::uint16_t* port);

// The join code's bits from what was typed. Throws OnlineUsageError.
[[nodiscard]] std::uint64_t ParseCodeOption(const std::string& text);

// This machine's address as others would type it, as well as it can be told.
[[nodiscard]] std::string OwnAddress();

// The line that tells the other player how to join.
[[nodiscard]] std::string JoinLine(std::uint16_t port, std::uint64_t code);

// The record of a host's run as a key script for the headless runner.
[[nodiscard]] std::string RecordJson(const std::vector<ScriptItem>& record);

// A guest's or watcher's run. The front end shows the pictures and plays the tones; keys it
// hands over (a guest's) go to the host as player 2's. `sleep` waits up to the microseconds
// given for the front end or the network.
struct PeerRun {
  Platform& front;
  std::function<void(const std::string&)> setTitle;  // may be empty
  bool stopWhenScriptUsedUp = false;
};

struct PeerResult {
  int exitCode = 0;
  std::string message;  // the one line to print, when the run failed
  std::vector<std::uint8_t> pixels;  // the last picture received
  Picture picture{};                 // its look; pixels point into `pixels`
  std::uint64_t pictures = 0;
  std::uint64_t bytesIn = 0;
  std::uint64_t bytesOut = 0;
  Micros roundTrip = -1;
  std::vector<Micros> keySentAt;
};

[[nodiscard]] PeerResult RunPeer(const OnlineOptions& options, const PeerRun& run);

// The peer's --state: what it knows.
[[nodiscard]] std::string PeerStateJson(const PeerResult& result);

// The host's network figures, for measurements.
[[nodiscard]] std::string HostNetJson(net::HostLink& link);

}  // namespace fd
