// What the two fuzz targets of the host's TCP side share: one WebServer on loopback for the
// whole run, serving a small page and recording the size of every datagram its WebSockets
// hand on, and one exchange with it: a connection that sends the fuzzer's bytes, ends its
// sending half, and reads whatever comes until the server closes. Each exchange ends by
// the server's own rules (an ended request, a closing socket), never by a time the fuzzer
// picks.
#pragma once

#include <array>
#include <asio.hpp>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "net/web_server.h"

namespace fd::fuzz {

[[noreturn]] inline void Finding(const char* target, const char* what) {
  std::fprintf(stderr, "%s: %s\n", target, what);
  std::abort();
}

inline const std::string kPage = "<!doctype html><title>guest</title>";
inline const std::string kScript = "console.log('guest');";

struct WebFuzzServer {
  std::atomic<std::size_t> largestDatagram{0};
  std::unique_ptr<net::WebServer> server;

  WebFuzzServer() {
    net::WebServer::Options options;
    options.address = "127.0.0.1";
    options.files = {{"", "text/html", kPage}, {"guest.js", "text/javascript", kScript}};
    net::WebServer::Handlers handlers;
    handlers.datagram = [this](net::WebServer::PeerId, const std::uint8_t*, std::size_t size) {
      if (size > largestDatagram) largestDatagram = size;
    };
    server = std::make_unique<net::WebServer>(options, handlers);
  }

  // The whole reply to `bytes`, read until the server closes.
  [[nodiscard]] std::string Exchange(const std::string& bytes) const {
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    asio::error_code error;
    socket.connect({asio::ip::address_v4::loopback(), server->port()}, error);
    if (error) Finding("web fuzz", "cannot connect to the server");
    asio::write(socket, asio::buffer(bytes), error);  // the server may have closed already
    socket.shutdown(asio::socket_base::shutdown_send, error);
    std::string reply;
    std::array<char, 4096> buffer{};
    for (;;) {
      const std::size_t n = socket.read_some(asio::buffer(buffer), error);
      reply.append(buffer.data(), n);
      if (error) break;
    }
    return reply;
  }
};

inline WebFuzzServer& Server() {
  static WebFuzzServer server;
  return server;
}

}  // namespace fd::fuzz
