// The host's side of an online match. HostCore is the protocol without sockets or threads:
// every datagram comes in through one entry point with the address it came from, and goes
// out through a transmit function, so another transport can carry it. HostLink serves a
// HostCore on one UDP socket (IPv4 and IPv6 together unless bound to one address) from a
// thread of its own.
//
// The host lets in one guest (with the player code) and up to kMaxWatchers watchers (with
// the watch code). An address that has not echoed a cookie is sent no more bytes than it
// sent and leaves no state; proofs of a code are checked a few a second for each sending
// address and each network prefix (proof_budget.h), each cookie once. Each admitted peer gets the
// newest picture (compressed, as a difference against the last picture that peer acknowledged,
// whole after a reconnect), the tones and a ping four times a second, all sealed; the guest's keys
// are collected in the order typed. A datagram that does not authenticate changes nothing. Times
// are microseconds on the steady clock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "net/guest_session.h"
#include "net/packet.h"
#include "net/peer_address.h"
#include "net/picture_codec.h"
#include "net/session_crypto.h"
#include "net/web_server.h"
#include "platform/platform.h"

namespace fd::net {

inline constexpr std::uint16_t kDefaultPort = 47650;
inline constexpr std::size_t kMaxWatchers = 32;
inline constexpr Micros kSeatHeldFor = 1'000'000;    // a guest heard this recently keeps the seat
inline constexpr std::uint32_t kCookieSeconds = 20;  // a cookie's life

// The address or port cannot be bound; what() says which and why.
class BindError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Microseconds on the steady clock, the one clock of the network code.
[[nodiscard]] Micros SteadyMicros();

// One key from the guest, numbered as the guest typed it.
struct GuestKey {
  KeyPress key;
  Micros arrivedAt = 0;
  std::uint32_t seq = 0;
};

struct PeerStats {
  Role role = Role::kGuest;
  std::string address;
  std::uint64_t bytesOut = 0;
  std::uint64_t bytesIn = 0;
  std::uint64_t peakBytesPerSecond = 0;  // the most sent in any one whole second
  Micros connectedMicros = 0;
  Micros roundTripMicros = -1;  // smoothed; -1 before the first echo
};

struct HostStatus {
  bool guestJoined = false;  // a guest has joined at some time
  bool guestAway = false;    // and has been silent for kGuestAwayAfter
  Micros guestRoundTrip = -1;
  int watchers = 0;
  int guestDropouts = 0;  // times the guest fell silent and the match was held
};

// What the host sent to and heard from addresses it had not validated, for measurements.
struct StrangerBytes {
  std::uint64_t in = 0;
  std::uint64_t out = 0;
};

// The codes of a session and the keys derived from them.
struct HostCodes {
  std::uint64_t player = 0;  // 40 bits each
  std::uint64_t watch = 0;
};

class HostCore;

class HostLink {
 public:
  struct Options {
    std::string address;  // empty: every address, IPv4 and IPv6
    std::uint16_t port = kDefaultPort;
    HostCodes codes;
  };

  // Derives the session's keys, binds the socket and starts serving. Throws BindError.
  explicit HostLink(const Options& options);
  ~HostLink();
  HostLink(const HostLink&) = delete;
  HostLink& operator=(const HostLink&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }
  // What the socket is bound to, for people: "every address (IPv4 and IPv6)" or one.
  [[nodiscard]] const std::string& boundTo() const { return boundTo_; }
  // Serves browsers too: listens on TCP on the same port number and addresses, serves the
  // browser guest's page and carries the same datagrams over its WebSocket. False when the
  // port cannot be listened on (browserProblem() says why). Call once, before the first
  // peer may come.
  bool ServeBrowsers(const std::vector<WebFile>& page, const WebServer::Limits& limits = {});
  // Whether browsers are served on TCP, and if asked for but they cannot be, why not.
  [[nodiscard]] bool servingBrowsers() const;
  [[nodiscard]] const std::string& browserProblem() const { return browserProblem_; }
  // The TCP side's figures (all zero when it does not run).
  [[nodiscard]] WebServer::Stats browserStats() const;

  // Called whenever something the match waits on arrived (a key, the guest joining or coming
  // back), from the serving thread and never under its lock; it must be safe to call from
  // another thread.
  void SetWake(std::function<void()> wake);

  // A new picture to send; pictures equal to the last one are not sent again.
  void SetPicture(const Picture& picture);
  // A tone started (hz > 0, for durationMicros) or stopped (hz 0).
  void SendTone(int hz, Micros durationMicros);

  // Under one lock: drops from the front of the guest's keys every key `allowed` refuses,
  // then takes the oldest if it arrived by `arrivedBy` (and notes when, as taken `now`).
  [[nodiscard]] std::optional<GuestKey> TakeGuestKey(const std::function<bool(KeyPress)>& allowed,
                                                     Micros arrivedBy, Micros now);

  [[nodiscard]] HostStatus status();
  // The cheap questions a key poll asks every time, without a lock: whether the match is
  // held (no guest yet, or a silent one), whether guest keys wait, the guest's smoothed
  // round trip (-1 when not known).
  [[nodiscard]] bool holding() const;
  [[nodiscard]] bool guestKeysWaiting() const;
  [[nodiscard]] Micros guestRoundTrip() const;
  // Sleeps until a wake would be called or `micros` have passed.
  void WaitForActivity(Micros micros);

  // Sends the last picture to every peer until each has it or `maxMicros` have passed,
  // then tells them the run is over and how, and stops serving.
  void Finish(Micros maxMicros, Outcome outcome);

  [[nodiscard]] std::vector<PeerStats> stats();
  [[nodiscard]] StrangerBytes strangerBytes();
  [[nodiscard]] std::vector<std::pair<std::uint32_t, Micros>> guestKeysTaken();

 private:
  struct Transport;
  std::unique_ptr<HostCore> core_;
  std::unique_ptr<Transport> transport_;
  std::uint16_t port_ = 0;
  std::string boundTo_;
  std::string address_;  // as asked for; empty for every address
  std::string browserProblem_;
};

}  // namespace fd::net
