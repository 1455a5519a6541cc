// A guest's or watcher's run: no match, only the host's pictures and tones shown on a front
// end (the window, or the headless runner's script and files) and, for the guest, its keys
// sent as player 2's. The run ends with one line when the host ends it, refuses us or falls
// silent.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/online_options.h"
#include "app/rematch.h"
#include "platform/headless/key_script.h"
#include "platform/platform.h"

namespace fd {

// The front end shows the pictures and plays the tones; keys it hands over (a guest's) go
// to the host as player 2's.
struct PeerRun {
  Platform& front;
  std::function<void(const std::string&)> setTitle;  // may be empty
  // Ends the front end's sleep early, from any thread; may be empty. With it the loop
  // sleeps on the front end until a datagram, a key or its next resend is due.
  std::function<void()> wake;
  // Between looks, sleep on the network rather than on the front end (which then only
  // hands over keys when asked).
  bool sleepOnNetwork = false;
  // Called on every look with the newest picture (and whether it is new since the last
  // call), how many keys have been sent so far and the time; the keys it returns go to the
  // host as the guest's. May be empty.
  std::function<std::vector<KeyPress>(const Picture&, bool changed, std::size_t keysSent,
                                      Micros now)>
      react;
  // Take no keys from the front end until the match's picture shows (a script's keys).
  bool keysOnceMatchShows = false;
  // With `wake`, the longest the loop sleeps on the front end between looks, microseconds
  // (0: the usual 25 ms). Only the link's own resends wait for it: a key goes out as soon
  // as the front end hands it over, and a datagram ends the sleep.
  Micros wokenServeStep = 0;
};

struct PeerResult {
  // 0 after a match the host ended, or when the person closed the window; 1 otherwise.
  int exitCode = 0;
  std::string message;               // the one line to print, if any
  std::vector<std::uint8_t> pixels;  // the last picture received
  Picture picture{};                 // its look; pixels point into `pixels`
  std::uint64_t pictures = 0;
  std::uint64_t bytesIn = 0;
  std::uint64_t bytesOut = 0;
  Micros roundTrip = -1;
  std::vector<Micros> keySentAt;
  std::vector<Micros> pingDelays;
  app::Score score;  // the matches each player has won, as the end screens showed them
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

}  // namespace fd
