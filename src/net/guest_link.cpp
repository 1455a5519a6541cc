#include "net/guest_link.h"

#ifndef _WIN32
#include <poll.h>
#endif

#include <algorithm>
#include <array>
#include <asio.hpp>

#include "net/host_link.h"

namespace fd::net {

namespace {

using asio::ip::udp;

constexpr Micros kHelloEvery = 250'000;
constexpr Micros kAckEvery = 100'000;
constexpr std::size_t kKeptPictures = 8;
constexpr std::size_t kMaxUnacked = kMaxInputs;
constexpr std::size_t kMaxKeyTimes = 100'000;

std::size_t ChunksOf(std::size_t bytes) {
  return (bytes + kChunkBytes - 1) / kChunkBytes;
}

}  // namespace

struct GuestLink::Socket {
  asio::io_context io;
  udp::socket socket{io};
  udp::endpoint host;
  std::array<std::uint8_t, 2048> buffer{};
};

GuestLink::GuestLink(const Options& options)
    : socket_(std::make_unique<Socket>()),
      role_(options.role),
      code_(options.code),
      pixels_(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 0) {
  asio::error_code error;
  udp::resolver resolver(socket_->io);
  const auto results =
      resolver.resolve(udp::v4(), options.host, std::to_string(options.port), error);
  if (error || results.empty()) {
    throw AddressError("cannot find the host \"" + options.host + "\": " + error.message());
  }
  socket_->host = results.begin()->endpoint();
  socket_->socket.open(udp::v4(), error);
  if (!error) socket_->socket.non_blocking(true, error);
  if (error) throw AddressError("cannot open a socket: " + error.message());
}

GuestLink::~GuestLink() = default;

void GuestLink::Send(const Message& message) {
  const std::vector<std::uint8_t> bytes = Encode(Datagram{token_, message});
  asio::error_code error;
  socket_->socket.send_to(asio::buffer(bytes), socket_->host, 0, error);
  bytesOut_ += bytes.size();
}

void GuestLink::Serve(Micros now) {
  if (startedAt_ < 0) {
    startedAt_ = now;
    lastHeard_ = now;
  }
  for (int i = 0; i < 4096; ++i) {
    udp::endpoint from;
    asio::error_code error;
    const std::size_t size =
        socket_->socket.receive_from(asio::buffer(socket_->buffer), from, 0, error);
    if (error) break;  // nothing more, or an ICMP error the next hello will repeat
    Handle(std::span(socket_->buffer.data(), size), from == socket_->host, now);
  }
  if (phase_ != Phase::kJoining && phase_ != Phase::kIn) return;
  if (now - lastHeard_ >= kPeerGoneAfter) {
    phase_ = Phase::kHostGone;
    return;
  }
  if (phase_ == Phase::kJoining) {
    if (lastHello_ < 0 || now - lastHello_ >= kHelloEvery) {
      lastHello_ = now;
      const std::uint64_t token = token_;
      token_ = 0;
      Send(Hello{role_, code_});
      token_ = token;
    }
    return;
  }
  if (now - lastAck_ >= kAckEvery) {
    lastAck_ = now;
    SendAck();
  }
  // Unacknowledged keys go again well before their acknowledgement could be back: keys are
  // few and small, and a late one is felt.
  const Micros resend =
      std::clamp<Micros>(roundTrip_ < 0 ? 20'000 : roundTrip_ / 4, 10'000, 50'000);
  if (!unacked_.empty() && (inputDue_ || now - lastInput_ >= resend)) SendInput(now);
}

bool GuestLink::WaitForDatagram(Micros micros) {
  const int millis = static_cast<int>(std::max<Micros>(0, micros / 1000));
#ifdef _WIN32
  WSAPOLLFD fd{};
  fd.fd = socket_->socket.native_handle();
  fd.events = POLLRDNORM;
  return ::WSAPoll(&fd, 1, millis) > 0;
#else
  pollfd fd{};
  fd.fd = socket_->socket.native_handle();
  fd.events = POLLIN;
  return ::poll(&fd, 1, millis) > 0;
#endif
}

bool GuestLink::SendKey(KeyPress key, Micros now) {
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

void GuestLink::SendInput(Micros now) {
  Input input;
  input.firstSeq = ackedKey_ + 1;
  input.keys.assign(unacked_.begin(), unacked_.end());
  Send(input);
  lastInput_ = now;
  inputDue_ = false;
}

void GuestLink::SendAck() {
  PictureAck ack;
  ack.seq = pictures_.empty() ? 0 : pictures_.back().first;
  if (partial_.seq != 0) {
    ack.partialSeq = partial_.seq;
    ack.partialMask = partial_.mask;
  }
  Send(ack);
}

Picture GuestLink::picture() const {
  if (pictures_.empty()) {
    Picture p;
    p.pixels = pixels_.data();
    return p;
  }
  return UnpackPicture(pictures_.back().second, pixels_.data(), pictureVersion_);
}

std::vector<ToneEvent> GuestLink::TakeTones() {
  std::vector<ToneEvent> out;
  out.swap(tones_);
  return out;
}

void GuestLink::HandleForTest(std::span<const std::uint8_t> bytes, bool fromHost, Micros now) {
  if (startedAt_ < 0) {
    startedAt_ = now;
    lastHeard_ = now;
  }
  Handle(bytes, fromHost, now);
}

void GuestLink::Handle(std::span<const std::uint8_t> bytes, bool fromHost, Micros now) {
  bytesIn_ += bytes.size();
  if (!fromHost || phase_ == Phase::kOver || phase_ == Phase::kHostGone) {
    ++refused_;
    return;
  }
  const Decoded decoded = Decode(bytes);
  if (decoded.status == Decoded::Status::kOtherVersion) {
    phase_ = Phase::kOtherVersion;
    hostVersion_ = decoded.version;
    return;
  }
  if (decoded.status != Decoded::Status::kOk) {
    ++refused_;
    return;
  }
  const Datagram& d = *decoded.datagram;
  if (const auto* reject = std::get_if<Reject>(&d.message)) {
    // Only an answer to our hello: once in, a forged refusal cannot throw us out.
    if (phase_ == Phase::kJoining && d.token == 0) {
      phase_ = Phase::kRejected;
      rejectReason_ = reject->reason;
    } else {
      ++refused_;
    }
    return;
  }
  if (const auto* welcome = std::get_if<Welcome>(&d.message)) {
    if (phase_ == Phase::kJoining && d.token != 0 && welcome->role == role_) {
      token_ = d.token;
      phase_ = Phase::kIn;
      lastHeard_ = now;
      SendAck();
      if (!unacked_.empty()) SendInput(now);
    } else if (d.token != token_) {
      ++refused_;
    }
    return;
  }
  if (phase_ != Phase::kIn || d.token != token_) {
    ++refused_;
    return;
  }
  lastHeard_ = now;
  if (const auto* ping = std::get_if<Ping>(&d.message)) {
    Send(Pong{ping->sentAt});
    if (pingDelays_.size() < kMaxKeyTimes) {
      pingDelays_.push_back(now - static_cast<Micros>(ping->sentAt));
    }
    roundTrip_ = ping->roundTripMicros == 0 ? roundTrip_ : ping->roundTripMicros;
    guestAway_ = ping->guestAway;
    guestJoined_ = ping->guestJoined;
  } else if (const auto* chunk = std::get_if<PictureChunk>(&d.message)) {
    OnChunk(*chunk, now);
  } else if (const auto* tone = std::get_if<ToneEvent>(&d.message)) {
    // A late or repeated tone is not played.
    if (tone->seq > toneSeq_) {
      toneSeq_ = tone->seq;
      if (tones_.size() < 64) tones_.push_back(*tone);
    }
  } else if (const auto* ack = std::get_if<InputAck>(&d.message)) {
    // The host cannot acknowledge a key never sent.
    if (ack->seq > ackedKey_ && ack->seq < nextKey_) {
      const std::uint32_t drop = ack->seq - ackedKey_;
      for (std::uint32_t i = 0; i < drop && !unacked_.empty(); ++i) unacked_.pop_front();
      ackedKey_ = ack->seq;
    }
  } else if (std::holds_alternative<Over>(d.message)) {
    phase_ = Phase::kOver;
  } else {
    ++refused_;
  }
}

void GuestLink::OnChunk(const PictureChunk& chunk, Micros /*now*/) {
  const std::uint32_t newest = pictures_.empty() ? 0 : pictures_.back().first;
  if (chunk.seq <= newest) {
    // Old news (or a repeat): the host may have missed our word, so say it again.
    SendAck();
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
  SendAck();
}

}  // namespace fd::net
