// The host's protocol without sockets, threads or clocks of its own (HostLink serves it on
// UDP): datagrams come in through Handle with the address they came from, and go out
// through the transmit function the core is given. Not thread-safe: its owner holds one
// lock around every call, except the three atomic questions a key poll asks.
//
// Peers it knows go through explicit states, changed only by Transition:
//   joining   - the record of a Join just proven (cookie and code), before its welcome;
//   validated - welcomed; its address echoed our cookie, so it may be sent more than it sent;
//   playing   - a sealed datagram from it opened: it holds the session's keys;
//   silent    - nothing from it for kGuestAwayAfter (the guest's silence holds the match);
//   gone      - let go (a watcher silent for kPeerGoneAfter, a guest replaced).
// An address that has not echoed a cookie has no record at all.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

#include "net/host_link.h"
#include "net/proof_budget.h"

namespace fd::net {

// Cookies whose Join had its proof checked, remembered at most this many at once (each for
// a cookie's life, kCookieSeconds): beyond it no proof is checked until some are let go.
inline constexpr std::size_t kMaxSpentCookies = 262'144;

// The cookies of Joins whose proof was checked, each until it can no longer be fresh: a
// cookie buys one check, so a failed guess burns it, and an admitted Join replayed at any
// time in its cookie's life admits no one. Kept as 8 bytes of each cookie's MAC (which no
// one but the host can choose), in the order they came.
class SpentCookies {
 public:
  [[nodiscard]] bool Contains(const Cookie& cookie) const;
  // Lets go of those past a cookie's life; then whether there is room for one more.
  [[nodiscard]] bool Room(Micros now);
  void Add(const Cookie& cookie, Micros now);
  [[nodiscard]] std::size_t size() const { return order_.size(); }

 private:
  std::unordered_set<std::uint64_t> spent_;
  std::deque<std::pair<std::uint64_t, Micros>> order_;  // when each was checked
};

enum class PeerState : std::uint8_t { kJoining, kValidated, kPlaying, kSilent, kGone };

class HostCore {
 public:
  using Transmit = std::function<void(const PeerAddress& to, std::span<const std::uint8_t>)>;

  // Derives both codes' keys (two Argon2id hashes) with a fresh salt.
  HostCore(const HostCodes& codes, Transmit transmit, Micros now);
  ~HostCore();
  HostCore(const HostCore&) = delete;
  HostCore& operator=(const HostCore&) = delete;

  // The one entry point for what arrives: a datagram from `from`.
  void Handle(std::span<const std::uint8_t> bytes, const PeerAddress& from, Micros now);
  // Pings, resends, held-back pictures, silences; call every kTickMicros or so.
  void Tick(Micros now);
  static constexpr Micros kTickMicros = 20'000;

  // A new picture; false when it equals the last one (and nothing is sent).
  bool SetPicture(std::shared_ptr<const PackedPicture> picture, Micros now);
  void SendTone(int hz, Micros durationMicros, Micros now);
  void SendOver(Outcome outcome, Micros now);
  // Every peer still heard from has the newest picture.
  [[nodiscard]] bool AllHaveLatest(Micros now);

  [[nodiscard]] std::optional<GuestKey> TakeGuestKey(const std::function<bool(KeyPress)>& allowed,
                                                     Micros arrivedBy, Micros now);

  // Whether something the match waits on happened since the last call.
  [[nodiscard]] bool TakeWake();

  [[nodiscard]] HostStatus status(Micros now) const;
  [[nodiscard]] std::vector<PeerStats> stats(Micros now) const;
  [[nodiscard]] StrangerBytes strangerBytes() const { return strangers_; }
  [[nodiscard]] const std::vector<std::pair<std::uint32_t, Micros>>& guestKeysTaken() const {
    return taken_;
  }
  // The guest's state, kGone when there is none; for tests.
  [[nodiscard]] PeerState guestState() const;

  // Lock-free, for the key poll.
  [[nodiscard]] bool holding() const { return holding_.load(std::memory_order_acquire); }
  [[nodiscard]] bool guestKeysWaiting() const {
    return keysWaiting_.load(std::memory_order_acquire) != 0;
  }
  [[nodiscard]] Micros guestRoundTrip() const {
    return guestRoundTrip_.load(std::memory_order_acquire);
  }

  struct Peer;
  struct Encoded;

 private:
  void HandleHello(const Hello& hello, const PeerAddress& from, std::size_t size, Micros now);
  void HandleJoin(const Join& join, const PeerAddress& from, std::size_t size, Micros now);
  void HandleOtherVersion(const PeerAddress& from, std::size_t size, Micros now);
  void HandleSealed(const Sealed& sealed, const PeerAddress& from, std::size_t size, Micros now);
  void HandlePong(Peer& peer, const Pong& pong, Micros now);
  void HandlePictureAck(Peer& peer, const PictureAck& ack, Micros now);
  void HandleInput(Peer& peer, const Input& input, Micros now);
  void Transition(Peer& peer, PeerState to, Micros now);
  [[nodiscard]] bool CheckedOnce(const Join& join, const PeerAddress& from, Micros now);
  void Admit(const Join& join, const Key& codeKey, const PeerAddress& from, Micros now);
  void ReplaceGuest(std::unique_ptr<Peer> peer, Micros now);
  void UpdateHolding();
  void Refuse(const PeerAddress& from, RejectReason reason, const PeerNonce& nonce,
              std::size_t requestBytes);
  void RefuseSealed(const Join& join, const Key& codeKey, const PeerAddress& from,
                    RejectReason reason, std::size_t requestBytes);
  void ToStranger(const PeerAddress& to, const std::vector<std::uint8_t>& bytes,
                  std::size_t requestBytes);
  void Send(Peer& peer, const Message& message, Micros now);
  void SendPictures(Peer& peer, Micros now);
  std::shared_ptr<const Encoded> EncodeFor(std::uint32_t acked);
  Peer* Find(const PeerAddress& from);
  template <typename F>
  void ForEachPeer(F f);
  [[nodiscard]] std::uint32_t Seconds(Micros now) const;

  Transmit transmit_;
  Micros startedAt_ = 0;
  Key cookieSecret_{};
  Salt salt_{};
  Key playerKey_{};
  Key watchKey_{};

  std::deque<std::pair<std::uint32_t, std::shared_ptr<const PackedPicture>>> history_;
  std::uint32_t latest_ = 0;
  std::deque<std::shared_ptr<const Encoded>> cache_;
  std::unique_ptr<Peer> guest_;
  std::vector<std::unique_ptr<Peer>> watchers_;
  SpentCookies spent_;
  ProofBudget budget_;
  bool guestEverJoined_ = false;
  int guestDropouts_ = 0;
  std::atomic<bool> holding_{true};
  std::atomic<std::size_t> keysWaiting_{0};
  std::atomic<Micros> guestRoundTrip_{-1};
  std::uint32_t guestNextSeq_ = 1;  // the next key number the game has not seen
  std::deque<GuestKey> guestKeys_;
  std::uint32_t toneSeq_ = 0;
  bool wake_ = false;
  Micros rejectSecond_ = 0;
  int rejects_ = 0;
  StrangerBytes strangers_;
  std::vector<std::pair<std::uint32_t, Micros>> taken_;
};

}  // namespace fd::net
