// The host's side of an online match: one UDP socket, served by a thread of its own, that
// lets in one guest and up to kMaxWatchers watchers with the join code, sends each of them
// the newest picture (compressed, as a difference against the last picture that peer
// acknowledged, whole after a reconnect), the tones and a ping four times a second, and
// collects the guest's keys in the order typed. Datagrams from unknown addresses or with a
// wrong session token change nothing. All times are microseconds on the steady clock.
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

#include "net/packet.h"
#include "net/picture_codec.h"
#include "platform/platform.h"

namespace fd::net {

inline constexpr std::uint16_t kDefaultPort = 47650;
inline constexpr std::size_t kMaxWatchers = 32;
inline constexpr Micros kGuestAwayAfter = 3'000'000;  // a silent guest holds the match
inline constexpr Micros kPeerGoneAfter = 10'000'000;  // a silent peer is let go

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

class HostLink {
 public:
  struct Options {
    std::string address = "0.0.0.0";
    std::uint16_t port = kDefaultPort;
    std::uint64_t code = 0;
  };

  // Binds the socket and starts serving. Throws BindError.
  explicit HostLink(const Options& options);
  ~HostLink();
  HostLink(const HostLink&) = delete;
  HostLink& operator=(const HostLink&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }

  // Called from the serving thread whenever something the match waits on arrived (a key,
  // the guest joining or coming back); it must be safe to call from another thread.
  void SetWake(std::function<void()> wake);

  // A new picture to send; pictures equal to the last one are not sent again.
  void SetPicture(const Picture& picture);
  // A tone started (hz > 0, for durationMicros) or stopped (hz 0).
  void SendTone(int hz, Micros durationMicros);

  // The oldest key from the guest not yet taken.
  [[nodiscard]] std::optional<GuestKey> PeekGuestKey();
  void PopGuestKey();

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
  // then tells them the match is over and stops serving.
  void Finish(Micros maxMicros);

  [[nodiscard]] std::vector<PeerStats> stats();

  // Taken-key times for measurements: when each guest key was handed to the game.
  void NoteGuestKeyTaken(std::uint32_t seq, Micros at);
  [[nodiscard]] std::vector<std::pair<std::uint32_t, Micros>> guestKeysTaken();

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace fd::net
