#include "net/web_server.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/server.hpp>

#include "net/connection_admission.h"

namespace fd::net {

namespace {

using Server = websocketpp::server<websocketpp::config::asio>;
using Connection = Server::connection_ptr;
using Handle = websocketpp::connection_hdl;
using Clock = std::chrono::steady_clock;

constexpr auto kSweepEvery = std::chrono::milliseconds(100);

// Converts to the library's milliseconds, never below 1, because websocketpp takes a timeout of 0
// to mean no timeout at all. So 5,000,000 gives 5000, and 999 gives 1 rather than 0.
long Millis(std::int64_t micros) {
  return static_cast<long>(std::max<std::int64_t>(1, micros / 1000));
}

// The resource's path without its query, or "" when it is not one we could serve.
std::string PathOf(const std::string& resource) {
  // Without a '?' find gives npos and substr keeps the whole string; "/ws?x=1" becomes "/ws".
  return resource.substr(0, resource.find('?'));
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Ends a connection at once: its socket is closed, so nothing more is read from it or
// written to it (no close handshake: it may not be reading), and the library lets it go.
void EndAtOnce(const Connection& con) {
  asio::error_code ignored;
  con->get_raw_socket().close(ignored);
  con->terminate(websocketpp::lib::error_code());
}

// Whether a WebSocket's upgrade comes from the host's own page: a browser names the page that
// opens a WebSocket in Origin, and the guest page opens its socket on the host that served
// it, so the two name the same host. A page on another site, which a visitor's browser would
// let speak to the host in the visitor's name, names its own; a request without an Origin
// comes from no browser's page at all.
bool FromOwnPage(const std::string& origin, const std::string& host) {
  if (host.empty()) return false;
  const std::string o = Lower(origin);
  const std::string h = Lower(host);
  return o == "http://" + h || o == "https://" + h;
}

}  // namespace

struct WebServer::State {
  Options options;
  Handlers handlers;
  asio::io_context io;
  Server server;
  asio::steady_timer sweep{io};
  std::uint16_t port = 0;
  std::thread thread;

  // Every connection open, by its connection object, with what the limits need. A
  // connection that has ended leaves its entry expired; sweeps and accepts drop those.
  struct Open {
    Handle handle;
    std::string address;
    std::string prefix;
    Clock::time_point since;
    PeerId peer = 0;  // a WebSocket's, once it has opened
    bool proved = false;
    bool closing = false;   // closed by us, waiting for the close handshake
    bool evicted = false;   // ended to make room for a newcomer; no longer counted
    bool overfull = false;  // ended for pinging beyond its queue's bound
    Clock::time_point heard;
    std::uint64_t order = 0;  // when it was taken in, among all: for the oldest first
  };
  std::map<const void*, Open> open;
  std::map<PeerId, Handle> peers;
  PeerId nextPeer = 1;
  std::uint64_t accepted = 0;

  mutable std::mutex statsMutex;
  Stats stats;

  // Takes the counter as a pointer to member, so that every increment goes through the same lock
  // as stats().
  void Count(std::uint64_t Stats::*field) {
    const std::lock_guard lock(statsMutex);
    ++(stats.*field);
  }

  void Forget() {
    for (auto it = open.begin(); it != open.end();) {
      if (it->second.handle.expired()) {
        it = open.erase(it);
      } else {
        ++it;
      }
    }
  }

  // An expired handle locks to null, which is never a key, so it finds nothing. The pointer
  // returned is good only until the entry is erased, which OnClose does.
  Open* Find(const Handle& handle) {
    const auto it = open.find(handle.lock().get());
    return it == open.end() ? nullptr : &it->second;
  }

  // Arms one accept. OnAccept has to call this again on each path that should go on listening, or
  // no further connection is taken.
  void Accept() {
    websocketpp::lib::error_code ec;
    Connection con = server.get_connection();
    if (!con) return;
    server.async_accept(
        con, [this, con](const websocketpp::lib::error_code& error) { OnAccept(con, error); }, ec);
  }

  void OnAccept(const Connection& con, const websocketpp::lib::error_code& error) {
    if (error) {
      con->terminate(error);
      if (error == websocketpp::transport::error::operation_aborted) return;  // shutting down
      Accept();
      return;
    }
    Forget();
    asio::error_code ec;
    const asio::ip::tcp::endpoint remote = con->get_raw_socket().remote_endpoint(ec);
    std::string address = ec ? std::string() : remote.address().to_string();
    std::string prefix = AddressPrefix(address);
    const Admission admission = ec ? Admission{} : Admit(Held(), address, prefix, AdmissionOf());
    if (!admission.admit) {
      // Full of connections that have proved the code: this one is closed before a byte of
      // it is read.
      Count(&Stats::connectionsRefused);
      EndAtOnce(con);
      Accept();
      return;
    }
    if (admission.evict) Evict(*admission.evict);
    const Clock::time_point now = Clock::now();
    Open entry;
    entry.handle = con;
    entry.address = std::move(address);
    entry.prefix = std::move(prefix);
    entry.since = entry.heard = now;
    entry.order = ++accepted;
    open[con.get()] = std::move(entry);
    con->set_max_http_body_size(options.limits.requestBodyBytes);
    con->set_max_message_size(options.limits.messageBytes);
    con->start();
    Accept();
  }

  AdmissionLimits AdmissionOf() const {
    const Limits& l = options.limits;
    return {l.connections, l.perAddress, l.perPrefix};
  }

  // The connections that count against the bounds, each by its order of arrival.
  std::vector<HeldConnection> Held() const {
    const Clock::time_point now = Clock::now();
    const auto quiet = std::chrono::microseconds(options.limits.quietMicros);
    std::vector<HeldConnection> held;
    for (const auto& [key, entry] : open) {
      if (entry.evicted) continue;
      const bool evictable = !entry.proved || entry.closing || now - entry.heard >= quiet;
      held.push_back({entry.order, entry.address, entry.prefix, entry.order, evictable});
    }
    return held;
  }

  // Ends a connection at once, without a close handshake: it may not be reading.
  void Evict(std::uint64_t order) {
    Handle handle;
    for (auto& [key, entry] : open) {
      if (entry.order != order) continue;
      entry.evicted = true;
      handle = entry.handle;
    }
    Count(&Stats::connectionsEvicted);
    websocketpp::lib::error_code ec;
    if (Connection con = server.get_con_from_hdl(handle, ec)) EndAtOnce(con);
  }

  // What waits to be sent on every WebSocket together, bytes.
  std::size_t TotalQueued() {
    std::size_t total = 0;
    for (const auto& [peer, handle] : peers) {
      websocketpp::lib::error_code ec;
      if (Connection con = server.get_con_from_hdl(handle, ec)) total += con->get_buffered_amount();
    }
    return total;
  }

  // Whether `bytes` more may wait on this socket (within `bound`) and on all of them.
  bool Room(const Connection& con, std::size_t bytes, std::size_t bound) {
    return con->get_buffered_amount() + bytes <= bound &&
           TotalQueued() + bytes <= options.limits.totalQueuedBytes;
  }

  // The library answers a ping with a pong on the socket's queue; a peer that pings and
  // never reads would grow that queue without end. A pong is sent only while there is room
  // for it; a socket pinging beyond that is not reading, and is ended.
  bool OnPing(const Handle& handle, const std::string& payload) {
    websocketpp::lib::error_code ec;
    Connection con = server.get_con_from_hdl(handle, ec);
    Open* entry = Find(handle);
    if (!con || entry == nullptr || entry->overfull) return false;
    if (Room(con, payload.size(), options.limits.pongBytes)) return true;
    Count(&Stats::socketsOverfull);
    entry->overfull = entry->closing = true;
    // Ended once the library is done with this frame, not inside its own handler.
    asio::post(io, [con] { EndAtOnce(con); });
    return false;
  }

  void OnHttp(const Handle& handle) {
    Connection con = server.get_con_from_hdl(handle);
    const std::string& method = con->get_request().get_method();
    const std::string path = PathOf(con->get_resource());
    const WebFile* file = nullptr;
    for (const WebFile& f : options.files) {
      // Only a whole-string match counts, so a path is never turned into a file system lookup. An
      // empty name matches "/".
      if (path == "/" + f.name) file = &f;
    }
    // The method is judged before the file, so a POST to an unknown path gets 405, not 404.
    if (method != "GET" && method != "HEAD") {
      Count(&Stats::requestsRefused);
      con->set_status(websocketpp::http::status_code::method_not_allowed);
      con->append_header("Allow", "GET, HEAD");
      return;
    }
    if (file == nullptr) {
      Count(&Stats::requestsRefused);
      con->set_status(websocketpp::http::status_code::not_found);
      con->append_header("Content-Type", "text/plain; charset=utf-8");
      con->set_body("Not found\n");
      return;
    }
    Count(&Stats::requestsServed);
    con->set_status(websocketpp::http::status_code::ok);
    con->append_header("Content-Type", file->contentType);
    con->append_header("Cache-Control", "no-cache");
    con->append_header("X-Content-Type-Options", "nosniff");
    con->append_header("Referrer-Policy", "no-referrer");
    // A HEAD request gets the same status and headers as set above, but not the file's body.
    if (method == "GET") con->set_body(file->body);
  }

  bool OnValidate(const Handle& handle) {
    Connection con = server.get_con_from_hdl(handle);
    if (PathOf(con->get_resource()) != options.socketPath) {
      Count(&Stats::requestsRefused);
      con->set_status(websocketpp::http::status_code::not_found);
      return false;
    }
    if (!FromOwnPage(con->get_request_header("Origin"), con->get_request_header("Host"))) {
      Count(&Stats::upgradesRefused);
      con->set_status(websocketpp::http::status_code::forbidden);
      return false;
    }
    return true;
  }

  void OnOpen(const Handle& handle) {
    Open* entry = Find(handle);
    if (entry == nullptr) return;
    const PeerId peer = nextPeer++;
    entry->peer = peer;
    entry->since = entry->heard = Clock::now();
    peers[peer] = handle;
    Count(&Stats::socketsOpened);
    if (handlers.opened) handlers.opened(peer, entry->address);
  }

  // Handles both closed sockets and failed handshakes. A connection that never opened has peer 0
  // and is left for Forget, so handlers.closed is called only for peers that OnOpen announced.
  void OnClose(const Handle& handle) {
    Open* entry = Find(handle);
    if (entry == nullptr || entry->peer == 0) return;
    // Copied out because erasing from `open` destroys the entry it is read from.
    const PeerId peer = entry->peer;
    peers.erase(peer);
    open.erase(handle.lock().get());
    if (handlers.closed) handlers.closed(peer);
  }

  void OnMessage(const Handle& handle, const Server::message_ptr& message) {
    Open* entry = Find(handle);
    if (entry == nullptr || entry->peer == 0) return;
    // Any message counts as a sign of life, even one of the wrong type that is about to close the
    // socket.
    entry->heard = Clock::now();
    if (message->get_opcode() != websocketpp::frame::opcode::binary) {
      CloseSocket(handle, websocketpp::close::status::unsupported_data);
      return;
    }
    const std::string& payload = message->get_payload();
    // The handler gets a pointer into the message's own buffer, so it must copy whatever it wants
    // to keep after returning.
    if (handlers.datagram) {
      handlers.datagram(entry->peer, reinterpret_cast<const std::uint8_t*>(payload.data()),
                        payload.size());
    }
  }

  // Starts a close handshake, and cuts the connection off if that cannot be started. A handle
  // whose connection is already gone yields no connection, and nothing is done.
  void CloseSocket(const Handle& handle, websocketpp::close::status::value code) {
    websocketpp::lib::error_code ec;
    server.close(handle, code, "", ec);
    if (ec) {
      if (Connection con = server.get_con_from_hdl(handle, ec)) con->terminate(ec);
    }
  }

  void Sweep() {
    const Clock::time_point now = Clock::now();
    const auto prove = std::chrono::microseconds(options.limits.proveMicros);
    const auto idle = std::chrono::microseconds(options.limits.idleMicros);
    // Sockets are gathered first and closed after the loop, since OnClose erases from `open` and
    // would upset the iteration.
    std::vector<std::pair<Handle, bool>> closing;  // the handle, and whether for want of proof
    Forget();
    for (auto& [key, entry] : open) {
      // A request is bounded by the library's handshake timer; a closing socket by its close
      // handshake's.
      if (entry.peer == 0 || entry.closing) continue;
      // Want of proof is tested first, so a socket that is both unproved and silent counts as
      // unproved. With the default limits an unproved socket goes at the first sweep 5 seconds
      // after opening, a proved one after 15 seconds of silence.
      if (!entry.proved && now - entry.since >= prove) {
        closing.emplace_back(entry.handle, true);
        // Keeps later sweeps from closing and counting the same socket again while its handshake
        // is under way.
        entry.closing = true;
      } else if (now - entry.heard >= idle) {
        closing.emplace_back(entry.handle, false);
        entry.closing = true;
      }
    }
    for (const auto& [handle, unproved] : closing) {
      Count(unproved ? &Stats::socketsUnproved : &Stats::socketsIdle);
      CloseSocket(handle, websocketpp::close::status::policy_violation);
    }
    // The timer fires once, so each sweep arms the next. Cancelling it passes an error to the
    // callback, which ends the chain.
    sweep.expires_after(kSweepEvery);
    sweep.async_wait([this](const asio::error_code& error) {
      if (!error) Sweep();
    });
  }
};

WebServer::WebServer(Options options, Handlers handlers) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.options = std::move(options);
  s.handlers = std::move(handlers);
  Server& server = s.server;
  server.clear_access_channels(websocketpp::log::alevel::all);
  server.clear_error_channels(websocketpp::log::elevel::all);
  server.init_asio(&s.io);
  server.set_reuse_addr(true);
  server.set_open_handshake_timeout(Millis(s.options.limits.requestMicros));
  server.set_close_handshake_timeout(1000);
  server.set_max_http_body_size(s.options.limits.requestBodyBytes);
  server.set_max_message_size(s.options.limits.messageBytes);
  server.set_http_handler([&s](const Handle& h) { s.OnHttp(h); });
  server.set_validate_handler([&s](const Handle& h) { return s.OnValidate(h); });
  server.set_open_handler([&s](const Handle& h) { s.OnOpen(h); });
  server.set_close_handler([&s](const Handle& h) { s.OnClose(h); });
  server.set_fail_handler([&s](const Handle& h) { s.OnClose(h); });
  server.set_message_handler(
      [&s](const Handle& h, const Server::message_ptr& m) { s.OnMessage(h, m); });
  server.set_ping_handler(
      [&s](const Handle& h, const std::string& payload) { return s.OnPing(h, payload); });
  try {
    const asio::ip::address address = asio::ip::make_address(s.options.address);
    // Mended: listening on every IPv6 address took no IPv4 browser on Windows, whose
    // sockets are IPv6-only unless told otherwise; both kinds are served everywhere, as the
    // UDP socket does.
    if (address.is_v6() && address.is_unspecified()) {
      server.set_tcp_pre_bind_handler([](const auto& acceptor) {
        asio::error_code error;
        acceptor->set_option(asio::ip::v6_only(false), error);
        return websocketpp::lib::error_code{};
      });
    }
    server.listen(asio::ip::tcp::endpoint(address, s.options.port));
    websocketpp::lib::error_code ec;
    const asio::ip::tcp::endpoint local = server.get_local_endpoint(ec);
    if (ec) throw WebBindError("cannot listen on TCP port " + std::to_string(s.options.port));
    s.port = local.port();
  } catch (const websocketpp::exception& e) {
    throw WebBindError("cannot listen on TCP " + s.options.address + " port " +
                       std::to_string(s.options.port) + ": " + e.what());
  } catch (const asio::system_error& e) {
    throw WebBindError("cannot listen on TCP " + s.options.address + " port " +
                       std::to_string(s.options.port) + ": " + e.what());
  }
  s.Accept();
  s.Sweep();
  s.thread = std::thread([&s] {
    for (;;) {
      try {
        s.io.run();
        return;
      } catch (const std::exception&) {
        // A handler's failure ends only what it was doing; the server serves on.
      }
    }
  });
}

WebServer::~WebServer() {
  State& s = *state_;
  // The sockets are closed on the loop's own thread, without a close handshake, and stopping the
  // loop drops whatever is still queued. The join then ensures that nothing uses the state when it
  // is freed. The server must not be destroyed from one of its handlers, as the thread would be
  // joining itself.
  asio::post(s.io, [&s] {
    websocketpp::lib::error_code ec;
    s.server.stop_listening(ec);
    s.sweep.cancel();
    for (auto& [key, entry] : s.open) {
      if (Connection con = s.server.get_con_from_hdl(entry.handle, ec)) {
        asio::error_code ignored;
        con->get_raw_socket().close(ignored);
      }
    }
    s.io.stop();
  });
  s.thread.join();
}

std::uint16_t WebServer::port() const {
  // Needs no lock: the port is set before the thread starts and does not change afterwards.
  return state_->port;
}

void WebServer::Send(PeerId peer, std::vector<std::uint8_t> datagram) {
  State& s = *state_;
  asio::post(s.io, [&s, peer, bytes = std::move(datagram)] {
    const auto it = s.peers.find(peer);
    if (it == s.peers.end()) return;
    websocketpp::lib::error_code ec;
    Connection con = s.server.get_con_from_hdl(it->second, ec);
    if (ec) return;
    // A datagram may be lost; a queue may not grow without end.
    if (!s.Room(con, bytes.size(), s.options.limits.queuedBytes)) {
      s.Count(&Stats::datagramsDropped);
      return;
    }
    if (!con->send(bytes.data(), bytes.size(), websocketpp::frame::opcode::binary)) {
      s.Count(&Stats::datagramsSent);
    }
  });
}

void WebServer::Proved(PeerId peer) {
  State& s = *state_;
  // Posted like the rest, so the flag is written on the same thread that Sweep reads it from.
  asio::post(s.io, [&s, peer] {
    const auto it = s.peers.find(peer);
    if (it == s.peers.end()) return;
    if (State::Open* entry = s.Find(it->second)) entry->proved = true;
  });
}

void WebServer::Close(PeerId peer) {
  State& s = *state_;
  asio::post(s.io, [&s, peer] {
    const auto it = s.peers.find(peer);
    if (it != s.peers.end()) s.CloseSocket(it->second, websocketpp::close::status::normal);
  });
}

WebServer::Stats WebServer::stats() const {
  const std::lock_guard lock(state_->statsMutex);
  return state_->stats;
}

}  // namespace fd::net
