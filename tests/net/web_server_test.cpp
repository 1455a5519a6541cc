// The host's TCP side under attack, on loopback: requests for paths outside the page's
// files, requests too large or too slow, more connections than it takes, and WebSockets
// that never prove the code, fall silent or send what no datagram is. Each attack is made
// as a stranger would, over a raw TCP socket, and fails when its rule is taken out.

#include "net/web_server.h"

#include <gtest/gtest.h>

#include <array>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/guest_page.h"
#include "net/guest_session.h"
#include "net/host_link.h"

namespace fd::net {
namespace {

using asio::ip::tcp;
using namespace std::chrono_literals;

// Long enough for any loaded machine; an attack that works makes a test wait this long.
constexpr auto kPatience = 10s;

const std::string kPage = "<!doctype html><title>guest</title>";
const std::string kScript = "console.log('guest');";

WebServer::Options SmallServer(WebServer::Limits limits = {}) {
  WebServer::Options options;
  options.address = "127.0.0.1";
  options.files = {{"", "text/html", kPage}, {"guest.js", "text/javascript", kScript}};
  options.limits = limits;
  return options;
}

// A TCP connection the test speaks raw bytes through, from a loopback address of its
// choice (every 127.x.y.z is this machine).
class RawClient {
 public:
  explicit RawClient(std::uint16_t port, const std::string& from = "127.0.0.1") {
    socket_.open(tcp::v4());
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
};

std::string Get(const std::string& path) {
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

int StatusOf(const std::string& reply) {
  if (reply.rfind("HTTP/1.1 ", 0) != 0 || reply.size() < 12) return 0;
  return std::stoi(reply.substr(9, 3));
}

std::string BodyOf(const std::string& reply) {
  const std::size_t end = reply.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

// A WebSocket opened on a raw connection: the upgrade, then frames masked as a browser's.
class RawSocket {
 public:
  explicit RawSocket(std::uint16_t port, const std::string& path = "/ws") : client_(port) {
    client_.Send(
        "GET " + path +
        " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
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
    client_.Send(frame);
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

// What the server's handlers saw.
struct Seen {
  std::mutex mutex;
  std::vector<WebServer::PeerId> opened, closed;
  std::vector<std::size_t> sizes;
};

WebServer::Handlers Recording(Seen& seen, std::function<void(WebServer::PeerId)> onDatagram = {}) {
  WebServer::Handlers h;
  h.opened = [&seen](WebServer::PeerId p, const std::string&) {
    const std::lock_guard lock(seen.mutex);
    seen.opened.push_back(p);
  };
  h.closed = [&seen](WebServer::PeerId p) {
    const std::lock_guard lock(seen.mutex);
    seen.closed.push_back(p);
  };
  h.datagram = [&seen, onDatagram](WebServer::PeerId p, const std::uint8_t*, std::size_t n) {
    {
      const std::lock_guard lock(seen.mutex);
      seen.sizes.push_back(n);
    }
    if (onDatagram) onDatagram(p);
  };
  return h;
}

TEST(WebServer, ServesItsOwnFilesAndNothingElse) {
  // A file beside the page's folder that no request may reach.
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() /
      ("fd-web-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(root / "page");
  std::ofstream(root / "secret.txt") << "SECRET";
  for (const char* name : {"guest.html", "guest.js", "guest.wasm"}) {
    std::ofstream(root / "page" / name) << "file " << name;
  }
  const std::optional<std::vector<WebFile>> files = LoadGuestPage((root / "page").string());
  ASSERT_TRUE(files);
  WebServer::Options options = SmallServer();
  options.files = *files;
  WebServer server(options, {});
  struct Case {
    std::string request;
    int status;
    std::string body;  // expected exactly, when status is 200
  };
  const std::vector<Case> cases = {
      {Get("/"), 200, "file guest.html"},
      {Get("/?code=X"), 200, "file guest.html"},
      {Get("/guest.js"), 200, "file guest.js"},
      {Get("/guest.wasm"), 200, "file guest.wasm"},
      {Get("/../secret.txt"), 404, ""},
      {Get("/%2e%2e/secret.txt"), 404, ""},
      {Get("/guest.js/../../secret.txt"), 404, ""},
      {Get("/./guest.js"), 404, ""},
      {Get("//guest.js"), 404, ""},
      {Get("/GUEST.JS"), 404, ""},
      {Get("/guest.html"), 404, ""},
      {Get("/guest.js%00.txt"), 404, ""},
      {Get("http://127.0.0.1/../secret.txt"), 404, ""},
      {Get(root.string() + "/secret.txt"), 404, ""},
      {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n", 405, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    RawClient client(server.port());
    client.Send(c.request);
    const std::string reply = client.Read().bytes;
    EXPECT_EQ(StatusOf(reply), c.status);
    EXPECT_EQ(reply.find("SECRET"), std::string::npos);
    if (c.status == 200) {
      EXPECT_EQ(BodyOf(reply), c.body);
    }
  }
  std::filesystem::remove_all(root);
}

TEST(GuestPage, IsFoundWholeOrNotAtAll) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("fd-page-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  const std::vector<std::string> names = {"guest.html", "guest.js", "guest.wasm"};
  for (const std::string& missing : names) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (const std::string& name : names) {
      if (name != missing) std::ofstream(dir / name) << name;
    }
    EXPECT_FALSE(LoadGuestPage(dir.string())) << "without " << missing;
  }
  std::ofstream(dir / names.back()) << names.back();  // the one the last round left out
  const std::optional<std::vector<WebFile>> page = LoadGuestPage(dir.string());
  ASSERT_TRUE(page);
  ASSERT_EQ(page->size(), 3U);
  EXPECT_EQ((*page)[0].name, "");  // the page itself, at "/"
  EXPECT_EQ((*page)[2].contentType, "application/wasm");
  // Beside the program, installed beside its games/ folder, and in the web build beside a
  // build folder.
  // Compared as paths, in the system's own separators.
  std::vector<std::string> folders;
  for (const std::string& folder : GuestPageFolders("/opt/fd/build/forestduel")) {
    folders.push_back(std::filesystem::path(folder).generic_string());
  }
  EXPECT_EQ(folders,
            (std::vector<std::string>{"/opt/fd/build/guest", "/opt/fd/share/forestduel/guest",
                                      "/opt/fd/build-web/guest"}));
  std::filesystem::remove_all(dir);
}

TEST(WebServer, RefusesRequestsTooLarge) {
  WebServer::Limits limits;
  limits.requestBodyBytes = 0;
  WebServer server(SmallServer(limits), {});
  const std::vector<std::string> attacks = {
      // A body, which no request of the page has.
      "GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, 'x'),
      // Headers without end.
      "GET / HTTP/1.1\r\nHost: h\r\nX-Junk: " + std::string(40'000, 'x') + "\r\n\r\n",
  };
  for (const std::string& attack : attacks) {
    RawClient client(server.port());
    client.Send(attack);
    const RawClient::Reply reply = client.Read();
    EXPECT_TRUE(reply.closed);
    EXPECT_GE(StatusOf(reply.bytes), 400) << reply.bytes.substr(0, 40);
    EXPECT_EQ(reply.bytes.find(kPage), std::string::npos);
  }
  EXPECT_EQ(server.stats().requestsServed, 0U);
}

TEST(WebServer, ClosesAtOnceBeyondItsConnections) {
  WebServer::Limits limits;
  limits.connections = 6;
  limits.perAddress = 4;
  WebServer server(SmallServer(limits), {});
  // Connections that send nothing hold their slots.
  std::vector<std::unique_ptr<RawClient>> held;
  auto hold = [&](const std::string& from) {
    held.push_back(std::make_unique<RawClient>(server.port(), from));
  };
  // A further connection is closed before it is read, and a request on it gets nothing.
  auto refused = [&](const std::string& from) {
    RawClient late(server.port(), from);
    late.Send(Get("/"));
    const RawClient::Reply reply = late.Read();
    return reply.closed && reply.bytes.empty();
  };
  for (int i = 0; i < 4; ++i) hold("127.0.0.1");
  // Wait until the server has taken all four in: a served request from elsewhere says so.
  {
    RawClient probe(server.port(), "127.0.0.2");
    probe.Send(Get("/"));
    ASSERT_EQ(StatusOf(probe.Read().bytes), 200);
  }
  EXPECT_TRUE(refused("127.0.0.1"));  // one address's share is taken
  hold("127.0.0.2");
  hold("127.0.0.2");
  EXPECT_TRUE(refused("127.0.0.3"));  // and now all of them
  EXPECT_GE(server.stats().connectionsRefused, 2U);
  // Once the holders go, a request is served again.
  held.clear();
  bool served = false;
  for (int attempt = 0; attempt < 100 && !served; ++attempt) {
    RawClient again(server.port(), "127.0.0.1");
    again.Send(Get("/"));
    served = StatusOf(again.Read().bytes) == 200;
    if (!served) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(served);
}

TEST(WebServer, ClosesARequestThatTakesTooLong) {
  WebServer::Limits limits;
  limits.requestMicros = 300'000;
  WebServer server(SmallServer(limits), {});
  RawClient slow(server.port());
  slow.Send("GET / HTTP/1.1\r\nHost: h\r\n");  // and never the rest
  const RawClient::Reply reply = slow.Read();
  EXPECT_TRUE(reply.closed);
  EXPECT_EQ(reply.bytes.find(kPage), std::string::npos);
}

TEST(WebServer, CarriesDatagramsBothWaysOnItsSocketOnly) {
  WebServer* serverPtr = nullptr;
  Seen seen;
  WebServer server(SmallServer(), Recording(seen, [&](WebServer::PeerId p) {
                     serverPtr->Proved(p);
                     serverPtr->Send(p, {1, 2, 3});
                   }));
  serverPtr = &server;
  EXPECT_EQ(RawSocket(server.port(), "/other").status(), 404);
  RawSocket socket(server.port());
  ASSERT_EQ(socket.status(), 101);
  socket.SendFrame("hello");
  const RawSocket::Frame echo = socket.ReadFrame();
  EXPECT_EQ(echo.opcode, 0x2);
  EXPECT_EQ(echo.payload, std::string("\x01\x02\x03"));
  const std::lock_guard lock(seen.mutex);
  EXPECT_EQ(seen.sizes, std::vector<std::size_t>{5});
}

TEST(WebServer, ClosesSocketsUnprovedSilentOrSendingJunk) {
  WebServer::Limits limits;
  limits.proveMicros = 300'000;
  limits.idleMicros = 600'000;
  limits.messageBytes = 2048;
  WebServer* serverPtr = nullptr;
  Seen seen;
  // A datagram "prove" proves the code, as the host's link would say.
  std::atomic<bool> proveNext{false};
  WebServer server(SmallServer(limits), Recording(seen, [&](WebServer::PeerId p) {
                     if (proveNext) serverPtr->Proved(p);
                     serverPtr->Send(p, {7});
                   }));
  serverPtr = &server;

  // Never proved, though it keeps talking: closed.
  RawSocket unproved(server.port());
  ASSERT_EQ(unproved.status(), 101);
  // Proved, then silent: closed.
  proveNext = true;
  RawSocket silent(server.port());
  ASSERT_EQ(silent.status(), 101);
  silent.SendFrame("prove");
  ASSERT_EQ(silent.ReadFrame().opcode, 0x2);
  proveNext = false;
  for (int i = 0; i < 1000; ++i) {
    unproved.SendFrame("x");
    if (unproved.ReadFrame().opcode != 0x2) break;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(unproved.AwaitClose());
  EXPECT_TRUE(silent.AwaitClose());
  const WebServer::Stats stats = server.stats();
  EXPECT_EQ(stats.socketsUnproved, 1U);
  EXPECT_EQ(stats.socketsIdle, 1U);

  // A message larger than any datagram, or text: closed, and never handed on.
  for (const auto& [payload, opcode] : std::vector<std::pair<std::string, std::uint8_t>>{
           {std::string(4096, 'x'), 0x2}, {"text", 0x1}}) {
    RawSocket junk(server.port());
    ASSERT_EQ(junk.status(), 101);
    junk.SendFrame(payload, opcode);
    EXPECT_TRUE(junk.AwaitClose());
  }
  const std::lock_guard lock(seen.mutex);
  // Only "prove" and "x" were handed on.
  for (const std::size_t n : seen.sizes) EXPECT_TRUE(n == 5 || n == 1) << n;
  EXPECT_EQ(seen.opened.size(), 4U);
}

TEST(WebServer, DropsDatagramsBeyondWhatMayWaitOnASocket) {
  WebServer::Limits limits;
  limits.queuedBytes = 20'000;
  // The reader is never proved and never talks again, and a slow machine may take longer to
  // hand the server every datagram than a socket is allowed for its proof or its silence: the
  // socket must stay open however long that takes, or the datagrams after its closing are
  // neither sent nor dropped.
  limits.proveMicros = 3'600'000'000;
  limits.idleMicros = 3'600'000'000;
  Seen seen;
  WebServer server(SmallServer(limits), Recording(seen));
  RawSocket reader(server.port());  // opens, then never reads
  ASSERT_EQ(reader.status(), 101);
  reader.SendFrame("hi");
  WebServer::PeerId peer = 0;
  while (peer == 0) {
    {
      const std::lock_guard lock(seen.mutex);
      if (!seen.sizes.empty()) peer = seen.opened.front();
    }
    std::this_thread::sleep_for(1ms);
  }
  // Far more than the kernel's buffers hold for a reader that does not read.
  constexpr int kDatagrams = 40'000;
  for (int i = 0; i < kDatagrams; ++i) server.Send(peer, std::vector<std::uint8_t>(1000, 1));
  const auto until = std::chrono::steady_clock::now() + 6 * kPatience;
  while (server.stats().datagramsDropped + server.stats().datagramsSent < kDatagrams &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(5ms);
  }
  const WebServer::Stats stats = server.stats();
  EXPECT_EQ(stats.socketsUnproved + stats.socketsIdle, 0U);
  EXPECT_EQ(stats.datagramsDropped + stats.datagramsSent, static_cast<std::uint64_t>(kDatagrams));
  EXPECT_GT(stats.datagramsDropped, 0U);
}

// The host's rule for its sockets: one counts as proved once the host seals a datagram to
// it, which it does only after a Join proved a code. A guest session over a socket joins and
// stays past the time for a proof; a stranger that only says Hello is closed.
TEST(HostLinkBrowsers, KeepsASocketThatProvedTheCodeAndClosesOneThatDidNot) {
  constexpr std::uint64_t kCode = 0x1234567890;
  HostLink link(HostLink::Options{"127.0.0.1", 0, {kCode, 0x0FEDCBA987}});
  WebServer::Limits limits;
  limits.proveMicros = 3'000'000;  // time enough for the guest's Argon2id, even sanitised
  ASSERT_TRUE(link.ServeBrowsers({{"", "text/html", kPage}}, limits));
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 1);
  Picture picture{};
  picture.pixels = pixels.data();
  link.SetPicture(picture);

  RawSocket stranger(link.port());
  ASSERT_EQ(stranger.status(), 101);
  GuestSession hello({kCode, Role::kGuest});
  hello.Tick(0);
  for (const auto& d : hello.TakeOutgoing()) stranger.SendFrame(std::string(d.begin(), d.end()));

  RawSocket socket(link.port());
  ASSERT_EQ(socket.status(), 101);
  GuestSession guest({kCode, Role::kGuest});
  const auto start = std::chrono::steady_clock::now();
  auto micros = [&] {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
  };
  // Serves the guest over its socket until `done`, at most kPatience.
  auto serveUntil = [&](const std::function<bool()>& done) {
    while (!done() && micros() < std::chrono::microseconds(kPatience).count() * 3) {
      guest.Tick(micros());
      for (const auto& d : guest.TakeOutgoing()) socket.SendFrame(std::string(d.begin(), d.end()));
      while (socket.Readable(5ms)) {
        const RawSocket::Frame f = socket.ReadFrame();
        if (f.opcode != 0x2) return;
        guest.Receive(
            std::span(reinterpret_cast<const std::uint8_t*>(f.payload.data()), f.payload.size()),
            micros());
      }
    }
  };
  serveUntil([&] { return guest.phase() == GuestSession::Phase::kIn; });
  ASSERT_EQ(guest.phase(), GuestSession::Phase::kIn);
  EXPECT_TRUE(stranger.AwaitClose());
  EXPECT_EQ(link.browserStats().socketsUnproved, 1U);
  // Past the time for a proof, the guest's socket still carries the match.
  const std::uint64_t heard = guest.bytesIn();
  const Micros after = micros() + limits.proveMicros;
  serveUntil([&] { return micros() > after && guest.bytesIn() > heard; });
  EXPECT_EQ(guest.phase(), GuestSession::Phase::kIn);
  EXPECT_GT(guest.bytesIn(), heard);
  EXPECT_EQ(link.browserStats().socketsUnproved, 1U);
}

}  // namespace
}  // namespace fd::net
