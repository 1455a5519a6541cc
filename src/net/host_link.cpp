#include "net/host_link.h"

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <chrono>
#include <future>
#include <random>
#include <utility>

namespace fd::net {

Micros SteadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

namespace {

using asio::ip::udp;

// The serving thread's timer: resends, held-back pictures and pings wait for it (new
// pictures and keys do not), so it need not wake the thread more often than a resend's
// shortest timeout.
constexpr Micros kTick = 20'000;
constexpr Micros kPingEvery = 250'000;
constexpr std::size_t kHistory = 64;        // pictures kept to make differences against
constexpr std::size_t kMaxGuestKeys = 256;  // keys waiting for the game
constexpr std::size_t kEncodeCache = 8;     // compressed pictures shared between peers
constexpr std::size_t kSmallChunks = 2;     // a picture this small may overtake one in flight
constexpr int kRejectsPerSecond = 50;
// Pictures to one peer: this many bytes a second at most, with this much saved up for a
// burst. A busy stretch of the match then skips pictures rather than flood the link; the
// newest always goes next.
constexpr Micros kPictureBytesPerSecond = 32'000;
constexpr Micros kPictureBurst = 8'000;

std::size_t ChunksOf(std::size_t bytes) {
  return (bytes + kChunkBytes - 1) / kChunkBytes;
}

std::uint64_t RandomToken() {
  std::random_device device;
  std::uint64_t token = 0;
  while (token == 0) token = (std::uint64_t{device()} << 32U) | device();
  return token;
}

struct Encoded {
  std::uint32_t seq = 0;
  std::uint32_t base = 0;
  std::vector<std::uint8_t> bytes;
};

struct Peer {
  udp::endpoint endpoint;
  std::uint64_t token = 0;
  Role role = Role::kGuest;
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

}  // namespace

struct HostLink::State {
  asio::io_context io;
  udp::socket socket{io};
  asio::steady_timer timer{io};
  std::array<std::uint8_t, 2048> buffer{};
  udp::endpoint from;
  std::uint64_t code = 0;

  std::mutex mutex;
  std::condition_variable activity;
  std::function<void()> wake;
  std::deque<std::pair<std::uint32_t, std::shared_ptr<const PackedPicture>>> history;
  std::uint32_t latest = 0;
  std::deque<std::shared_ptr<const Encoded>> cache;
  std::optional<Peer> guest;
  std::vector<Peer> watchers;
  bool guestEverJoined = false;
  bool guestWasAway = false;
  std::atomic<bool> holding{true};
  std::atomic<std::size_t> keysWaiting{0};
  std::atomic<Micros> guestRoundTrip{-1};
  int guestDropouts = 0;
  std::uint32_t guestNextSeq = 1;  // the next key number the game has not seen
  std::deque<GuestKey> guestKeys;
  std::uint32_t toneSeq = 0;
  Micros rejectSecond = 0;
  int rejects = 0;
  bool stopping = false;
  std::vector<std::pair<std::uint32_t, Micros>> taken;

  void Receive();
  void Tick();
  void Handle(std::span<const std::uint8_t> bytes, const udp::endpoint& sender, Micros now);
  void HandleHello(const Hello& hello, const udp::endpoint& sender, Micros now);
  void Send(Peer* peer, const udp::endpoint& to, const Message& message, std::uint64_t token,
            Micros now);
  void SendPictures(Peer& peer, Micros now);
  std::shared_ptr<const Encoded> EncodeFor(std::uint32_t acked);
  Peer* Find(const udp::endpoint& sender, std::uint64_t token);
  void Wake() {
    activity.notify_all();
    if (wake) wake();
  }
  template <typename F>
  void ForEachPeer(F f) {
    if (guest) f(*guest);
    for (Peer& w : watchers) f(w);
  }
};

HostLink::HostLink(const Options& options) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.code = options.code & ((std::uint64_t{1} << 40U) - 1);
  asio::error_code error;
  const asio::ip::address address = asio::ip::make_address(options.address, error);
  if (error) throw BindError("\"" + options.address + "\" is not an address to listen on");
  const udp::endpoint endpoint(address, options.port);
  s.socket.open(endpoint.protocol(), error);
  if (!error) s.socket.bind(endpoint, error);
  if (error) {
    throw BindError("cannot listen on " + options.address + " port " +
                    std::to_string(options.port) + ": " + error.message());
  }
  port_ = s.socket.local_endpoint().port();
  s.Receive();
  s.Tick();
  thread_ = std::thread([this] { state_->io.run(); });
}

HostLink::~HostLink() {
  state_->io.stop();
  if (thread_.joinable()) thread_.join();
}

void HostLink::SetWake(std::function<void()> wake) {
  const std::lock_guard lock(state_->mutex);
  state_->wake = std::move(wake);
}

void HostLink::SetPicture(const Picture& picture) {
  auto packed = std::make_shared<const PackedPicture>(PackPicture(picture));
  State& s = *state_;
  {
    const std::lock_guard lock(s.mutex);
    if (!s.history.empty() && *s.history.back().second == *packed) return;
    s.history.emplace_back(++s.latest, std::move(packed));
    while (s.history.size() > kHistory) s.history.pop_front();
  }
  asio::post(s.io, [&s] {
    const std::lock_guard lock(s.mutex);
    const Micros now = SteadyMicros();
    s.ForEachPeer([&](Peer& p) { s.SendPictures(p, now); });
  });
}

void HostLink::SendTone(int hz, Micros durationMicros) {
  State& s = *state_;
  asio::post(s.io, [&s, hz, durationMicros] {
    const std::lock_guard lock(s.mutex);
    const Micros now = SteadyMicros();
    const ToneEvent tone{
        ++s.toneSeq, std::max(0, hz),
        static_cast<std::uint32_t>(std::clamp<Micros>(durationMicros, 0, UINT32_MAX))};
    s.ForEachPeer([&](Peer& p) { s.Send(&p, p.endpoint, tone, p.token, now); });
  });
}

std::optional<GuestKey> HostLink::PeekGuestKey() {
  const std::lock_guard lock(state_->mutex);
  if (state_->guestKeys.empty()) return std::nullopt;
  return state_->guestKeys.front();
}

void HostLink::PopGuestKey() {
  const std::lock_guard lock(state_->mutex);
  if (!state_->guestKeys.empty()) state_->guestKeys.pop_front();
  state_->keysWaiting.store(state_->guestKeys.size(), std::memory_order_release);
}

HostStatus HostLink::status() {
  State& s = *state_;
  const std::lock_guard lock(s.mutex);
  HostStatus out;
  out.guestJoined = s.guestEverJoined;
  out.guestAway =
      s.guestEverJoined && (!s.guest || SteadyMicros() - s.guest->lastHeard >= kGuestAwayAfter);
  out.guestRoundTrip = s.guest ? s.guest->roundTrip : -1;
  out.watchers = static_cast<int>(s.watchers.size());
  out.guestDropouts = s.guestDropouts;
  return out;
}

bool HostLink::holding() const {
  return state_->holding.load(std::memory_order_acquire);
}

bool HostLink::guestKeysWaiting() const {
  return state_->keysWaiting.load(std::memory_order_acquire) != 0;
}

Micros HostLink::guestRoundTrip() const {
  return state_->guestRoundTrip.load(std::memory_order_acquire);
}

void HostLink::WaitForActivity(Micros micros) {
  std::unique_lock lock(state_->mutex);
  state_->activity.wait_for(lock, std::chrono::microseconds(micros));
}

void HostLink::Finish(Micros maxMicros) {
  State& s = *state_;
  const Micros until = SteadyMicros() + maxMicros;
  for (;;) {
    {
      const std::lock_guard lock(s.mutex);
      bool all = true;
      s.ForEachPeer([&](Peer& p) {
        if (SteadyMicros() - p.lastHeard < kGuestAwayAfter) all = all && p.acked == s.latest;
      });
      if (all) break;
    }
    if (SteadyMicros() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Three times, as any one of them may be lost.
  for (int i = 0; i < 3; ++i) {
    std::promise<void> done;
    asio::post(s.io, [&s, &done] {
      const std::lock_guard lock(s.mutex);
      const Micros now = SteadyMicros();
      s.ForEachPeer([&](Peer& p) { s.Send(&p, p.endpoint, Over{}, p.token, now); });
      done.set_value();
    });
    done.get_future().wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  s.io.stop();
  if (thread_.joinable()) thread_.join();
}

std::vector<PeerStats> HostLink::stats() {
  State& s = *state_;
  const std::lock_guard lock(s.mutex);
  std::vector<PeerStats> out;
  const Micros now = SteadyMicros();
  s.ForEachPeer([&](Peer& p) {
    PeerStats st;
    st.role = p.role;
    st.address = p.endpoint.address().to_string() + ":" + std::to_string(p.endpoint.port());
    st.bytesOut = p.bytesOut;
    st.bytesIn = p.bytesIn;
    st.peakBytesPerSecond = std::max(p.peakBytes, p.secondBytes);
    st.connectedMicros = now - p.joinedAt;
    st.roundTripMicros = p.roundTrip;
    out.push_back(st);
  });
  return out;
}

void HostLink::NoteGuestKeyTaken(std::uint32_t seq, Micros at) {
  const std::lock_guard lock(state_->mutex);
  if (state_->taken.size() < 100'000) state_->taken.emplace_back(seq, at);
}

std::vector<std::pair<std::uint32_t, Micros>> HostLink::guestKeysTaken() {
  const std::lock_guard lock(state_->mutex);
  return state_->taken;
}

void HostLink::State::Receive() {
  socket.async_receive_from(asio::buffer(buffer), from,
                            [this](const asio::error_code& error, std::size_t size) {
                              if (error == asio::error::operation_aborted) return;
                              if (!error) {
                                const std::lock_guard lock(mutex);
                                Handle(std::span(buffer.data(), size), from, SteadyMicros());
                              }
                              Receive();
                            });
}

void HostLink::State::Tick() {
  timer.expires_after(std::chrono::microseconds(kTick));
  timer.async_wait([this](const asio::error_code& error) {
    if (error) return;
    {
      const std::lock_guard lock(mutex);
      const Micros now = SteadyMicros();
      // Watchers that went quiet are let go; the guest keeps its place, the match waits.
      std::erase_if(watchers, [&](const Peer& p) { return now - p.lastHeard >= kPeerGoneAfter; });
      bool guestAway = false;
      if (guest) guestAway = now - guest->lastHeard >= kGuestAwayAfter;
      if (guestAway != guestWasAway) {
        guestWasAway = guestAway;
        holding.store(guestAway, std::memory_order_release);
        if (guestAway) ++guestDropouts;
        Wake();
      }
      ForEachPeer([&](Peer& p) {
        if (now - p.lastPing >= kPingEvery) {
          p.lastPing = now;
          Ping ping;
          ping.sentAt = static_cast<std::uint64_t>(now);
          ping.roundTripMicros = static_cast<std::uint32_t>(std::max<Micros>(0, p.roundTrip));
          ping.guestAway = guestAway;
          ping.guestJoined = guestEverJoined;
          Send(&p, p.endpoint, ping, p.token, now);
        }
        SendPictures(p, now);
      });
    }
    Tick();
  });
}

Peer* HostLink::State::Find(const udp::endpoint& sender, std::uint64_t token) {
  if (guest && guest->endpoint == sender && guest->token == token) return &*guest;
  for (Peer& w : watchers) {
    if (w.endpoint == sender && w.token == token) return &w;
  }
  return nullptr;
}

void HostLink::State::Send(Peer* peer, const udp::endpoint& to, const Message& message,
                           std::uint64_t token, Micros now) {
  const std::vector<std::uint8_t> bytes = Encode(Datagram{token, message});
  asio::error_code error;
  socket.send_to(asio::buffer(bytes), to, 0, error);
  if (peer == nullptr) return;
  peer->bytesOut += bytes.size();
  if (now - peer->secondStart >= 1'000'000) {
    peer->peakBytes = std::max(peer->peakBytes, peer->secondBytes);
    peer->secondStart = now;
    peer->secondBytes = 0;
  }
  peer->secondBytes += bytes.size();
}

void HostLink::State::Handle(std::span<const std::uint8_t> bytes, const udp::endpoint& sender,
                             Micros now) {
  const Decoded decoded = Decode(bytes);
  if (decoded.status == Decoded::Status::kOtherVersion && decoded.type == 1) {
    // A peer of another version: tell it ours, at a bounded rate.
    if (now - rejectSecond >= 1'000'000) {
      rejectSecond = now;
      rejects = 0;
    }
    if (rejects++ < kRejectsPerSecond)
      Send(nullptr, sender, Reject{RejectReason::kVersion}, 0, now);
    return;
  }
  if (decoded.status != Decoded::Status::kOk) return;
  const Datagram& d = *decoded.datagram;
  if (const auto* hello = std::get_if<Hello>(&d.message)) {
    HandleHello(*hello, sender, now);
    return;
  }
  Peer* peer = Find(sender, d.token);
  if (peer == nullptr) return;
  const bool wasAway = peer->role == Role::kGuest && now - peer->lastHeard >= kGuestAwayAfter;
  peer->lastHeard = now;
  peer->bytesIn += bytes.size();
  if (peer->role == Role::kGuest && guestWasAway) {
    guestWasAway = false;
    holding.store(false, std::memory_order_release);
  }
  if (wasAway) Wake();
  if (const auto* pong = std::get_if<Pong>(&d.message)) {
    const auto echo = static_cast<Micros>(pong->echo);
    // Only an echo of a ping this side sent counts.
    if (echo > now || echo < now - kPeerGoneAfter || echo > peer->lastPing) return;
    const Micros sample = now - echo;
    peer->roundTrip = peer->roundTrip < 0 ? sample : (peer->roundTrip * 7 + sample) / 8;
    if (peer->role == Role::kGuest)
      guestRoundTrip.store(peer->roundTrip, std::memory_order_release);
  } else if (const auto* ack = std::get_if<PictureAck>(&d.message)) {
    if (ack->seq <= latest && ack->seq > peer->acked) peer->acked = ack->seq;
    if (ack->partialSeq <= latest) {
      peer->partialSeq = ack->partialSeq;
      peer->partialMask = ack->partialMask;
    }
    SendPictures(*peer, now);
  } else if (const auto* input = std::get_if<Input>(&d.message)) {
    if (peer->role != Role::kGuest) return;
    bool arrived = false;
    for (std::size_t i = 0; i < input->keys.size(); ++i) {
      const std::uint32_t seq = input->firstSeq + static_cast<std::uint32_t>(i);
      // Keys come in order, each once: a repeat of one already here is skipped, and a key
      // after a gap waits for the gap to be filled by a later datagram.
      if (seq != guestNextSeq) continue;
      if (guestKeys.size() >= kMaxGuestKeys) break;
      const WireKey& k = input->keys[i];
      guestKeys.push_back({KeyPress{k.code, k.scan, k.isBreak}, now, seq});
      keysWaiting.store(guestKeys.size(), std::memory_order_release);
      ++guestNextSeq;
      arrived = true;
    }
    Send(peer, peer->endpoint, InputAck{guestNextSeq - 1}, peer->token, now);
    if (arrived) Wake();
  }
}

void HostLink::State::HandleHello(const Hello& hello, const udp::endpoint& sender, Micros now) {
  auto reject = [&](RejectReason reason) {
    if (now - rejectSecond >= 1'000'000) {
      rejectSecond = now;
      rejects = 0;
    }
    if (rejects++ < kRejectsPerSecond) Send(nullptr, sender, Reject{reason}, 0, now);
  };
  if (hello.code != code) {
    reject(RejectReason::kWrongCode);
    return;
  }
  auto welcome = [&](Peer& p) { Send(&p, p.endpoint, Welcome{p.role}, p.token, now); };
  auto fresh = [&](Role role) {
    Peer p;
    p.endpoint = sender;
    p.token = RandomToken();
    p.role = role;
    p.joinedAt = now;
    p.lastHeard = now;
    p.secondStart = now;
    p.budgetAt = now;
    return p;
  };
  if (hello.role == Role::kGuest) {
    if (guest && guest->endpoint == sender) {
      guest->lastHeard = now;
      welcome(*guest);  // our welcome was lost
      return;
    }
    if (guest && now - guest->lastHeard < kGuestAwayAfter) {
      reject(RejectReason::kFull);
      return;
    }
    // A new guest, or the one that dropped out coming back: its keys count from 1 again,
    // and it gets a whole picture.
    guest = fresh(Role::kGuest);
    guestNextSeq = 1;
    guestKeys.clear();
    keysWaiting.store(0, std::memory_order_release);
    guestRoundTrip.store(-1, std::memory_order_release);
    guestEverJoined = true;
    guestWasAway = false;
    holding.store(false, std::memory_order_release);
    welcome(*guest);
    SendPictures(*guest, now);
    Wake();
    return;
  }
  for (Peer& w : watchers) {
    if (w.endpoint == sender) {
      w.lastHeard = now;
      welcome(w);
      return;
    }
  }
  if (watchers.size() >= kMaxWatchers) {
    reject(RejectReason::kFull);
    return;
  }
  watchers.push_back(fresh(Role::kWatcher));
  welcome(watchers.back());
  SendPictures(watchers.back(), now);
}

std::shared_ptr<const Encoded> HostLink::State::EncodeFor(std::uint32_t acked) {
  const auto base =
      std::find_if(history.begin(), history.end(), [&](const auto& h) { return h.first == acked; });
  const std::uint32_t baseSeq = base == history.end() ? 0 : acked;
  for (const auto& e : cache) {
    if (e->seq == latest && e->base == baseSeq) return e;
  }
  auto e = std::make_shared<Encoded>();
  e->seq = latest;
  e->base = baseSeq;
  e->bytes =
      CompressPicture(*history.back().second, base == history.end() ? nullptr : base->second.get());
  cache.push_back(e);
  while (cache.size() > kEncodeCache) cache.pop_front();
  return e;
}

void HostLink::State::SendPictures(Peer& peer, Micros now) {
  if (latest == 0 || peer.acked == latest || now - peer.lastHeard >= kGuestAwayAfter) return;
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
  if (!inFlight || peer.sent->seq != latest) {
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
  const Encoded& e = *peer.sent;
  const std::size_t chunks = ChunksOf(e.bytes.size());
  for (std::size_t i = 0; i < chunks; ++i) {
    if ((skip >> i & 1U) != 0) continue;
    PictureChunk chunk;
    chunk.seq = e.seq;
    chunk.base = e.base;
    chunk.total = static_cast<std::uint32_t>(e.bytes.size());
    chunk.offset = static_cast<std::uint32_t>(i * kChunkBytes);
    const std::size_t size = std::min(kChunkBytes, e.bytes.size() - chunk.offset);
    const auto first = e.bytes.begin() + static_cast<std::ptrdiff_t>(chunk.offset);
    chunk.data.assign(first, first + static_cast<std::ptrdiff_t>(size));
    Send(&peer, peer.endpoint, chunk, peer.token, now);
    peer.budget -= static_cast<Micros>(size + kHeaderBytes + 16);
  }
  peer.sentAt = now;
}

}  // namespace fd::net
