#include "net/host_link.h"

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <chrono>
#include <future>
#include <map>
#include <utility>

#include "net/host_core.h"

namespace fd::net {

Micros SteadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

namespace {

using asio::ip::udp;

PeerAddress AddressOf(const udp::endpoint& endpoint) {
  PeerAddress out;
  const asio::ip::address address = endpoint.address();
  if (address.is_v4()) {
    out.bytes[0] = static_cast<std::uint8_t>(PeerAddress::Kind::kUdp4);
    const auto b = address.to_v4().to_bytes();
    std::copy(b.begin(), b.end(), out.bytes.begin() + 1);
  } else {
    out.bytes[0] = static_cast<std::uint8_t>(PeerAddress::Kind::kUdp6);
    const auto b = address.to_v6().to_bytes();
    std::copy(b.begin(), b.end(), out.bytes.begin() + 1);
  }
  out.bytes[17] = static_cast<std::uint8_t>(endpoint.port() >> 8U);
  out.bytes[18] = static_cast<std::uint8_t>(endpoint.port() & 0xFFU);
  std::string text = address.to_string();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    text = address.to_v6().to_v4().to_string();
  } else if (address.is_v6()) {
    text = "[" + text + "]";
  }
  out.text = text + ":" + std::to_string(endpoint.port());
  return out;
}

// A WebSocket's peer as the host's protocol sees it: another kind of transport, told apart
// by the server's number for the socket (never used twice).
PeerAddress AddressOf(WebServer::PeerId peer, const std::string& from) {
  PeerAddress out;
  out.bytes[0] = static_cast<std::uint8_t>(PeerAddress::Kind::kOther);
  for (std::size_t i = 0; i < sizeof peer; ++i) {
    out.bytes[1 + i] = static_cast<std::uint8_t>(peer >> (8U * i));
  }
  out.text = "browser at " + from;
  // The machine it came from, for the budgets of proofs: in IPv6 form, IPv4 mapped.
  asio::error_code error;
  const asio::ip::address address = asio::ip::make_address(from, error);
  if (!error) {
    const auto b = address.is_v4()
                       ? asio::ip::make_address_v6(asio::ip::v4_mapped, address.to_v4()).to_bytes()
                       : address.to_v6().to_bytes();
    std::copy(b.begin(), b.end(), out.via.begin());
  }
  return out;
}

WebServer::PeerId PeerOf(const PeerAddress& address) {
  WebServer::PeerId peer = 0;
  for (std::size_t i = 0; i < sizeof peer; ++i) {
    peer |= static_cast<WebServer::PeerId>(address.bytes[1 + i]) << (8U * i);
  }
  return peer;
}

udp::endpoint EndpointOf(const PeerAddress& address) {
  const auto port = static_cast<std::uint16_t>((address.bytes[17] << 8U) | address.bytes[18]);
  if (address.kind() == PeerAddress::Kind::kUdp4) {
    asio::ip::address_v4::bytes_type b{};
    std::copy_n(address.bytes.begin() + 1, b.size(), b.begin());
    return {asio::ip::address_v4(b), port};
  }
  asio::ip::address_v6::bytes_type b{};
  std::copy_n(address.bytes.begin() + 1, b.size(), b.begin());
  return {asio::ip::address_v6(b), port};
}

}  // namespace

struct HostLink::Transport {
  asio::io_context io;
  udp::socket socket{io};
  asio::steady_timer timer{io};
  std::array<std::uint8_t, 2048> buffer{};
  udp::endpoint from;
  std::thread thread;

  std::mutex mutex;  // guards the core, `wake` and `browsers`
  std::condition_variable activity;
  std::function<void()> wake;
  HostCore* core = nullptr;

  // Runs `f` on the core under the lock, then wakes the match if something it waits on
  // happened: after the lock is let go, so that the woken thread does not wait on it.
  template <typename F>
  void WithCore(F f) {
    std::function<void()> toWake;
    {
      const std::lock_guard lock(mutex);
      f(*core);
      if (core->TakeWake()) toWake = wake ? wake : [] {};
    }
    if (toWake) {
      activity.notify_all();
      toWake();
    }
  }

  void Receive() {
    socket.async_receive_from(
        asio::buffer(buffer), from, [this](const asio::error_code& error, std::size_t size) {
          if (error == asio::error::operation_aborted) return;
          if (!error) {
            const PeerAddress address = AddressOf(from);
            WithCore([&](HostCore& c) {
              c.Handle(std::span(buffer.data(), size), address, SteadyMicros());
            });
          }
          Receive();
        });
  }

  void Tick() {
    timer.expires_after(std::chrono::microseconds(HostCore::kTickMicros));
    timer.async_wait([this](const asio::error_code& error) {
      if (error) return;
      WithCore([](HostCore& c) { c.Tick(SteadyMicros()); });
      Tick();
    });
  }

  // Browsers: the TCP side, and each open WebSocket's address for people.
  std::unique_ptr<WebServer> web;
  std::map<WebServer::PeerId, std::string> browsers;

  void FromBrowser(WebServer::PeerId peer, std::span<const std::uint8_t> bytes) {
    WithCore([&](HostCore& c) {
      const auto it = browsers.find(peer);
      if (it == browsers.end()) return;
      c.Handle(bytes, AddressOf(peer, it->second), SteadyMicros());
    });
  }

  // The core's transmit: the socket is non-blocking, so a send under the lock never waits;
  // a datagram the system cannot take now is lost, as on any link. A browser's goes to the
  // TCP side's queue.
  void Transmit(const PeerAddress& to, std::span<const std::uint8_t> bytes) {
    if (to.kind() == PeerAddress::Kind::kOther) {
      if (!web) return;
      const WebServer::PeerId peer = PeerOf(to);
      // The host seals datagrams only for a peer that has proved a code: from the first, its
      // WebSocket may stay open.
      if (bytes.size() >= kPrefixBytes &&
          bytes[kPrefixBytes - 1] == static_cast<std::uint8_t>(WireType::kSealed)) {
        web->Proved(peer);
      }
      web->Send(peer, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
      return;
    }
    asio::error_code error;
    socket.send_to(asio::buffer(bytes.data(), bytes.size()), EndpointOf(to), 0, error);
  }
};

HostLink::HostLink(const Options& options) : transport_(std::make_unique<Transport>()) {
  Transport& t = *transport_;
  asio::error_code error;
  udp::endpoint endpoint;
  if (options.address.empty()) {
    // Every address: one IPv6 socket that takes IPv4 too, or IPv4 alone where the system
    // has no IPv6.
    endpoint = udp::endpoint(udp::v6(), options.port);
    t.socket.open(udp::v6(), error);
    if (!error) t.socket.set_option(asio::ip::v6_only(false), error);
    if (!error) t.socket.bind(endpoint, error);
    boundTo_ = "every address (IPv4 and IPv6)";
    if (error) {
      asio::error_code ignored;
      t.socket.close(ignored);
      error.clear();
      endpoint = udp::endpoint(udp::v4(), options.port);
      t.socket.open(udp::v4(), error);
      if (!error) t.socket.bind(endpoint, error);
      boundTo_ = "every IPv4 address";
    }
  } else {
    const asio::ip::address address = asio::ip::make_address(options.address, error);
    if (error) throw BindError("\"" + options.address + "\" is not an address to listen on");
    endpoint = udp::endpoint(address, options.port);
    t.socket.open(endpoint.protocol(), error);
    if (!error && address.is_v6() && address.is_unspecified()) {
      t.socket.set_option(asio::ip::v6_only(false), error);
    }
    if (!error) t.socket.bind(endpoint, error);
    boundTo_ = options.address;
  }
  if (!error) t.socket.non_blocking(true, error);
  if (error) {
    throw BindError("cannot listen on " +
                    (options.address.empty() ? std::string("every address") : options.address) +
                    " port " + std::to_string(options.port) + ": " + error.message());
  }
  port_ = t.socket.local_endpoint().port();
  address_ = options.address;
  core_ = std::make_unique<HostCore>(
      options.codes,
      [&t](const PeerAddress& to, std::span<const std::uint8_t> bytes) { t.Transmit(to, bytes); },
      SteadyMicros());
  t.core = core_.get();
  t.Receive();
  t.Tick();
  t.thread = std::thread([&t] { t.io.run(); });
}

bool HostLink::ServeBrowsers(const std::vector<WebFile>& page, const WebServer::Limits& limits) {
  Transport& t = *transport_;
  WebServer::Handlers handlers;
  handlers.opened = [&t](WebServer::PeerId peer, const std::string& from) {
    const std::lock_guard lock(t.mutex);
    t.browsers[peer] = from;
  };
  handlers.closed = [&t](WebServer::PeerId peer) {
    const std::lock_guard lock(t.mutex);
    t.browsers.erase(peer);
  };
  handlers.datagram = [&t](WebServer::PeerId peer, const std::uint8_t* data, std::size_t size) {
    t.FromBrowser(peer, std::span(data, size));
  };
  // The same addresses as the datagrams': every one (IPv6 and IPv4, or IPv4 alone where the
  // system has no IPv6), or the one asked for.
  std::vector<std::string> addresses = {address_};
  if (address_.empty()) addresses = {"::", "0.0.0.0"};
  for (const std::string& address : addresses) {
    try {
      WebServer::Options web;
      web.address = address;
      web.port = port_;
      web.files = page;
      web.limits = limits;
      auto server = std::make_unique<WebServer>(std::move(web), handlers);
      const std::lock_guard lock(t.mutex);
      t.web = std::move(server);
      browserProblem_.clear();
      return true;
    } catch (const WebBindError& e) {
      browserProblem_ = e.what();
    }
  }
  return false;
}

bool HostLink::servingBrowsers() const {
  return transport_->web != nullptr;
}

WebServer::Stats HostLink::browserStats() const {
  return transport_->web ? transport_->web->stats() : WebServer::Stats{};
}

HostLink::~HostLink() {
  transport_->web.reset();  // its handlers reach the core
  transport_->io.stop();
  if (transport_->thread.joinable()) transport_->thread.join();
}

void HostLink::SetWake(std::function<void()> wake) {
  const std::lock_guard lock(transport_->mutex);
  transport_->wake = std::move(wake);
}

void HostLink::SetPicture(const Picture& picture) {
  auto packed = std::make_shared<const PackedPicture>(PackPicture(picture));
  Transport& t = *transport_;
  asio::post(t.io, [&t, packed = std::move(packed)]() mutable {
    t.WithCore([&](HostCore& c) { c.SetPicture(std::move(packed), SteadyMicros()); });
  });
}

void HostLink::SendTone(int hz, Micros durationMicros) {
  Transport& t = *transport_;
  asio::post(t.io, [&t, hz, durationMicros] {
    t.WithCore([&](HostCore& c) { c.SendTone(hz, durationMicros, SteadyMicros()); });
  });
}

std::optional<GuestKey> HostLink::TakeGuestKey(const std::function<bool(KeyPress)>& allowed,
                                               Micros arrivedBy, Micros now) {
  const std::lock_guard lock(transport_->mutex);
  return core_->TakeGuestKey(allowed, arrivedBy, now);
}

HostStatus HostLink::status() {
  const std::lock_guard lock(transport_->mutex);
  return core_->status(SteadyMicros());
}

bool HostLink::holding() const {
  return core_->holding();
}

bool HostLink::guestKeysWaiting() const {
  return core_->guestKeysWaiting();
}

Micros HostLink::guestRoundTrip() const {
  return core_->guestRoundTrip();
}

void HostLink::WaitForActivity(Micros micros) {
  std::unique_lock lock(transport_->mutex);
  transport_->activity.wait_for(lock, std::chrono::microseconds(micros));
}

void HostLink::Finish(Micros maxMicros, Outcome outcome) {
  Transport& t = *transport_;
  const Micros until = SteadyMicros() + maxMicros;
  {
    // The last picture was handed to the serving thread; it must be the core's newest before
    // the peers' acknowledgements of it can be waited for.
    std::promise<void> handed;
    asio::post(t.io, [&handed] { handed.set_value(); });
    handed.get_future().wait();
  }
  for (;;) {
    {
      const std::lock_guard lock(t.mutex);
      if (core_->AllHaveLatest(SteadyMicros())) break;
    }
    if (SteadyMicros() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Three times, as any one of them may be lost.
  for (int i = 0; i < 3; ++i) {
    std::promise<void> done;
    asio::post(t.io, [&t, &done, outcome] {
      t.WithCore([&](HostCore& c) { c.SendOver(outcome, SteadyMicros()); });
      done.set_value();
    });
    done.get_future().wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  t.io.stop();
  if (t.thread.joinable()) t.thread.join();
}

std::vector<PeerStats> HostLink::stats() {
  const std::lock_guard lock(transport_->mutex);
  return core_->stats(SteadyMicros());
}

StrangerBytes HostLink::strangerBytes() {
  const std::lock_guard lock(transport_->mutex);
  return core_->strangerBytes();
}

std::vector<std::pair<std::uint32_t, Micros>> HostLink::guestKeysTaken() {
  const std::lock_guard lock(transport_->mutex);
  return core_->guestKeysTaken();
}

}  // namespace fd::net
