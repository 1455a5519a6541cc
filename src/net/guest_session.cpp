#include "net/guest_session.h"

#include <algorithm>

namespace fd::net {

namespace {

constexpr Micros kHelloEvery = 250'000;
// A join the host never answered (a cookie gone stale, a lost welcome) starts over.
constexpr Micros kAttemptFor = 5'000'000;
// A refused seat is asked for again this often, each time as a new attempt: the host checks
// a cookie's proof once, and has a few checks a second for each address.
constexpr Micros kSeatRetryEvery = 500'000;
// A picture half there is acknowledged at most this often while its pieces keep coming, so
// that a repair sends only the pieces still missing.
constexpr Micros kAckEvery = 100'000;
// With nothing new, the newest picture is acknowledged again only this often, beside the
// pong of the ping that comes next: pongs already keep the host hearing us, and a host that
// missed our word sends the picture again, which is answered at once. A quiet match then
// costs both ends (a browser above all) little, and a loop that sleeps until a datagram is
// woken by the pings alone. Without pings, Tick says it on its own after twice as long.
constexpr Micros kAckKeepAlive = 1'000'000;
constexpr Micros kAckUnprompted = 2 * kAckKeepAlive;
constexpr std::size_t kKeptPictures = 8;
constexpr std::size_t kMaxUnacked = kMaxInputs;
constexpr std::size_t kMaxKeyTimes = 100'000;
constexpr std::size_t kMaxTones = 64;

std::size_t ChunksOf(std::size_t bytes) {
  return (bytes + kChunkBytes - 1) / kChunkBytes;
}

}  // namespace

GuestSession::GuestSession(const Options& options)
    : role_(options.role),
      code_(options.code),
      pixels_(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 0) {
  StartCrypto();
}

void GuestSession::Start(Micros now) {
  if (startedAt_ >= 0) return;
  startedAt_ = now;
  lastHeard_ = now;
  NewAttempt(now);
}

void GuestSession::NewAttempt(Micros now) {
  RandomFill(nonce_);
  join_.reset();
  attemptAt_ = now;
  lastHello_ = -1;
}

void GuestSession::Out(std::vector<std::uint8_t> bytes) {
  bytesOut_ += bytes.size();
  // Bounded: a caller that never takes them loses the oldest, as a full link would.
  if (outgoing_.size() >= 256) outgoing_.erase(outgoing_.begin());
  outgoing_.push_back(std::move(bytes));
}

std::vector<std::vector<std::uint8_t>> GuestSession::TakeOutgoing() {
  std::vector<std::vector<std::uint8_t>> out;
  out.swap(outgoing_);
  return out;
}

void GuestSession::Send(const Message& message) {
  Out(Seal(keys_.toHost, ++sendCounter_, message));
}

void GuestSession::SendJoin() {
  Out(EncodeHandshake(*join_));
}

void GuestSession::Tick(Micros now) {
  Start(now);
  if (phase_ != Phase::kJoining && phase_ != Phase::kIn) return;
  if (now - lastHeard_ >= kPeerGoneAfter) {
    phase_ = Phase::kHostGone;
    return;
  }
  if (phase_ == Phase::kJoining) {
    TickJoining(now);
    return;
  }
  if (now - lastAck_ >= (ackDue_ ? kAckEvery : kAckUnprompted)) SendAck(now);
  if (!unacked_.empty() && (inputDue_ || now - lastInput_ >= ResendAfter())) SendInput(now);
}

void GuestSession::TickJoining(Micros now) {
  if (hint_.at >= 0 && now - hint_.at >= kHintFor) {
    // Nothing better came in all that time: the hint was the host's word after all.
    phase_ = hint_.phase;
    rejectReason_ = hint_.reason;
    hostVersion_ = hint_.version;
    return;
  }
  if (nextAttemptAt_ >= 0) {
    if (now < nextAttemptAt_) return;
    nextAttemptAt_ = -1;
    NewAttempt(now);
  }
  if (now - attemptAt_ >= kAttemptFor) NewAttempt(now);
  if (lastHello_ < 0 || now - lastHello_ >= kHelloEvery) {
    lastHello_ = now;
    if (join_) {
      SendJoin();
    } else {
      Out(EncodeHandshake(Hello{nonce_}));
    }
  }
}

Micros GuestSession::ResendAfter() const {
  // Unacknowledged keys go again well before their acknowledgement could be back: keys are
  // few and small, and a late one is felt.
  return std::clamp<Micros>(roundTrip_ < 0 ? 20'000 : roundTrip_ / 4, 10'000, 50'000);
}

Micros GuestSession::DueBy() const {
  if (startedAt_ < 0) return 0;
  if (phase_ == Phase::kJoining) {
    Micros due = lastHello_ < 0 ? 0 : std::min(lastHello_ + kHelloEvery, attemptAt_ + kAttemptFor);
    if (nextAttemptAt_ >= 0) due = nextAttemptAt_;
    if (hint_.at >= 0) due = std::min(due, hint_.at + kHintFor);
    return due;
  }
  if (phase_ != Phase::kIn) return kNever;
  Micros due =
      std::min(lastHeard_ + kPeerGoneAfter, lastAck_ + (ackDue_ ? kAckEvery : kAckUnprompted));
  if (!unacked_.empty()) due = std::min(due, inputDue_ ? 0 : lastInput_ + ResendAfter());
  return due;
}

bool GuestSession::SendKey(KeyPress key, Micros now) {
  if (role_ != Role::kGuest || unacked_.size() >= kMaxUnacked) return false;
  unacked_.push_back({key.code, key.scan, key.isBreak});
  if (keySentAt_.size() < kMaxKeyTimes) keySentAt_.push_back(now);
  ++nextKey_;
  inputDue_ = true;
  if (phase_ == Phase::kIn) {
    // Twice at once: a key waits for a lost datagram only when both are lost.
    SendInput(now);
    SendInput(now);
  }
  return true;
}

void GuestSession::SendInput(Micros now) {
  Input input;
  input.firstSeq = ackedKey_ + 1;
  input.keys.assign(unacked_.begin(), unacked_.end());
  Send(input);
  lastInput_ = now;
  inputDue_ = false;
}

void GuestSession::SendAck(Micros now) {
  lastAck_ = now;
  ackDue_ = false;
  PictureAck ack;
  ack.seq = pictures_.empty() ? 0 : pictures_.back().first;
  if (partial_.seq != 0) {
    ack.partialSeq = partial_.seq;
    ack.partialMask = partial_.mask;
  }
  Send(ack);
}

Picture GuestSession::picture() const {
  if (pictures_.empty()) {
    Picture p;
    p.pixels = pixels_.data();
    return p;
  }
  return UnpackPicture(pictures_.back().second, pixels_.data(), pictureVersion_);
}

std::vector<ToneEvent> GuestSession::TakeTones() {
  std::vector<ToneEvent> out;
  out.swap(tones_);
  return out;
}

void GuestSession::Receive(std::span<const std::uint8_t> bytes, Micros now) {
  Start(now);
  bytesIn_ += bytes.size();
  if (phase_ != Phase::kJoining && phase_ != Phase::kIn) {
    ++refused_;
    return;
  }
  const Decoded decoded = Decode(bytes);
  if (decoded.status == Decoded::Status::kOtherVersion && phase_ == Phase::kJoining) {
    // Only an answer to our asking: once in, another version's datagram is junk. Anyone on
    // the path can send one, so it is a hint.
    Hint(Phase::kOtherVersion, RejectReason::kVersion, decoded.version, now);
    return;
  }
  if (decoded.status != Decoded::Status::kOk) {
    ++refused_;
    return;
  }
  std::visit(
      [&](const auto& d) {
        using T = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<T, CookieReply>) {
          HandleCookie(d, now);
        } else if constexpr (std::is_same_v<T, Reject>) {
          HandleReject(d, now);
        } else if constexpr (std::is_same_v<T, Sealed>) {
          HandleSealed(d, now);
        } else if constexpr (std::is_same_v<T, Opening>) {
          HandleOpening(d, now);
        } else {
          ++refused_;  // a Hello or a Join: what a host is sent, never what it sends
        }
      },
      *decoded.datagram);
}

void GuestSession::HandleCookie(const CookieReply& cookie, Micros now) {
  // Only the answer to this attempt's hello, and only once.
  if (phase_ != Phase::kJoining || join_ || cookie.nonce != nonce_) {
    ++refused_;
    return;
  }
  lastHeard_ = now;
  if (!salt_ || *salt_ != cookie.salt) {
    // The one slow step: a memory-hard hash, once per host session.
    codeKey_ = CodeKey(code_, role_, cookie.salt);
    salt_ = cookie.salt;
  }
  Join join;
  join.nonce = nonce_;
  join.cookie = cookie.cookie;
  join.role = role_;
  join.proof = JoinProof(ProofKey(codeKey_, nonce_, cookie.cookie), join);
  join_ = join;
  lastHello_ = now;
  SendJoin();
}

void GuestSession::HandleReject(const Reject& reject, Micros now) {
  if (phase_ != Phase::kJoining || reject.reason == RejectReason::kVersion ||
      reject.nonce != nonce_) {
    ++refused_;
    return;
  }
  lastHeard_ = now;
  // Anyone who saw our Hello or Join could have sent it: a hint, not an end.
  Hint(Phase::kRejected, reject.reason, 0, now);
}

void GuestSession::Hint(Phase phase, RejectReason reason, int version, Micros now) {
  if (hint_.at >= 0) return;  // the first one is what the session ends with, if anything
  hint_ = Hinted{now, phase, reason, version};
}

void GuestSession::HandleOpening(const Opening& opening, Micros now) {
  if (phase_ != Phase::kJoining || !join_) {
    ++refused_;
    return;
  }
  // The keys this attempt's session has if the host drew this random; only the host, which
  // holds the code's key too, can have sealed what opens with them.
  const SessionKeys keys = DeriveSessionKeys(codeKey_, nonce_, join_->cookie, opening.random);
  const std::optional<Message> message = OpenOpening(keys.toPeer, opening);
  if (const auto* welcome = message ? std::get_if<Welcome>(&*message) : nullptr) {
    HandleWelcome(*welcome, keys, opening.sealed.counter, now);
  } else if (const auto* refusal = message ? std::get_if<Refusal>(&*message) : nullptr) {
    HandleRefusal(*refusal, now);
  } else {
    ++refused_;
  }
}

void GuestSession::HandleRefusal(const Refusal& refusal, Micros now) {
  lastHeard_ = now;
  if (refusal.reason == RejectReason::kSeatTaken) {
    // The host still hears another guest in the seat; it may be this person's own program
    // from before a restart, which falls silent soon. Ask again for a while.
    if (seatRefusedAt_ < 0) seatRefusedAt_ = now;
    if (now - seatRefusedAt_ < kSeatRetryFor) {
      nextAttemptAt_ = now + kSeatRetryEvery;
      return;
    }
  }
  phase_ = Phase::kRejected;
  rejectReason_ = refusal.reason;
}

void GuestSession::HandleSealed(const Sealed& sealed, Micros now) {
  if (phase_ != Phase::kIn || !window_.Fresh(sealed.counter)) {
    ++refused_;
    return;
  }
  const std::optional<Message> message = Open(keys_.toPeer, sealed);
  if (!message) {
    ++refused_;
    return;
  }
  window_.Take(sealed.counter);
  lastHeard_ = now;
  std::visit(
      [&](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, Ping>) {
          HandlePing(m, now);
        } else if constexpr (std::is_same_v<T, PictureChunk>) {
          HandleChunk(m, now);
        } else if constexpr (std::is_same_v<T, ToneEvent>) {
          HandleTone(m);
        } else if constexpr (std::is_same_v<T, InputAck>) {
          HandleInputAck(m);
        } else if constexpr (std::is_same_v<T, Over>) {
          HandleOver(m);
        } else {
          ++refused_;  // what a peer sends, or what only an Opening carries
        }
      },
      *message);
}

void GuestSession::HandleWelcome(const Welcome& welcome, const SessionKeys& keys,
                                 std::uint64_t counter, Micros now) {
  if (welcome.role != role_) {
    ++refused_;
    return;
  }
  keys_ = keys;
  sendCounter_ = 0;
  window_ = ReplayWindow{};
  window_.Take(counter);
  phase_ = Phase::kIn;
  lastHeard_ = now;
  SendAck(now);
  // Keys typed while joining go to the host only now: their time on the wire starts here.
  for (std::size_t i = 0; i < unacked_.size(); ++i) {
    const std::size_t index = ackedKey_ + i;
    if (index < keySentAt_.size()) keySentAt_[index] = now;
  }
  if (!unacked_.empty()) SendInput(now);
}

void GuestSession::HandlePing(const Ping& ping, Micros now) {
  Send(Pong{ping.sentAt});
  if (now - lastAck_ >= kAckKeepAlive) SendAck(now);
  // Only a time before ours makes a delay (the host's clock is another machine's, or
  // anything at all from a hostile host).
  if (pingDelays_.size() < kMaxKeyTimes && now >= 0 &&
      ping.sentAt <= static_cast<std::uint64_t>(now)) {
    pingDelays_.push_back(now - static_cast<Micros>(ping.sentAt));
  }
  roundTrip_ = ping.roundTripMicros == 0 ? roundTrip_ : ping.roundTripMicros;
  guestAway_ = ping.guestAway;
  guestJoined_ = ping.guestJoined;
}

void GuestSession::HandleTone(const ToneEvent& tone) {
  // A late or repeated tone is not played.
  if (tone.seq > toneSeq_) {
    toneSeq_ = tone.seq;
    if (tones_.size() < kMaxTones) tones_.push_back(tone);
  }
}

void GuestSession::HandleInputAck(const InputAck& ack) {
  // The host cannot acknowledge a key never sent.
  if (ack.seq > ackedKey_ && ack.seq < nextKey_) {
    const std::uint32_t drop = ack.seq - ackedKey_;
    for (std::uint32_t i = 0; i < drop && !unacked_.empty(); ++i) unacked_.pop_front();
    ackedKey_ = ack.seq;
  }
}

void GuestSession::HandleOver(const Over& over) {
  phase_ = Phase::kOver;
  outcome_ = over.outcome;
}

void GuestSession::HandleChunk(const PictureChunk& chunk, Micros now) {
  const std::uint32_t newest = pictures_.empty() ? 0 : pictures_.back().first;
  if (chunk.seq <= newest) {
    // Old news (or a repeat): the host may have missed our word, so say it again.
    SendAck(now);
    return;
  }
  if (chunk.seq < partial_.seq) return;
  if (chunk.seq != partial_.seq || chunk.base != partial_.base || chunk.total != partial_.total) {
    if (chunk.seq == partial_.seq) return;  // the same picture told two ways: keep the first
    partial_.seq = chunk.seq;
    partial_.base = chunk.base;
    partial_.total = chunk.total;
    partial_.mask = 0;
    partial_.bytes.assign(chunk.total, 0);
  }
  const std::size_t index = chunk.offset / kChunkBytes;
  std::copy(chunk.data.begin(), chunk.data.end(),
            partial_.bytes.begin() + static_cast<std::ptrdiff_t>(chunk.offset));
  partial_.mask |= std::uint64_t{1} << index;
  ackDue_ = true;  // the host learns which pieces are here before it repairs the picture
  const std::size_t chunks = ChunksOf(partial_.total);
  const std::uint64_t all = chunks == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << chunks) - 1;
  if (partial_.mask != all) return;

  const PackedPicture* base = nullptr;
  if (partial_.base != 0) {
    for (const auto& [seq, p] : pictures_) {
      if (seq == partial_.base) base = &p;
    }
  }
  std::optional<PackedPicture> picture;
  if (partial_.base == 0 || base != nullptr) picture = ExpandPicture(partial_.bytes, base);
  const std::uint32_t seq = partial_.seq;
  partial_ = Partial{};
  if (!picture) {
    ++refused_;
    return;
  }
  pictures_.emplace_back(seq, std::move(*picture));
  while (pictures_.size() > kKeptPictures) pictures_.pop_front();
  UnpackPixels(pictures_.back().second, pixels_);
  ++pictureVersion_;
  SendAck(now);
}

}  // namespace fd::net
