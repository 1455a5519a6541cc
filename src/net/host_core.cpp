#include "net/host_core.h"

#include <algorithm>
#include <utility>

namespace fd::net {

namespace {

constexpr Micros kPingEvery = 250'000;
constexpr std::size_t kHistory = 64;        // pictures kept to make differences against
constexpr std::size_t kMaxGuestKeys = 256;  // keys waiting for the game
constexpr std::size_t kEncodeCache = 8;     // compressed pictures shared between peers
constexpr std::size_t kSmallChunks = 2;     // a picture this small may overtake one in flight
constexpr int kRejectsPerSecond = 50;       // version refusals, host-wide
// Pictures to one peer: this many bytes a second at most, with this much saved up for a
// burst. A busy stretch of the match then skips pictures rather than flood the link; the
// newest always goes next.
constexpr Micros kPictureBytesPerSecond = 32'000;
constexpr Micros kPictureBurst = 8'000;

std::size_t ChunksOf(std::size_t bytes) {
  return (bytes + kChunkBytes - 1) / kChunkBytes;
}

std::uint64_t SpentKey(const Cookie& cookie) {
  std::uint64_t key = 0;
  for (unsigned i = 0; i < 8; ++i) key |= static_cast<std::uint64_t>(cookie.mac[i]) << (8U * i);
  return key;
}

}  // namespace

bool SpentCookies::Contains(const Cookie& cookie) const {
  return spent_.contains(SpentKey(cookie));
}

bool SpentCookies::Room(Micros now) {
  // A cookie is fresh for less than kCookieSeconds after it was made, and it was made
  // before its Join was checked: so it is stale by then.
  const Micros life = Micros{kCookieSeconds} * 1'000'000;
  while (!order_.empty() && now - order_.front().second >= life) {
    spent_.erase(order_.front().first);
    order_.pop_front();
  }
  return order_.size() < kMaxSpentCookies;
}

void SpentCookies::Add(const Cookie& cookie, Micros now) {
  if (spent_.insert(SpentKey(cookie)).second) order_.emplace_back(SpentKey(cookie), now);
}

struct HostCore::Encoded {
  std::uint32_t seq = 0;
  std::uint32_t base = 0;
  std::vector<std::uint8_t> bytes;
};

struct HostCore::Peer {
  PeerAddress address;
  PeerState state = PeerState::kJoining;
  Role role = Role::kGuest;
  PeerNonce nonce{};
  SessionKeys keys;
  std::uint64_t sendCounter = 0;
  std::vector<std::uint8_t> opening;  // the Opening that welcomed it, to send again as it was
  ReplayWindow window;
  Micros joinedAt = 0;
  Micros lastHeard = 0;
  Micros lastPing = 0;
  Micros roundTrip = -1;
  std::uint32_t acked = 0;  // the newest picture it has whole
  std::shared_ptr<const Encoded> sent;
  Micros sentAt = 0;
  std::uint32_t partialSeq = 0;
  std::uint64_t partialMask = 0;
  std::uint64_t bytesOut = 0;
  std::uint64_t bytesIn = 0;
  Micros secondStart = 0;
  std::uint64_t secondBytes = 0;
  std::uint64_t peakBytes = 0;
  Micros budget = kPictureBurst;  // picture bytes it may be sent now
  Micros budgetAt = 0;
};

HostCore::HostCore(const HostCodes& codes, Transmit transmit, Micros now)
    : transmit_(std::move(transmit)), startedAt_(now) {
  StartCrypto();
  RandomFill(cookieSecret_);
  RandomFill(salt_);
  // Once per session: checking a proof is then one AEAD open, cheap however many come.
  playerKey_ = CodeKey(codes.player, Role::kGuest, salt_);
  watchKey_ = CodeKey(codes.watch, Role::kWatcher, salt_);
}

HostCore::~HostCore() = default;

template <typename F>
void HostCore::ForEachPeer(F f) {
  if (guest_) f(*guest_);
  for (const auto& w : watchers_) f(*w);
}

std::uint32_t HostCore::Seconds(Micros now) const {
  // From 1, so that a zeroed cookie is never fresh.
  return static_cast<std::uint32_t>((now - startedAt_) / 1'000'000 + 1);
}

HostCore::Peer* HostCore::Find(const PeerAddress& from) {
  if (guest_ && guest_->address == from) return guest_.get();
  for (const auto& w : watchers_) {
    if (w->address == from) return w.get();
  }
  return nullptr;
}

bool HostCore::TakeWake() {
  return std::exchange(wake_, false);
}

PeerState HostCore::guestState() const {
  return guest_ ? guest_->state : PeerState::kGone;
}

void HostCore::Transition(Peer& peer, PeerState to, Micros now) {
  const PeerState from = peer.state;
  if (from == to) return;
  peer.state = to;
  const bool isGuest = guest_ && &peer == guest_.get();
  switch (to) {
    case PeerState::kJoining:
      break;
    case PeerState::kValidated:
      // The welcome, and straight after it a whole picture: the address echoed our cookie.
      transmit_(peer.address, peer.opening);
      peer.bytesOut += peer.opening.size();
      SendPictures(peer, now);
      break;
    case PeerState::kPlaying:
      break;
    case PeerState::kSilent:
      if (isGuest) ++guestDropouts_;
      break;
    case PeerState::kGone:
      break;
  }
  if (isGuest) UpdateHolding();
}

void HostCore::UpdateHolding() {
  // The match goes on only while a guest holds the seat and is heard from: whatever takes
  // the guest's record away, or silences it, holds the match.
  const bool hold =
      !guest_ || guest_->state == PeerState::kSilent || guest_->state == PeerState::kGone;
  if (holding_.exchange(hold, std::memory_order_acq_rel) != hold) wake_ = true;
}

void HostCore::ToStranger(const PeerAddress& to, const std::vector<std::uint8_t>& bytes,
                          std::size_t requestBytes) {
  // An address that has not echoed a cookie is sent no more than it sent.
  if (bytes.size() > requestBytes) return;
  strangers_.out += bytes.size();
  transmit_(to, bytes);
}

void HostCore::Send(Peer& peer, const Message& message, Micros now) {
  const std::vector<std::uint8_t> bytes = Seal(peer.keys.toPeer, ++peer.sendCounter, message);
  transmit_(peer.address, bytes);
  peer.bytesOut += bytes.size();
  if (now - peer.secondStart >= 1'000'000) {
    peer.peakBytes = std::max(peer.peakBytes, peer.secondBytes);
    peer.secondStart = now;
    peer.secondBytes = 0;
  }
  peer.secondBytes += bytes.size();
}

void HostCore::Handle(std::span<const std::uint8_t> bytes, const PeerAddress& from, Micros now) {
  const Decoded decoded = Decode(bytes);
  if (decoded.status == Decoded::Status::kOtherVersion) {
    HandleOtherVersion(from, bytes.size(), now);
    return;
  }
  if (decoded.status != Decoded::Status::kOk) {
    if (Find(from) == nullptr) strangers_.in += bytes.size();
    return;
  }
  std::visit(
      [&](const auto& d) {
        using T = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<T, Hello>) {
          HandleHello(d, from, bytes.size(), now);
        } else if constexpr (std::is_same_v<T, Join>) {
          HandleJoin(d, from, bytes.size(), now);
        } else if constexpr (std::is_same_v<T, Sealed>) {
          HandleSealed(d, from, bytes.size(), now);
        } else {
          strangers_.in += bytes.size();  // a Cookie or a Reject: what a host sends
        }
      },
      *decoded.datagram);
}

void HostCore::HandleOtherVersion(const PeerAddress& from, std::size_t size, Micros now) {
  strangers_.in += size;
  // A program of another version hears ours, in the five bytes every version shares, at a
  // bounded rate and never larger than what it sent. A datagram too short for the answer
  // gets none, and so spends none of the rate.
  const std::vector<std::uint8_t> answer = EncodeHandshake(Reject{RejectReason::kVersion, {}});
  if (answer.size() > size) return;
  if (now - rejectSecond_ >= 1'000'000) {
    rejectSecond_ = now;
    rejects_ = 0;
  }
  if (rejects_ >= kRejectsPerSecond) return;
  ++rejects_;
  ToStranger(from, answer, size);
}

void HostCore::HandleHello(const Hello& hello, const PeerAddress& from, std::size_t size,
                           Micros now) {
  strangers_.in += size;
  // Stateless: the cookie is all the host will remember of this address, and it is in the
  // peer's hands.
  CookieReply reply;
  reply.nonce = hello.nonce;
  reply.cookie = MakeCookie(cookieSecret_, from.key(), Seconds(now), hello.nonce);
  reply.salt = salt_;
  ToStranger(from, EncodeHandshake(reply), size);
}

void HostCore::HandleJoin(const Join& join, const PeerAddress& from, std::size_t size, Micros now) {
  strangers_.in += size;
  const std::uint32_t seconds = Seconds(now);
  if (join.cookie.time > seconds || seconds - join.cookie.time >= kCookieSeconds ||
      !CookieHolds(cookieSecret_, from.key(), join.cookie, join.nonce)) {
    return;  // not an address we answered lately: nothing
  }
  if (Peer* known = Find(from); known != nullptr && known->nonce == join.nonce) {
    // The same Join again: our welcome was lost (or someone replays it, which gets them the
    // very same datagram, which they cannot read and which is no larger than theirs).
    if (known->state == PeerState::kValidated) transmit_(known->address, known->opening);
    return;
  }
  if (!CheckedOnce(join, from, now)) return;
  const Key& codeKey = join.role == Role::kGuest ? playerKey_ : watchKey_;
  if (!JoinProofHolds(ProofKey(codeKey, join.nonce, join.cookie), join)) {
    // The one refusal that cannot be sealed: the host holds no key the guesser has.
    Refuse(from, RejectReason::kWrongCode, join.nonce, size);
    return;
  }
  if (join.role == Role::kGuest && guest_ && guest_->state != PeerState::kSilent &&
      now - guest_->lastHeard < kSeatHeldFor) {
    RefuseSealed(join, codeKey, from, RejectReason::kSeatTaken, size);
    return;
  }
  if (join.role == Role::kWatcher && guest_ && guest_->address == from) {
    return;  // the seat's own address: its guest keeps it, whoever else knows the watch code
  }
  // A watcher joining again from its own address takes its own place.
  const bool rejoins = std::any_of(watchers_.begin(), watchers_.end(),
                                   [&](const auto& w) { return w->address == from; });
  if (join.role == Role::kWatcher && !rejoins && watchers_.size() >= kMaxWatchers) {
    RefuseSealed(join, codeKey, from, RejectReason::kFull, size);
    return;
  }
  Admit(join, codeKey, from, now);
}

bool HostCore::CheckedOnce(const Join& join, const PeerAddress& from, Micros now) {
  // A cookie buys one check, whatever its outcome: a failed guess burns it, and an admitted
  // Join replayed within its cookie's life is never checked again.
  if (spent_.Contains(join.cookie) || !spent_.Room(now)) return false;
  // Every proof costs a guesser a try; each address and each prefix has its own few a
  // second, so that no stranger spends anyone else's.
  if (!budget_.Take(from.source(), now)) return false;
  spent_.Add(join.cookie, now);
  return true;
}

void HostCore::Refuse(const PeerAddress& from, RejectReason reason, const PeerNonce& nonce,
                      std::size_t requestBytes) {
  ToStranger(from, EncodeHandshake(Reject{reason, nonce}), requestBytes);
}

void HostCore::RefuseSealed(const Join& join, const Key& codeKey, const PeerAddress& from,
                            RejectReason reason, std::size_t requestBytes) {
  // The code held, so the refusal is sealed under keys only its holder can derive: no one
  // on the path can forge it.
  HostRandom random{};
  RandomFill(random);
  const SessionKeys keys = DeriveSessionKeys(codeKey, join.nonce, join.cookie, random);
  ToStranger(from, SealOpening(keys.toPeer, random, 1, Refusal{reason}), requestBytes);
}

void HostCore::Admit(const Join& join, const Key& codeKey, const PeerAddress& from, Micros now) {
  auto peer = std::make_unique<Peer>();
  peer->address = from;
  peer->role = join.role;
  peer->nonce = join.nonce;
  // Fresh randomness of the host's in every session's keys: even a Join admitted twice would
  // never bring back keys used before.
  HostRandom random{};
  RandomFill(random);
  peer->keys = DeriveSessionKeys(codeKey, join.nonce, join.cookie, random);
  peer->sendCounter = 1;
  peer->opening = SealOpening(peer->keys.toPeer, random, peer->sendCounter, Welcome{join.role});
  peer->joinedAt = now;
  peer->lastHeard = now;
  peer->secondStart = now;
  peer->budgetAt = now;
  Peer* admitted = peer.get();
  std::erase_if(watchers_, [&](const auto& w) { return w->address == from; });
  if (join.role == Role::kGuest) {
    ReplaceGuest(std::move(peer), now);
  } else {
    watchers_.push_back(std::move(peer));
  }
  Transition(*admitted, PeerState::kValidated, now);
}

void HostCore::ReplaceGuest(std::unique_ptr<Peer> peer, Micros now) {
  // A new guest, or the one that dropped out coming back (from anywhere, with a fresh start):
  // its keys count from 1 again, and it gets a whole picture.
  std::unique_ptr<Peer> old = std::exchange(guest_, std::move(peer));
  if (old) Transition(*old, PeerState::kGone, now);
  guestNextSeq_ = 1;
  guestKeys_.clear();
  keysWaiting_.store(0, std::memory_order_release);
  guestRoundTrip_.store(-1, std::memory_order_release);
  guestEverJoined_ = true;
  UpdateHolding();
}

void HostCore::HandleSealed(const Sealed& sealed, const PeerAddress& from, std::size_t size,
                            Micros now) {
  Peer* peer = Find(from);
  if (peer == nullptr) {
    strangers_.in += size;
    return;
  }
  if (!peer->window.Fresh(sealed.counter)) return;
  const std::optional<Message> message = Open(peer->keys.toHost, sealed);
  if (!message) return;
  peer->window.Take(sealed.counter);
  peer->lastHeard = now;
  peer->bytesIn += size;
  if (peer->state != PeerState::kPlaying) Transition(*peer, PeerState::kPlaying, now);
  std::visit(
      [&](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, Pong>) {
          HandlePong(*peer, m, now);
        } else if constexpr (std::is_same_v<T, PictureAck>) {
          HandlePictureAck(*peer, m, now);
        } else if constexpr (std::is_same_v<T, Input>) {
          HandleInput(*peer, m, now);
        }
        // Anything else is what a host sends: a peer has no business sending it.
      },
      *message);
}

void HostCore::HandlePong(Peer& peer, const Pong& pong, Micros now) {
  const auto echo = static_cast<Micros>(pong.echo);
  // Only an echo of a ping this side sent counts.
  if (echo > now || echo < now - kPeerGoneAfter || echo > peer.lastPing) return;
  const Micros sample = now - echo;
  peer.roundTrip = peer.roundTrip < 0 ? sample : (peer.roundTrip * 7 + sample) / 8;
  if (&peer == guest_.get()) guestRoundTrip_.store(peer.roundTrip, std::memory_order_release);
}

void HostCore::HandlePictureAck(Peer& peer, const PictureAck& ack, Micros now) {
  if (ack.seq <= latest_ && ack.seq > peer.acked) peer.acked = ack.seq;
  if (ack.partialSeq <= latest_) {
    peer.partialSeq = ack.partialSeq;
    peer.partialMask = ack.partialMask;
  }
  SendPictures(peer, now);
}

void HostCore::HandleInput(Peer& peer, const Input& input, Micros now) {
  if (&peer != guest_.get()) return;  // a watcher's keys count for nothing
  for (std::size_t i = 0; i < input.keys.size(); ++i) {
    const std::uint32_t seq = input.firstSeq + static_cast<std::uint32_t>(i);
    // Keys come in order, each once: a repeat of one already here is skipped, and a key
    // after a gap waits for the gap to be filled by a later datagram.
    if (seq != guestNextSeq_) continue;
    if (guestKeys_.size() >= kMaxGuestKeys) break;
    const WireKey& k = input.keys[i];
    guestKeys_.push_back({KeyPress{k.code, k.scan, k.isBreak}, now, seq});
    keysWaiting_.store(guestKeys_.size(), std::memory_order_release);
    ++guestNextSeq_;
    wake_ = true;
  }
  Send(peer, InputAck{guestNextSeq_ - 1}, now);
}

std::optional<GuestKey> HostCore::TakeGuestKey(const std::function<bool(KeyPress)>& allowed,
                                               Micros arrivedBy, Micros now) {
  std::optional<GuestKey> out;
  while (!guestKeys_.empty() && !allowed(guestKeys_.front().key)) guestKeys_.pop_front();
  if (!guestKeys_.empty() && guestKeys_.front().arrivedAt <= arrivedBy) {
    out = guestKeys_.front();
    guestKeys_.pop_front();
    if (taken_.size() < 100'000) taken_.emplace_back(out->seq, now);
  }
  keysWaiting_.store(guestKeys_.size(), std::memory_order_release);
  return out;
}

void HostCore::Tick(Micros now) {
  for (const auto& w : watchers_) {
    if (now - w->lastHeard >= kPeerGoneAfter) Transition(*w, PeerState::kGone, now);
  }
  std::erase_if(watchers_, [](const auto& w) { return w->state == PeerState::kGone; });
  // The guest keeps its seat however long it is silent: the match waits for it.
  ForEachPeer([&](Peer& p) {
    if (p.state != PeerState::kSilent && now - p.lastHeard >= kGuestAwayAfter) {
      Transition(p, PeerState::kSilent, now);
    }
  });
  const bool guestAway = guest_ && guest_->state == PeerState::kSilent;
  ForEachPeer([&](Peer& p) {
    if (now - p.lastPing >= kPingEvery) {
      p.lastPing = now;
      Ping ping;
      ping.sentAt = static_cast<std::uint64_t>(now);
      ping.roundTripMicros = static_cast<std::uint32_t>(std::max<Micros>(0, p.roundTrip));
      ping.guestAway = guestAway;
      ping.guestJoined = guestEverJoined_;
      Send(p, ping, now);
    }
    SendPictures(p, now);
  });
}

bool HostCore::SetPicture(std::shared_ptr<const PackedPicture> picture, Micros now) {
  if (!history_.empty() && *history_.back().second == *picture) return false;
  history_.emplace_back(++latest_, std::move(picture));
  while (history_.size() > kHistory) history_.pop_front();
  ForEachPeer([&](Peer& p) { SendPictures(p, now); });
  return true;
}

void HostCore::SendTone(int hz, Micros durationMicros, Micros now) {
  const ToneEvent tone{
      ++toneSeq_, std::max(0, hz),
      static_cast<std::uint32_t>(std::clamp<Micros>(durationMicros, 0, UINT32_MAX))};
  ForEachPeer([&](Peer& p) { Send(p, tone, now); });
}

void HostCore::SendOver(Outcome outcome, Micros now) {
  ForEachPeer([&](Peer& p) { Send(p, Over{outcome}, now); });
}

bool HostCore::AllHaveLatest(Micros /*now*/) {
  bool all = true;
  ForEachPeer([&](Peer& p) {
    if (p.state != PeerState::kSilent) all = all && p.acked == latest_;
  });
  return all;
}

HostStatus HostCore::status(Micros /*now*/) const {
  HostStatus out;
  out.guestJoined = guestEverJoined_;
  out.guestAway = guestEverJoined_ && (!guest_ || guest_->state == PeerState::kSilent);
  out.guestRoundTrip = guest_ ? guest_->roundTrip : -1;
  out.watchers = static_cast<int>(watchers_.size());
  out.guestDropouts = guestDropouts_;
  return out;
}

std::vector<PeerStats> HostCore::stats(Micros now) const {
  std::vector<PeerStats> out;
  auto add = [&](const Peer& p) {
    PeerStats st;
    st.role = p.role;
    st.address = p.address.text;
    st.bytesOut = p.bytesOut;
    st.bytesIn = p.bytesIn;
    st.peakBytesPerSecond = std::max(p.peakBytes, p.secondBytes);
    st.connectedMicros = now - p.joinedAt;
    st.roundTripMicros = p.roundTrip;
    out.push_back(st);
  };
  if (guest_) add(*guest_);
  for (const auto& w : watchers_) add(*w);
  return out;
}

std::shared_ptr<const HostCore::Encoded> HostCore::EncodeFor(std::uint32_t acked) {
  const auto base = std::find_if(history_.begin(), history_.end(),
                                 [&](const auto& h) { return h.first == acked; });
  const std::uint32_t baseSeq = base == history_.end() ? 0 : acked;
  for (const auto& e : cache_) {
    if (e->seq == latest_ && e->base == baseSeq) return e;
  }
  auto e = std::make_shared<Encoded>();
  e->seq = latest_;
  e->base = baseSeq;
  e->bytes = CompressPicture(*history_.back().second,
                             base == history_.end() ? nullptr : base->second.get());
  cache_.push_back(e);
  while (cache_.size() > kEncodeCache) cache_.pop_front();
  return e;
}

void HostCore::SendPictures(Peer& peer, Micros now) {
  if (latest_ == 0 || peer.acked == latest_ || peer.state == PeerState::kSilent ||
      peer.state == PeerState::kGone || peer.state == PeerState::kJoining) {
    return;
  }
  peer.budget = std::min(kPictureBurst,
                         peer.budget + (now - peer.budgetAt) * kPictureBytesPerSecond / 1'000'000);
  peer.budgetAt = now;
  if (peer.budget < 0) return;
  const bool inFlight = peer.sent && peer.sent->seq > peer.acked;
  const Micros timeout = peer.roundTrip < 0
                             ? 200'000
                             : std::clamp<Micros>(peer.roundTrip * 2 + 10'000, 20'000, 1'000'000);
  const bool late = inFlight && now - peer.sentAt >= timeout;
  std::uint64_t skip = 0;  // chunks the peer says it holds
  if (!inFlight || peer.sent->seq != latest_) {
    std::shared_ptr<const Encoded> next = EncodeFor(peer.acked);
    if (next->bytes.empty() || ChunksOf(next->bytes.size()) > kMaxChunks) return;
    // A large picture still on its way is finished before the next is started.
    if (inFlight && !late && ChunksOf(next->bytes.size()) > kSmallChunks) return;
    if (inFlight && late && ChunksOf(peer.sent->bytes.size()) > kSmallChunks) {
      next = peer.sent;
    }
    if (next != peer.sent) {
      peer.sent = next;
      peer.partialSeq = 0;
      peer.partialMask = 0;
    }
  } else if (!late) {
    return;
  }
  if (peer.partialSeq == peer.sent->seq) skip = peer.partialMask;
  const std::shared_ptr<const Encoded> sent = peer.sent;
  const std::size_t chunks = ChunksOf(sent->bytes.size());
  for (std::size_t i = 0; i < chunks; ++i) {
    if ((skip >> i & 1U) != 0) continue;
    PictureChunk chunk;
    chunk.seq = sent->seq;
    chunk.base = sent->base;
    chunk.total = static_cast<std::uint32_t>(sent->bytes.size());
    chunk.offset = static_cast<std::uint32_t>(i * kChunkBytes);
    const std::size_t size = std::min(kChunkBytes, sent->bytes.size() - chunk.offset);
    const auto first = sent->bytes.begin() + static_cast<std::ptrdiff_t>(chunk.offset);
    chunk.data.assign(first, first + static_cast<std::ptrdiff_t>(size));
    Send(peer, chunk, now);
    peer.budget -= static_cast<Micros>(size + kSealedOverhead + 16);
  }
  peer.sentAt = now;
}

}  // namespace fd::net
