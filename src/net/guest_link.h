// The joining side's UDP transport: a GuestSession carried over one socket to the host's
// address, IPv4 or IPv6. The socket belongs to a thread of its own, which reads every
// datagram into a bounded inbox (wakes the caller through SetWake's function, after letting
// go of its lock) and sends what the session gives it; the caller's loop calls Serve, which
// never blocks and never touches the socket. Only datagrams from the host's address reach
// the session. Times are microseconds on the steady clock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "net/guest_session.h"

namespace fd::net {

// The host's address cannot be read or reached; what() says why.
class AddressError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class GuestLink {
 public:
  using Phase = GuestSession::Phase;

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

  // Called from the socket's thread when a datagram from the host has come in; it must be
  // safe to call from another thread. Set it before the first Serve.
  void SetWake(std::function<void()> wake);

  // Hands the session what has arrived and sends what it has to say.
  void Serve(Micros now);
  // Waits up to `micros` for a datagram from the host to be waiting for Serve.
  bool WaitForDatagram(Micros micros);

  [[nodiscard]] GuestSession& session() { return session_; }
  [[nodiscard]] const GuestSession& session() const { return session_; }

  // The session's own questions, for callers that only need these.
  bool SendKey(KeyPress key, Micros now) { return session_.SendKey(key, now); }
  [[nodiscard]] Phase phase() const { return session_.phase(); }
  [[nodiscard]] Picture picture() const { return session_.picture(); }
  [[nodiscard]] std::uint64_t pictureVersion() const { return session_.pictureVersion(); }
  // Datagrams from other addresses than the host's, dropped unread.
  [[nodiscard]] std::uint64_t strangersDropped();

 private:
  struct Transport;
  GuestSession session_;
  std::unique_ptr<Transport> transport_;
};

}  // namespace fd::net
