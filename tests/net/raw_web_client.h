// A stranger's side of the host's TCP side, for its tests and bench: a raw TCP connection
// from a loopback address of one's choice (every 127.x.y.z is this machine), a WebSocket
// opened on one as a browser would (frames masked, the upgrade named as the host's own
// page's), and a guest session served over such a socket as the guest page serves its own.
// Everything waits at most kPatience for what it reads.
#pragma once

#include <array>
#include <asio.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "net/guest_session.h"

namespace fd::test {

using asio::ip::tcp;
using namespace std::chrono_literals;
using net::GuestSession;
using net::Role;

// Long enough for any loaded machine; an attack that works makes a test wait this long.
inline constexpr auto kPatience = 10s;

// A TCP connection the test speaks raw bytes through, from a loopback address of its
// choice (every 127.x.y.z is this machine).
class RawClient {
 public:
  // A reader that means never to read asks for a small receive buffer, so that what the
  // server sends waits in the server rather than in this machine's kernel.
  explicit RawClient(std::uint16_t port, const std::string& from = "127.0.0.1",
                     bool smallBuffer = false) {
    socket_.open(tcp::v4());
    if (smallBuffer) socket_.set_option(asio::socket_base::receive_buffer_size(4096));
    socket_.bind(tcp::endpoint(asio::ip::make_address(from), 0));
    socket_.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
  }

  void Send(const std::string& bytes) {
    asio::error_code error;  // the server may already have closed
    asio::write(socket_, asio::buffer(bytes), error);
  }

  struct Reply {
    std::string bytes;
    bool closed = false;
  };
  // What arrives until the server closes, `enough` bytes have come, or `limit` passes.
  Reply Read(std::chrono::steady_clock::duration limit = kPatience, std::size_t enough = SIZE_MAX) {
    Reply reply;
    // Once the end has been read, the system has nothing more to say of it.
    if (ended_) {
      reply.closed = true;
      return reply;
    }
    std::array<char, 4096> buffer{};
    std::function<void()> next;
    next = [&] {
      socket_.async_read_some(asio::buffer(buffer), [&](asio::error_code error, std::size_t n) {
        reply.bytes.append(buffer.data(), n);
        if (error == asio::error::operation_aborted) {
          io_.stop();  // the time ran out
        } else if (error) {
          reply.closed = true;
          io_.stop();
        } else if (reply.bytes.size() >= enough) {
          io_.stop();
        } else {
          next();
        }
      });
    };
    next();
    io_.restart();
    io_.run_for(limit);
    if (!io_.stopped()) {
      socket_.cancel();
      io_.restart();
      io_.run();
    }
    io_.restart();
    ended_ = reply.closed;
    return reply;
  }

  // Whether a byte has come (or is waiting) within `limit`, or the server has closed.
  bool Readable(std::chrono::steady_clock::duration limit) {
    if (!pending_.empty()) return true;
    const Reply r = Read(limit, 1);
    pending_ += r.bytes;
    return !pending_.empty() || r.closed;
  }

  // Reads exactly `n` bytes, or fewer when the server closes first; what came beyond them
  // waits for the next call.
  std::string ReadExactly(std::size_t n) {
    while (pending_.size() < n) {
      const Reply r = Read(kPatience, n - pending_.size());
      pending_ += r.bytes;
      if (r.closed || r.bytes.empty()) break;
    }
    std::string out = pending_.substr(0, n);
    pending_.erase(0, out.size());
    return out;
  }

 private:
  asio::io_context io_;
  tcp::socket socket_{io_};
  std::string pending_;
  bool ended_ = false;
};

inline std::string Get(const std::string& path) {
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

inline int StatusOf(const std::string& reply) {
  if (reply.rfind("HTTP/1.1 ", 0) != 0 || reply.size() < 12) return 0;
  return std::stoi(reply.substr(9, 3));
}

inline std::string BodyOf(const std::string& reply) {
  const std::size_t end = reply.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

// A WebSocket opened on a raw connection: the upgrade (named as the host's own page's, as a
// browser on it would, unless told otherwise), then frames masked as a browser's.
struct Upgrade {
  std::string path = "/ws";
  std::string from = "127.0.0.1";
  std::string headers = "Host: 127.0.0.1\r\nOrigin: http://127.0.0.1\r\n";
  bool smallBuffer = false;  // see RawClient
};

class RawSocket {
 public:
  explicit RawSocket(std::uint16_t port, const std::string& path = "/ws")
      : RawSocket(port, Upgrade{path}) {}
  RawSocket(std::uint16_t port, const Upgrade& upgrade)
      : client_(port, upgrade.from, upgrade.smallBuffer) {
    client_.Send(
        "GET " + upgrade.path + " HTTP/1.1\r\n" + upgrade.headers +
        "Upgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
      const std::string byte = client_.ReadExactly(1);
      if (byte.empty()) break;
      head += byte;
    }
    status_ = StatusOf(head);
  }

  [[nodiscard]] int status() const { return status_; }

  void SendFrame(const std::string& payload, std::uint8_t opcode = 0x2) {
    client_.Send(EncodeFrame(payload, opcode));
  }
  // Bytes as they are, e.g. many frames at once.
  void SendBytes(const std::string& bytes) { client_.Send(bytes); }

  // One frame, final and masked, as a browser sends it.
  static std::string EncodeFrame(const std::string& payload, std::uint8_t opcode = 0x2) {
    std::string frame;
    frame += static_cast<char>(0x80 | opcode);
    const std::size_t n = payload.size();
    if (n < 126) {
      frame += static_cast<char>(0x80 | n);
    } else if (n < 65536) {
      frame += static_cast<char>(0x80 | 126);
      frame += static_cast<char>(n >> 8);
      frame += static_cast<char>(n & 0xFF);
    } else {
      frame += static_cast<char>(0x80 | 127);
      for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>((n >> shift) & 0xFF);
    }
    const std::array<std::uint8_t, 4> mask{0x37, 0xFA, 0x21, 0x3D};
    for (const std::uint8_t m : mask) frame += static_cast<char>(m);
    for (std::size_t i = 0; i < n; ++i)
      frame += static_cast<char>(static_cast<std::uint8_t>(payload[i]) ^ mask[i % 4]);
    return frame;
  }

  struct Frame {
    std::uint8_t opcode = 0;  // 0: the connection ended instead
    std::string payload;
  };
  Frame ReadFrame() {
    const std::string head = client_.ReadExactly(2);
    if (head.size() < 2) return {};
    std::size_t n = static_cast<std::uint8_t>(head[1]) & 0x7FU;
    if (n == 126 || n == 127) {
      const std::string ext = client_.ReadExactly(n == 126 ? 2 : 8);
      n = 0;
      for (const char c : ext) n = (n << 8) | static_cast<std::uint8_t>(c);
    }
    return {static_cast<std::uint8_t>(static_cast<std::uint8_t>(head[0]) & 0x0FU),
            client_.ReadExactly(n)};
  }

  bool Readable(std::chrono::steady_clock::duration limit) { return client_.Readable(limit); }

  // Reads frames until a close frame or the end; true when one of them came.
  bool AwaitClose() {
    for (;;) {
      const Frame f = ReadFrame();
      if (f.opcode == 0 || f.opcode == 0x8) return true;
    }
  }

 private:
  RawClient client_;
  int status_ = 0;
};

// A guest session served over a raw WebSocket, as the guest page serves its own.
struct SocketGuest {
  SocketGuest(RawSocket& s, std::uint64_t code, Role role = Role::kGuest)
      : socket(s), session({code, role}) {}

  // Microseconds since the guest began.
  [[nodiscard]] Micros Now() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
  }

  // Serves the session over its socket until `done` or the socket ends, at most three
  // times kPatience from the guest's start.
  void ServeUntil(const std::function<bool()>& done) {
    while (!done() && Now() < std::chrono::microseconds(kPatience).count() * 3) {
      session.Tick(Now());
      for (const auto& d : session.TakeOutgoing())
        socket.SendFrame(std::string(d.begin(), d.end()));
      while (socket.Readable(5ms)) {
        const RawSocket::Frame f = socket.ReadFrame();
        if (f.opcode != 0x2) return;
        session.Receive(
            std::span(reinterpret_cast<const std::uint8_t*>(f.payload.data()), f.payload.size()),
            Now());
      }
    }
  }

  RawSocket& socket;
  GuestSession session;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

}  // namespace fd::test
