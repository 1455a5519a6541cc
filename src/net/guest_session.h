// The joining side's protocol, for the guest and for watchers, without sockets, threads or
// clocks of its own: datagrams from the host's address go in through Receive, datagrams
// for the host come out of TakeOutgoing, and time comes in as a value. GuestLink carries
// it over UDP; a browser can carry the very same datagrams over a WebSocket.
//
// It asks the host in (Hello, then the host's cookie and salt, then a Join with a proof of
// the code), derives the session's keys from the host's Opening, opens and checks every
// sealed datagram against its replay window, puts the pictures back together from their
// pieces, keeps the tones to play, and sends the guest's keys, repeating every key the host
// has not acknowledged. A datagram that does not authenticate changes nothing. A refusal
// sealed in an Opening is believed at once; what cannot be authenticated (a clear refusal
// that echoes our nonce, another version's datagram) is only a hint, heeded while joining:
// the session keeps trying for kHintFor and ends with the hint only if nothing better came.
// Times are microseconds.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "net/packet.h"
#include "net/picture_codec.h"
#include "net/session_crypto.h"
#include "platform/platform.h"

namespace fd::net {

inline constexpr Micros kGuestAwayAfter = 3'000'000;  // a silent guest holds the match
inline constexpr Micros kPeerGoneAfter = 10'000'000;  // a silent peer is let go
// A refused seat is asked for again this long before the refusal counts: a restarted guest
// waits here for the host to notice that the old one fell silent.
inline constexpr Micros kSeatRetryFor = 2'500'000;
// How long a joining session keeps trying after a refusal it cannot authenticate.
inline constexpr Micros kHintFor = 5'000'000;

class GuestSession {
 public:
  enum class Phase : std::uint8_t {
    kJoining,
    kIn,
    kOver,          // the host said the run is over, and how (outcome())
    kRejected,      // reason in rejectReason()
    kOtherVersion,  // the host speaks hostVersion()
    kHostGone,      // nothing from the host for kPeerGoneAfter
  };

  struct Options {
    std::uint64_t code = 0;  // the code's 40 bits: the player code or the watch code
    Role role = Role::kGuest;
  };

  explicit GuestSession(const Options& options);

  // A datagram that came from the host's address.
  void Receive(std::span<const std::uint8_t> bytes, Micros now);
  // Sends whatever is due: hellos and joins while joining, acknowledgements, repeated keys.
  void Tick(Micros now);
  // When Tick next has something to send, on Tick's clock (microseconds): a loop may sleep
  // until then or a datagram. kNever once the session has ended; at most `now` for
  // something due at once.
  [[nodiscard]] Micros DueBy() const;
  static constexpr Micros kNever = INT64_MAX;
  // The datagrams to send to the host, oldest first.
  [[nodiscard]] std::vector<std::vector<std::uint8_t>> TakeOutgoing();

  // Queues a key for the host (the guest only); false when too many wait unacknowledged.
  bool SendKey(KeyPress key, Micros now);

  [[nodiscard]] Phase phase() const { return phase_; }
  [[nodiscard]] RejectReason rejectReason() const { return rejectReason_; }
  [[nodiscard]] int hostVersion() const { return hostVersion_; }
  [[nodiscard]] Outcome outcome() const { return outcome_; }

  // The newest whole picture; pictureVersion() counts them, 0 before the first.
  [[nodiscard]] Picture picture() const;
  [[nodiscard]] std::uint64_t pictureVersion() const { return pictureVersion_; }

  // Tones that arrived and have not been taken, oldest first.
  [[nodiscard]] std::vector<ToneEvent> TakeTones();

  [[nodiscard]] Micros roundTrip() const { return roundTrip_; }  // -1 when not known
  [[nodiscard]] bool guestAway() const { return guestAway_; }
  [[nodiscard]] bool guestJoined() const { return guestJoined_; }
  [[nodiscard]] std::uint64_t bytesIn() const { return bytesIn_; }
  [[nodiscard]] std::uint64_t bytesOut() const { return bytesOut_; }
  [[nodiscard]] std::uint64_t datagramsRefused() const { return refused_; }
  // Keys acknowledged by the host so far.
  [[nodiscard]] std::uint32_t keysAcknowledged() const { return ackedKey_; }
  // How long each ping took to arrive, by the host's clock against this one: a one-way
  // delay only when both run on one machine's clock (for measurements), at most 10,000.
  [[nodiscard]] const std::vector<Micros>& pingDelays() const { return pingDelays_; }
  // When each key first went to the host, by key number (from 1): when it was handed over,
  // or for a key typed while joining, when the session was welcomed.
  [[nodiscard]] const std::vector<Micros>& keySentAt() const { return keySentAt_; }

 private:
  void Start(Micros now);
  void NewAttempt(Micros now);
  void HandleCookie(const CookieReply& cookie, Micros now);
  void HandleReject(const Reject& reject, Micros now);
  void Hint(Phase phase, RejectReason reason, int version, Micros now);
  void HandleOpening(const Opening& opening, Micros now);
  void HandleRefusal(const Refusal& refusal, Micros now);
  void HandleSealed(const Sealed& sealed, Micros now);
  void HandleWelcome(const Welcome& welcome, const SessionKeys& keys, std::uint64_t counter,
                     Micros now);
  void TickJoining(Micros now);
  void HandlePing(const Ping& ping, Micros now);
  void HandleChunk(const PictureChunk& chunk, Micros now);
  void HandleTone(const ToneEvent& tone);
  void HandleInputAck(const InputAck& ack);
  void HandleOver(const Over& over);
  void Out(std::vector<std::uint8_t> bytes);
  void Send(const Message& message);
  void SendJoin();
  void SendAck(Micros now);
  [[nodiscard]] Micros ResendAfter() const;
  void SendInput(Micros now);

  Role role_ = Role::kGuest;
  std::uint64_t code_ = 0;
  Phase phase_ = Phase::kJoining;
  RejectReason rejectReason_ = RejectReason::kWrongCode;
  int hostVersion_ = 0;
  Outcome outcome_ = Outcome::kClosed;
  std::vector<std::vector<std::uint8_t>> outgoing_;

  // Joining: this attempt's nonce, and once the host answered, its cookie; once welcomed,
  // the session's keys.
  PeerNonce nonce_{};
  std::optional<Join> join_;
  std::optional<Salt> salt_;  // the salt codeKey_ was derived with
  Key codeKey_{};
  SessionKeys keys_;
  std::uint64_t sendCounter_ = 0;
  ReplayWindow window_;
  Micros attemptAt_ = -1;
  Micros seatRefusedAt_ = -1;
  Micros nextAttemptAt_ = -1;  // after a refused seat: when to ask again
  // The first refusal that could not be authenticated, and what it said.
  struct Hinted {
    Micros at = -1;
    Phase phase = Phase::kRejected;
    RejectReason reason = RejectReason::kWrongCode;
    int version = 0;
  } hint_;

  Micros startedAt_ = -1;
  Micros lastHeard_ = 0;
  Micros lastHello_ = -1;
  Micros lastAck_ = 0;
  bool ackDue_ = false;  // a piece came since the last acknowledgement
  Micros lastInput_ = 0;

  // Pictures: the newest few whole ones (to apply differences to), the one being put
  // together.
  std::deque<std::pair<std::uint32_t, PackedPicture>> pictures_;
  std::vector<std::uint8_t> pixels_;
  std::uint64_t pictureVersion_ = 0;
  struct Partial {
    std::uint32_t seq = 0;
    std::uint32_t base = 0;
    std::uint32_t total = 0;
    std::uint64_t mask = 0;
    std::vector<std::uint8_t> bytes;
  } partial_;

  std::vector<ToneEvent> tones_;
  std::uint32_t toneSeq_ = 0;

  // Keys: numbered from 1; those from ackedKey_ + 1 on wait for the host's word.
  std::deque<WireKey> unacked_;
  std::uint32_t ackedKey_ = 0;
  std::uint32_t nextKey_ = 1;
  bool inputDue_ = false;
  std::vector<Micros> keySentAt_;
  std::vector<Micros> pingDelays_;

  Micros roundTrip_ = -1;
  bool guestAway_ = false;
  bool guestJoined_ = false;
  std::uint64_t bytesIn_ = 0;
  std::uint64_t bytesOut_ = 0;
  std::uint64_t refused_ = 0;
};

}  // namespace fd::net
