/*
 * Splits the work between two threads: the socket's thread receives and sends, while the caller's
 * thread runs the session. Arrivals wait in an inbox behind a mutex; Serve swaps it out, feeds the
 * session, ticks it and posts the replies back to the socket's thread. The session is used only
 * from the caller's side, so no lock covers it.
 */
#include "net/guest_link.h"

#include <array>
#include <asio.hpp>
#include <deque>

namespace fd::net {

namespace {

using asio::ip::udp;

// Datagrams waiting for Serve: a caller that stalls loses the oldest, as a full socket
// buffer would.
constexpr std::size_t kMaxInbox = 512;

}  // namespace

struct GuestLink::Transport {
  asio::io_context io;
  udp::socket socket{io};
  udp::endpoint host;
  // Each read overwrites this and the buffer, so Arrived copies the bytes before Receive starts
  // the next read.
  udp::endpoint from;
  std::array<std::uint8_t, 2048> buffer{};
  std::thread thread;

  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<std::vector<std::uint8_t>> inbox;
  std::function<void()> wake;
  std::uint64_t strangers = 0;

  void Receive() {
    socket.async_receive_from(asio::buffer(buffer), from,
                              [this](const asio::error_code& error, std::size_t size) {
                                if (error == asio::error::operation_aborted) return;
                                if (!error) Arrived(size);
                                Receive();
                              });
  }

  void Arrived(std::size_t size) {
    std::function<void()> toWake;
    {
      const std::lock_guard lock(mutex);
      if (from != host) {
        ++strangers;
        return;
      }
      if (inbox.size() >= kMaxInbox) inbox.pop_front();
      inbox.emplace_back(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
      // Copied under the lock but called after it, so the function may call back into the link
      // without deadlocking.
      toWake = wake;
    }
    arrived.notify_all();
    if (toWake) toWake();
  }
};

GuestLink::GuestLink(const Options& options)
    : session_({options.code, options.role}), transport_(std::make_unique<Transport>()) {
  Transport& t = *transport_;
  asio::error_code error;
  udp::resolver resolver(t.io);
  const auto results = resolver.resolve(options.host, std::to_string(options.port), error);
  if (error || results.empty()) {
    throw AddressError("cannot find the host \"" + options.host + "\": " + error.message());
  }
  t.host = results.begin()->endpoint();
  t.socket.open(t.host.protocol(), error);
  if (error) throw AddressError("cannot open a socket: " + error.message());
  // This read must be pending before the thread starts, since run returns at once when it has no
  // work.
  t.Receive();
  t.thread = std::thread([&t] { t.io.run(); });
}

GuestLink::~GuestLink() {
  // The thread holds a reference to the Transport, so it must end before that is freed; sends
  // still queued are dropped.
  transport_->io.stop();
  if (transport_->thread.joinable()) transport_->thread.join();
}

void GuestLink::SetWake(std::function<void()> wake) {
  const std::lock_guard lock(transport_->mutex);
  transport_->wake = std::move(wake);
}

void GuestLink::Serve(Micros now) {
  Transport& t = *transport_;
  std::deque<std::vector<std::uint8_t>> arrived;
  {
    const std::lock_guard lock(t.mutex);
    arrived.swap(t.inbox);
  }
  // Fed in before Tick, so that after a stall the waiting datagrams can renew the session's
  // last-heard time before Tick tests it.
  for (const std::vector<std::uint8_t>& bytes : arrived) session_.Receive(bytes, now);
  session_.Tick(now);
  std::vector<std::vector<std::uint8_t>> out = session_.TakeOutgoing();
  if (out.empty()) return;
  // The socket's own thread sends, so that no two threads ever use the socket.
  asio::post(t.io, [&t, out = std::move(out)] {
    for (const std::vector<std::uint8_t>& bytes : out) {
      asio::error_code error;
      // A failed send is treated as a lost datagram; the session repeats what matters on its own
      // timers.
      t.socket.send_to(asio::buffer(bytes), t.host, 0, error);
    }
  });
}

bool GuestLink::WaitForDatagram(Micros micros) {
  std::unique_lock lock(transport_->mutex);
  return transport_->arrived.wait_for(lock, std::chrono::microseconds(micros),
                                      [&] { return !transport_->inbox.empty(); });
}

std::uint64_t GuestLink::strangersDropped() {
  const std::lock_guard lock(transport_->mutex);
  return transport_->strangers;
}

}  // namespace fd::net
