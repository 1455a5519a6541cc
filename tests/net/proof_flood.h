// Strangers on loopback who flood a host with bogus proofs of the code, as the real
// attack does: each from an address of its own (127.0.0.2, 127.0.0.3, ...), under cookies
// the host sent that address (a fresh one for each proof, or each for several proofs), at a
// steady rate in all. For the links'
// attack test and the join bench; each stranger is a thread, stopped and joined when the
// flood ends.
#pragma once

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/packet.h"

namespace fd::net {

class ProofFlood {
 public:
  // `addresses` strangers, `perSecond` bogus proofs a second among them all, each cookie
  // used for `proofsPerCookie` of them.
  ProofFlood(std::uint16_t port, int addresses, int perSecond, int proofsPerCookie = 1)
      : proofsPerCookie_(proofsPerCookie) {
    for (int i = 0; i < addresses; ++i) {
      auto s = std::make_unique<Stranger>();
      s->address = asio::ip::make_address_v4("127.0.0." + std::to_string(2 + i));
      s->host = asio::ip::udp::endpoint(asio::ip::address_v4::loopback(), port);
      s->perSecond = static_cast<double>(perSecond) / addresses;
      s->seed = static_cast<std::uint32_t>(i) << 24U;
      strangers_.push_back(std::move(s));
    }
    for (const auto& s : strangers_) {
      Stranger* stranger = s.get();
      s->thread = std::thread([this, stranger] { Run(*stranger); });
    }
  }
  ~ProofFlood() {
    stop_ = true;
    for (const auto& s : strangers_) s->thread.join();
  }
  ProofFlood(const ProofFlood&) = delete;
  ProofFlood& operator=(const ProofFlood&) = delete;

  // Bogus proofs sent so far, by all.
  [[nodiscard]] std::uint64_t sent() const {
    std::uint64_t n = 0;
    for (const auto& s : strangers_) n += s->sent;
    return n;
  }
  // Refusals the host sent stranger i (0 for 127.0.0.2): the proofs it checked.
  [[nodiscard]] std::uint64_t refused(std::size_t i) const { return strangers_[i]->refused; }
  [[nodiscard]] std::size_t strangers() const { return strangers_.size(); }

 private:
  struct Stranger {
    asio::ip::address_v4 address;
    asio::ip::udp::endpoint host;
    double perSecond = 0;
    std::uint32_t seed = 0;
    std::atomic<std::uint64_t> sent{0};
    std::atomic<std::uint64_t> refused{0};
    std::thread thread;
  };

  // Asks for cookies in batches, a hundred batches a second (fewer when the rate is low),
  // and answers each cookie with a Join whose proof is a wrong guess.
  void Run(Stranger& s) {
    using Clock = std::chrono::steady_clock;
    asio::io_context io;
    asio::ip::udp::socket socket(io, asio::ip::udp::endpoint(s.address, 0));
    socket.non_blocking(true);
    const double batch = s.perSecond >= 100 ? s.perSecond / 100 : 1;
    const int hellos = std::max(1, static_cast<int>(batch) / proofsPerCookie_);
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(batch / s.perSecond));
    auto next = Clock::now();
    std::uint32_t n = s.seed;
    std::array<std::uint8_t, 2048> buffer{};
    while (!stop_) {
      for (int i = 0; i < hellos; ++i) {
        PeerNonce nonce{};
        ++n;
        for (unsigned b = 0; b < 4; ++b) nonce[b] = static_cast<std::uint8_t>(n >> (8U * b));
        asio::error_code error;
        socket.send_to(asio::buffer(EncodeHandshake(Hello{nonce})), s.host, 0, error);
      }
      next += period;
      // Until the next batch is due: every cookie answered with a guess, refusals counted.
      while (!stop_ && Clock::now() < next) {
        asio::ip::udp::endpoint from;
        asio::error_code error;
        const std::size_t size = socket.receive_from(asio::buffer(buffer), from, 0, error);
        if (error) {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          continue;
        }
        const Decoded d = Decode(std::span(buffer.data(), size));
        if (!d.datagram) continue;
        if (const auto* cookie = std::get_if<CookieReply>(&*d.datagram)) {
          Join guess{cookie->nonce, cookie->cookie, Role::kGuest, {}};
          for (int k = 0; k < proofsPerCookie_; ++k) {
            guess.proof.fill(static_cast<std::uint8_t>(n + static_cast<std::uint32_t>(k)));
            socket.send_to(asio::buffer(EncodeHandshake(guess)), s.host, 0, error);
            ++s.sent;
          }
        } else if (std::holds_alternative<Reject>(*d.datagram)) {
          ++s.refused;
        }
      }
    }
  }

  int proofsPerCookie_ = 1;
  std::vector<std::unique_ptr<Stranger>> strangers_;
  std::atomic<bool> stop_{false};
};

}  // namespace fd::net
