// The host's TCP side, for a guest or watcher in a web browser: on the same port number as
// the host's datagrams it serves the guest page's few files over HTTP and carries the
// match's datagrams over a WebSocket, one binary message a datagram. It trusts no request:
// it serves only the files it was given, each by its exact name, from memory; it bounds
// the connections (in all, and from one address), the request's size and the time a request
// may take, the size of a WebSocket message and what may wait to be sent, on one socket and
// on all of them (the library's answers to pings included); it refuses a WebSocket that a
// page other than the host's own opens; and it closes a WebSocket that has not proved the
// code within a few seconds, or that falls silent. A full server makes room for a newcomer
// by closing a connection that has proved nothing, from the fullest source
// (connection_admission.h). What a WebSocket carries is for the host's link to judge, like
// any datagram.
//
// The server runs on a thread of its own; its handlers are called on that thread. Times are
// microseconds. (This header is plain C++17, since the WebSocket library builds only in
// that dialect.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fd::net {

// One file of the page, served at "/" + name ("" for the page itself, at "/").
struct WebFile {
  std::string name;
  std::string contentType;
  std::string body;
};

// The address or port cannot be listened on; what() says which and why.
class WebBindError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class WebServer {
 public:
  using PeerId = std::uint64_t;  // one WebSocket, from 1; never used again

  // What the host ships with (HostLink::ServeBrowsers takes these unless told otherwise).
  // Memory at most, per connection: its queue (twice queuedBytes, counting what the library
  // is writing), the library's 16 KB read buffer, a request's 16,000 bytes of headers and
  // one message; in all, twice totalQueuedBytes and the rest times `connections`. Pongs take
  // at most pongBytes of a socket's queue, so strangers' pings cannot fill the total.
  struct Limits {
    std::size_t connections = 64;              // open at once, in all
    std::size_t perAddress = 16;               // open at once from one address
    std::size_t perPrefix = 32;                // open at once from one IPv4 /24 or IPv6 /48
    std::size_t requestBodyBytes = 0;          // a request may carry no body
    std::size_t messageBytes = 2048;           // one WebSocket message: one datagram and more
    std::size_t queuedBytes = 256'000;         // waiting to be sent on one WebSocket
    std::size_t totalQueuedBytes = 4'000'000;  // waiting to be sent on all of them together
    // Waiting on one WebSocket beyond which a ping is not answered but ends the socket: a
    // peer that reads has few pongs waiting, and pongs must leave the host's datagrams room.
    std::size_t pongBytes = 16'384;
    std::int64_t requestMicros = 5'000'000;  // from connecting to the whole answer sent
    std::int64_t proveMicros = 5'000'000;    // from the WebSocket's opening to its proof
    std::int64_t idleMicros = 15'000'000;    // a WebSocket heard nothing from this long
    // A proved WebSocket heard nothing from this long may give way to a newcomer; a guest's
    // page answers the host's pings four times a second.
    std::int64_t quietMicros = 2'000'000;
  };

  struct Options {
    std::string address = "0.0.0.0";  // "::" listens on IPv6 and IPv4 both
    std::uint16_t port = 0;           // 0: any free one
    std::vector<WebFile> files;
    std::string socketPath = "/ws";  // where the WebSocket is opened
    Limits limits;
  };

  struct Handlers {
    // A WebSocket opened, from `address` (as text).
    std::function<void(PeerId, const std::string& address)> opened;
    // A binary message came on a WebSocket.
    std::function<void(PeerId, const std::uint8_t* data, std::size_t size)> datagram;
    // A WebSocket has closed, for whatever reason.
    std::function<void(PeerId)> closed;
  };

  struct Stats {
    std::uint64_t connectionsRefused = 0;  // closed at once: too many open that have proved
    std::uint64_t connectionsEvicted = 0;  // closed to make room for a newcomer
    std::uint64_t upgradesRefused = 0;     // a WebSocket opened by a page not the host's
    std::uint64_t requestsServed = 0;      // files sent whole
    std::uint64_t requestsRefused = 0;     // answered with an error
    std::uint64_t socketsOpened = 0;
    std::uint64_t socketsUnproved = 0;  // closed for want of a proof in time
    std::uint64_t socketsIdle = 0;      // closed for silence
    std::uint64_t datagramsSent = 0;
    std::uint64_t datagramsDropped = 0;  // not sent: too much waiting on the socket
    std::uint64_t socketsOverfull = 0;   // closed: pinged while too much waited on it
  };

  // Listens and starts serving. Throws WebBindError.
  WebServer(Options options, Handlers handlers);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  [[nodiscard]] std::uint16_t port() const;

  // From any thread: a datagram for one WebSocket (dropped when too much waits on it or it
  // has gone); the WebSocket has proved the code; close it.
  void Send(PeerId peer, std::vector<std::uint8_t> datagram);
  void Proved(PeerId peer);
  void Close(PeerId peer);

  [[nodiscard]] Stats stats() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace fd::net
