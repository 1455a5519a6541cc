// The joining side of an online match, for the guest and for watchers: it asks the host in
// with the join code, puts the pictures back together from their pieces, keeps the tones
// to play, and sends the guest's keys, repeating every key the host has not acknowledged.
// It runs no match. It is served from the caller's loop: Serve reads whatever has arrived
// and sends what is due, and never blocks. Only datagrams from the host's address with the
// session's token count. Times are microseconds on the steady clock.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/packet.h"
#include "net/picture_codec.h"
#include "platform/platform.h"

namespace fd::net {

// The host's address cannot be read or reached; what() says why.
class AddressError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class GuestLink {
 public:
  enum class Phase : std::uint8_t {
    kJoining,
    kIn,
    kOver,          // the host said the match is over
    kRejected,      // reason in rejectReason()
    kOtherVersion,  // the host speaks hostVersion()
    kHostGone,      // nothing from the host for kPeerGoneAfter
  };

  struct Options {
    std::string host;
    std::uint16_t port = 0;
    std::uint64_t code = 0;
    Role role = Role::kGuest;
  };

  // Resolves the host's address and opens the socket. Throws AddressError.
  explicit GuestLink(const Options& options);
  ~GuestLink();
  GuestLink(const GuestLink&) = delete;
  GuestLink& operator=(const GuestLink&) = delete;

  void Serve(Micros now);
  // Waits up to `micros` for a datagram to arrive; true when one is waiting to be read.
  // Only looks at the socket, so another thread may wait here while Serve reads.
  bool WaitForDatagram(Micros micros);

  // Queues a key for the host (the guest only); false when too many wait unacknowledged.
  bool SendKey(KeyPress key, Micros now);

  [[nodiscard]] Phase phase() const { return phase_; }
  [[nodiscard]] RejectReason rejectReason() const { return rejectReason_; }
  [[nodiscard]] int hostVersion() const { return hostVersion_; }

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
  // How long each ping took to arrive, by the host's clock against this one: a one-way
  // delay only when both run on one machine's clock (for measurements), at most 10,000.
  [[nodiscard]] const std::vector<Micros>& pingDelays() const { return pingDelays_; }
  // When each key was handed to the socket the first time, by key number (from 1).
  [[nodiscard]] const std::vector<Micros>& keySentAt() const { return keySentAt_; }

  // A datagram as if it had arrived from `fromHost` (the host's address or not); for tests.
  void HandleForTest(std::span<const std::uint8_t> bytes, bool fromHost, Micros now);

 private:
  struct Socket;
  void Handle(std::span<const std::uint8_t> bytes, bool fromHost, Micros now);
  void OnChunk(const PictureChunk& chunk, Micros now);
  void Send(const Message& message);
  void SendAck();
  void SendInput(Micros now);

  std::unique_ptr<Socket> socket_;
  Role role_ = Role::kGuest;
  std::uint64_t code_ = 0;
  Phase phase_ = Phase::kJoining;
  RejectReason rejectReason_ = RejectReason::kWrongCode;
  int hostVersion_ = 0;
  std::uint64_t token_ = 0;
  Micros startedAt_ = -1;
  Micros lastHeard_ = 0;
  Micros lastHello_ = -1;
  Micros lastAck_ = 0;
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
