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

#include <CLI/CLI.hpp>
#include <memory>

#include "app/host_mapping.h"
#include "app/rematch.h"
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
  std::string code;  // as typed; a host with none picks one
  bool fairDelay = true;
  double maxSeconds = 120.0;           // the host's run, headless
  bool portMapping = false;            // the host asks the router to forward its port
  bool rematch = false;                // the host asks for another match after each
  std::string program = "forestduel";  // begins the host's lines on standard output
};

// The online options as typed, before they are checked.
struct OnlineCli {
  std::optional<std::string> host;  // headless: the port; the window: a flag, see hostFlag
  bool hostFlag = false;
  std::optional<std::string> port, join, watch, code;
  bool noFairDelay = false;
  bool realtime = false;       // headless: polls and waits take real time
  Micros keyMicros = 150'000;  // headless, real time: between the script's keys
  double maxSeconds = 120.0;
  std::optional<std::string> record, netState;
  bool noPortMapping = false;  // the window: hosting maps the port unless told not to
  bool portMapping = false;    // the runner: hosting maps the port only when told to
  bool rematch = false;        // the runner: the host asks for another match only when told to
};

// The window's options: --host [--port N], --join ADDRESS[:PORT], --watch ADDRESS[:PORT],
// --code CODE, --no-fair-delay, --no-port-mapping.
void AddWindowOnlineOptions(CLI::App& app, OnlineCli& cli);
// The headless runner's: --host PORT, --join ADDRESS:PORT, --watch ADDRESS:PORT, --code,
// --no-fair-delay, --realtime, --key-ms, --max-seconds, --record FILE, --net-state FILE,
// --port-mapping.
void AddHeadlessOnlineOptions(CLI::App& app, OnlineCli& cli);

// Checks the options and says what to run. Throws app::UsageError.
[[nodiscard]] OnlineOptions ReadOnlineOptions(const OnlineCli& cli);

// Splits "ADDRESS[:PORT]" (an IPv6 address in brackets). Throws app::UsageError.
void ParsePeerAddress(const std::string& text, std::string* address, std::uint16_t* port);

// The join code's bits from what was typed. Throws app::UsageError.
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
  // Ends the front end's sleep early, from any thread; may be empty. With it the loop
  // sleeps on the front end until a datagram, a key or its next resend is due.
  std::function<void()> wake;
  // Between looks, sleep on the network rather than on the front end (which then only
  // hands over keys when asked).
  bool sleepOnNetwork = false;
};

struct PeerResult {
  int exitCode = 0;
  std::string message;               // the one line to print, when the run failed
  std::vector<std::uint8_t> pixels;  // the last picture received
  Picture picture{};                 // its look; pixels point into `pixels`
  std::uint64_t pictures = 0;
  std::uint64_t bytesIn = 0;
  std::uint64_t bytesOut = 0;
  Micros roundTrip = -1;
  std::vector<Micros> keySentAt;
  std::vector<Micros> pingDelays;
};

[[nodiscard]] PeerResult RunPeer(const OnlineOptions& options, const PeerRun& run);

// A headless guest or watcher: the script's keys typed one every keyMicros, the last
// picture written to `png` and what it knows to `state` however the run ended. Returns the
// exit code.
[[nodiscard]] int RunHeadlessPeer(const OnlineOptions& options, std::vector<ScriptItem> script,
                                  Micros keyMicros, const std::optional<std::string>& png,
                                  const std::optional<std::string>& state);

// The peer's --state: what it knows.
[[nodiscard]] std::string PeerStateJson(const PeerResult& result);

// The host's network figures, for measurements, with the router's port mapping if any.
[[nodiscard]] std::string HostNetJson(net::HostLink& link, const net::HostPlatform& host,
                                      const app::HostMapping* mapping = nullptr);

// A hosted match: the link, and the host's platform around the one the match runs on.
class OnlineHost {
 public:
  // Binds the port (throws net::BindError) and prints the join line on standard output.
  // `wakeInner` ends a sleep of the inner platform early, from any thread.
  OnlineHost(const OnlineOptions& options, Platform& inner, const std::function<void()>& wakeInner,
             std::function<void(const std::string&)> setTitle, Micros runUntil);
  ~OnlineHost();
  OnlineHost(const OnlineHost&) = delete;
  OnlineHost& operator=(const OnlineHost&) = delete;

  [[nodiscard]] Platform& platform();
  [[nodiscard]] net::HostLink& link() { return *link_; }
  [[nodiscard]] const net::HostPlatform& host() const { return *host_; }
  // The router's port mapping, when the host asked for one.
  [[nodiscard]] const app::HostMapping* mapping() const { return mapping_.get(); }

  // The score so far, for the titles.
  void SetScore(const app::Score& score) { score_ = score; }
  // The guest may answer the program's question on the text screen while it is asked.
  void SetGuestAnswers(bool on) { host_->SetGuestAnswers(on); }

  // The run is over: the last picture goes to the peers and they are told.
  void Finish(const Picture& last);

 private:
  std::unique_ptr<net::HostLink> link_;
  std::unique_ptr<net::HostPlatform> host_;
  std::unique_ptr<app::HostMapping> mapping_;  // after the link: removed before it closes
  app::Score score_;
};

}  // namespace fd
