// The host's TCP side under attack, on loopback: requests for paths outside the page's
// files, requests too large or too slow, more connections than it takes from one address,
// one prefix or in all, WebSockets opened by another site's page, pings that are never
// read, and WebSockets that never prove the code, fall silent or send what no datagram is.
// Each attack is made as a stranger would, over a raw TCP socket, and fails when its rule
// is taken out. The shipped limits are tested as the host ships them.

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
#include "net/raw_web_client.h"
#include "net/spawn.h"

namespace fd::net {
namespace {

using asio::ip::tcp;
using namespace std::chrono_literals;
using test::BodyOf;
using test::Get;
using test::kPatience;
using test::RawClient;
using test::RawSocket;
using test::SocketGuest;
using test::StatusOf;
using test::Upgrade;

const std::string kPage = "<!doctype html><title>guest</title>";
const std::string kScript = "console.log('guest');";

WebServer::Options SmallServer(WebServer::Limits limits = {}) {
  WebServer::Options options;
  options.address = "127.0.0.1";
  options.files = {{"", "text/html", kPage}, {"guest.js", "text/javascript", kScript}};
  options.limits = limits;
  return options;
}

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

TEST(WebServer, ListeningOnEveryIpv6AddressServesIpv4BrowsersToo) {
  // A Windows socket is IPv6-only unless told otherwise, and so is every socket where the
  // system says so (ipv6_only_system.sh runs this there): the server must ask for both kinds.
  WebServer::Options options = SmallServer();
  options.address = "::";
  WebServer server(options, {});
  RawClient client(server.port(), "127.0.0.1");
  client.Send(Get("/"));
  const std::string reply = client.Read().bytes;
  EXPECT_EQ(StatusOf(reply), 200);
  EXPECT_EQ(BodyOf(reply), kPage);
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

// A WebSocket that proves the code as the host's link would say it has: its first datagram
// is answered, and it is proved before the answer is sent.
WebServer::Handlers Proving(Seen& seen, WebServer*& server) {
  return Recording(seen, [&server](WebServer::PeerId p) {
    server->Proved(p);
    server->Send(p, {7});
  });
}

std::unique_ptr<RawSocket> ProvedSocket(std::uint16_t port, const std::string& from) {
  Upgrade upgrade;
  upgrade.from = from;
  auto socket = std::make_unique<RawSocket>(port, upgrade);
  EXPECT_EQ(socket->status(), 101);
  socket->SendFrame("prove");
  EXPECT_EQ(socket->ReadFrame().opcode, 0x2);
  return socket;
}

TEST(WebServer, RefusesANewcomerOnlyWhenEveryConnectionHeldHasProvedTheCode) {
  WebServer::Limits limits;
  limits.connections = 6;
  limits.perAddress = 4;
  limits.quietMicros = 3'600'000'000;  // the proved sockets never count as quiet here
  Seen seen;
  WebServer* serverPtr = nullptr;
  WebServer server(SmallServer(limits), Proving(seen, serverPtr));
  serverPtr = &server;
  std::vector<std::unique_ptr<RawSocket>> held;
  // A further connection is closed before it is read, and a request on it gets nothing.
  auto refused = [&](const std::string& from) {
    RawClient late(server.port(), from);
    late.Send(Get("/"));
    const RawClient::Reply reply = late.Read();
    return reply.closed && reply.bytes.empty();
  };
  for (int i = 0; i < 4; ++i) held.push_back(ProvedSocket(server.port(), "127.0.0.1"));
  EXPECT_TRUE(refused("127.0.0.1"));  // one address's share is taken
  held.push_back(ProvedSocket(server.port(), "127.0.0.2"));
  held.push_back(ProvedSocket(server.port(), "127.0.0.2"));
  EXPECT_TRUE(refused("127.0.0.3"));  // and now all of them
  EXPECT_EQ(server.stats().connectionsRefused, 2U);
  EXPECT_EQ(server.stats().connectionsEvicted, 0U);
  // Each proved socket is still open and carrying datagrams.
  for (const auto& socket : held) {
    socket->SendFrame("again");
    EXPECT_EQ(socket->ReadFrame().opcode, 0x2);
  }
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

// A proved socket that has fallen quiet (a page left open, a guest gone without a word)
// holds its place no longer than it is heard from: a newcomer may take it.
TEST(WebServer, ANewcomerMayTakeThePlaceOfAProvedSocketFallenQuiet) {
  WebServer::Limits limits;
  limits.perAddress = 1;
  limits.quietMicros = 200'000;
  Seen seen;
  WebServer* serverPtr = nullptr;
  WebServer server(SmallServer(limits), Proving(seen, serverPtr));
  serverPtr = &server;
  const std::unique_ptr<RawSocket> quiet = ProvedSocket(server.port(), "127.0.0.1");
  // However slow the machine, it has been quiet at least this long once the sleep ends.
  std::this_thread::sleep_for(300ms);
  RawClient newcomer(server.port(), "127.0.0.1");
  newcomer.Send(Get("/"));
  EXPECT_EQ(StatusOf(newcomer.Read().bytes), 200);
  EXPECT_EQ(server.stats().connectionsEvicted, 1U);
  EXPECT_TRUE(quiet->AwaitClose());
}

// Slowloris: connections that send nothing, from a few addresses, fill the server; a
// newcomer is served at once, in place of the oldest connection of the fullest prefix's
// fullest address. With the shipped bounds: 16 an address, 32 a prefix (127.0.0.x is one
// /24), 64 in all.
TEST(WebServer, ANewcomerTakesThePlaceOfTheFullestSourcesOldestConnection) {
  struct Case {
    std::string what;
    std::vector<std::pair<std::string, int>> holds;  // from where, how many, oldest first
    std::string newcomer;
    int evicted;  // which of the holds gives way, counted over all of them; -1: none
  };
  const std::vector<Case> cases = {
      {"15 from one address", {{"127.0.0.1", 15}}, "127.0.0.1", -1},
      {"16 from one address", {{"127.0.0.1", 16}}, "127.0.0.1", 0},
      {"16 from one address, the newcomer from another", {{"127.0.0.1", 16}}, "127.0.0.2", -1},
      {"31 from one prefix", {{"127.0.0.2", 16}, {"127.0.0.3", 15}}, "127.0.0.4", -1},
      {"32 from one prefix", {{"127.0.0.2", 16}, {"127.0.0.3", 16}}, "127.0.0.4", 0},
      {"32 from one prefix, the fullest address gives way",
       {{"127.0.0.2", 12}, {"127.0.0.3", 16}, {"127.0.0.4", 4}},
       "127.0.0.5",
       12},
      {"32 from one prefix, the newcomer from another",
       {{"127.0.0.2", 16}, {"127.0.0.3", 16}},
       "127.0.1.1",
       -1},
      {"64 from four prefixes",
       {{"127.1.0.1", 16}, {"127.2.0.1", 16}, {"127.3.0.1", 16}, {"127.4.0.1", 16}},
       "127.5.0.1",
       0},
      {"64, the fullest prefix gives way",
       {{"127.2.0.1", 16}, {"127.3.0.1", 16}, {"127.1.0.1", 16}, {"127.1.0.2", 16}},
       "127.9.0.1",
       32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WebServer::Limits limits;
    limits.requestMicros = 3'600'000'000;  // the held connections stay however slow the machine
    WebServer server(SmallServer(limits), {});
    std::vector<std::unique_ptr<RawClient>> held;
    for (const auto& [from, count] : c.holds) {
      for (int i = 0; i < count; ++i)
        held.push_back(std::make_unique<RawClient>(server.port(), from));
    }
    // Connections are taken in the order they came, so the newcomer's answer comes after the
    // server has taken in every one held.
    RawClient newcomer(server.port(), c.newcomer);
    newcomer.Send(Get("/"));
    EXPECT_EQ(StatusOf(newcomer.Read().bytes), 200);
    EXPECT_EQ(server.stats().connectionsEvicted, c.evicted < 0 ? 0U : 1U);
    EXPECT_EQ(server.stats().connectionsRefused, 0U);
    if (c.evicted >= 0) {
      const RawClient::Reply reply = held[static_cast<std::size_t>(c.evicted)]->Read();
      EXPECT_TRUE(reply.closed);
      EXPECT_EQ(reply.bytes, "");
    }
  }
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
  SocketGuest guest(socket, kCode);
  guest.ServeUntil([&] { return guest.session.phase() == GuestSession::Phase::kIn; });
  ASSERT_EQ(guest.session.phase(), GuestSession::Phase::kIn);
  EXPECT_TRUE(stranger.AwaitClose());
  EXPECT_EQ(link.browserStats().socketsUnproved, 1U);
  // Past the time for a proof, the guest's socket still carries the match.
  const std::uint64_t heard = guest.session.bytesIn();
  const Micros after = guest.Now() + limits.proveMicros;
  guest.ServeUntil([&] { return guest.Now() > after && guest.session.bytesIn() > heard; });
  EXPECT_EQ(guest.session.phase(), GuestSession::Phase::kIn);
  EXPECT_GT(guest.session.bytesIn(), heard);
  EXPECT_EQ(link.browserStats().socketsUnproved, 1U);
}

// Another site's page may open a WebSocket to the host from a visitor's browser, in the
// visitor's name; the browser names that page in Origin. Only the host's own page, on the
// host the request names, may open one.
TEST(WebServer, OpensWebSocketsOnlyForItsOwnPage) {
  WebServer server(SmallServer(), {});
  struct Case {
    std::string headers;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"Host: 127.0.0.1\r\nOrigin: http://127.0.0.1\r\n", true},
      {"Host: 127.0.0.1:8080\r\nOrigin: http://127.0.0.1:8080\r\n", true},
      {"Host: Example.ORG:8080\r\nOrigin: http://example.org:8080\r\n", true},
      {"Host: 127.0.0.1\r\nOrigin: https://127.0.0.1\r\n", true},
      {"Host: [::1]:8080\r\nOrigin: http://[::1]:8080\r\n", true},
      {"Host: 127.0.0.1\r\n", false},
      {"Host: 127.0.0.1\r\nOrigin: http://evil.example\r\n", false},
      {"Host: 127.0.0.1\r\nOrigin: null\r\n", false},
      {"Host: 127.0.0.1\r\nOrigin: http://127.0.0.1.evil.example\r\n", false},
      {"Host: 127.0.0.1:8080\r\nOrigin: http://127.0.0.1\r\n", false},
      {"Host: 127.0.0.1\r\nOrigin: http://127.0.0.1:8080\r\n", false},
      {"Host: 127.0.0.1\r\nOrigin: ws://127.0.0.1\r\n", false},
      {"Host: \r\nOrigin: http://\r\n", false},
  };
  std::uint64_t opens = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    Upgrade upgrade;
    upgrade.headers = c.headers;
    RawSocket socket(server.port(), upgrade);
    if (c.opens) {
      ++opens;
      EXPECT_EQ(socket.status(), 101);
    } else {
      EXPECT_GE(socket.status(), 400);
      EXPECT_TRUE(socket.AwaitClose());
    }
  }
  EXPECT_EQ(server.stats().socketsOpened, opens);
}

// Pings that are never read: the library would answer each with a pong queued for a reader
// that never takes it (16 such sockets once took a host to 2 GB in 5 s). A reader's ping is
// answered; a flood's pongs stop at the shipped 16,384 bytes waiting, far below what the
// host's own datagrams may fill, and the socket is ended.
TEST(WebServer, EndsASocketThatPingsBeyondWhatMayWaitOnIt) {
  WebServer::Limits limits;
  limits.proveMicros = 3'600'000'000;  // only the flood may end the socket
  limits.idleMicros = 3'600'000'000;
  limits.queuedBytes = 1'000'000'000;  // and only by the bound on pongs
  limits.totalQueuedBytes = 1'000'000'000;
  WebServer server(SmallServer(limits), {});
  RawSocket reader(server.port());
  ASSERT_EQ(reader.status(), 101);
  reader.SendFrame("are you there", 0x9);
  const RawSocket::Frame pong = reader.ReadFrame();
  EXPECT_EQ(pong.opcode, 0xA);
  EXPECT_EQ(pong.payload, "are you there");

  Upgrade upgrade;
  upgrade.smallBuffer = true;
  RawSocket flooder(server.port(), upgrade);
  ASSERT_EQ(flooder.status(), 101);
  std::string burst;
  for (int i = 0; i < 1000; ++i) burst += RawSocket::EncodeFrame(std::string(125, 'p'), 0x9);
  // 400 bursts ask for 50 MB of pongs: far beyond the bound and what the kernel holds.
  for (int i = 0; i < 400 && server.stats().socketsOverfull == 0; ++i) flooder.SendBytes(burst);
  EXPECT_TRUE(flooder.AwaitClose());
  EXPECT_EQ(server.stats().socketsOverfull, 1U);
  // The reader is untouched.
  reader.SendFrame("still", 0x9);
  EXPECT_EQ(reader.ReadFrame().payload, "still");
}

// Waits until every socket has sent the server a datagram, and gives their peers' ids.
std::vector<WebServer::PeerId> AwaitDatagrams(Seen& seen, std::size_t sockets) {
  for (;;) {
    {
      const std::lock_guard lock(seen.mutex);
      if (seen.sizes.size() >= sockets) return seen.opened;
    }
    std::this_thread::sleep_for(1ms);
  }
}

TEST(WebServer, DropsDatagramsBeyondWhatMayWaitOnAllSocketsTogether) {
  WebServer::Limits limits;
  limits.queuedBytes = 10'000'000;  // no one socket's bound is reached
  limits.totalQueuedBytes = 100'000;
  limits.proveMicros = 3'600'000'000;
  limits.idleMicros = 3'600'000'000;
  Seen seen;
  WebServer server(SmallServer(limits), Recording(seen));
  Upgrade upgrade;
  upgrade.smallBuffer = true;
  std::vector<std::unique_ptr<RawSocket>> readers;  // open, then never read
  for (int i = 0; i < 2; ++i) {
    readers.push_back(std::make_unique<RawSocket>(server.port(), upgrade));
    ASSERT_EQ(readers.back()->status(), 101);
    readers.back()->SendFrame("hi");
  }
  const std::vector<WebServer::PeerId> peers = AwaitDatagrams(seen, 2);
  // 300,000 bytes for each socket: 600,000 in all, six times the bound.
  constexpr std::uint64_t kEach = 300;
  for (std::uint64_t i = 0; i < kEach; ++i) {
    for (const WebServer::PeerId peer : peers)
      server.Send(peer, std::vector<std::uint8_t>(1000, 1));
  }
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (server.stats().datagramsDropped + server.stats().datagramsSent < 2 * kEach &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(5ms);
  }
  const WebServer::Stats stats = server.stats();
  EXPECT_EQ(stats.datagramsDropped + stats.datagramsSent, 2 * kEach);
  EXPECT_GT(stats.datagramsDropped, 0U);
  EXPECT_GE(stats.datagramsSent, 100U);  // the bound's worth was taken
}

// The shipped limits, in the numbers the host documents: a message of 2,048 bytes is taken
// as a datagram and one of 2,049 ends its socket; a socket that has not proved the code is
// closed 5 s after it opened, not before.
TEST(WebServer, ShipsItsDocumentedMessageSizeAndTimeToProve) {
  Seen seen;
  WebServer server(SmallServer(), Recording(seen));
  const auto before = std::chrono::steady_clock::now();
  RawSocket fits(server.port());
  ASSERT_EQ(fits.status(), 101);
  fits.SendFrame(std::string(2048, 'x'));
  RawSocket big(server.port());
  ASSERT_EQ(big.status(), 101);
  big.SendFrame(std::string(2049, 'x'));
  EXPECT_TRUE(big.AwaitClose());
  EXPECT_TRUE(fits.AwaitClose());
  const auto waited = std::chrono::steady_clock::now() - before;
  EXPECT_GE(waited, 5s);
  EXPECT_LT(waited, 5s + kPatience);
  EXPECT_EQ(server.stats().socketsUnproved, 1U);  // the big one was closed for its size
  const std::lock_guard lock(seen.mutex);
  EXPECT_EQ(seen.sizes, std::vector<std::size_t>{2048});
}

// Slowloris from a few addresses: each holds `each` connections that send nothing, and
// opens another at once whenever the server closes one, until the attack ends.
class Slowloris {
 public:
  Slowloris(std::uint16_t port, const std::vector<std::string>& from, int each)
      : thread_([this, port, from, each] { Run(port, from, each); }) {}
  ~Slowloris() {
    stop_ = true;
    thread_.join();
  }
  Slowloris(const Slowloris&) = delete;
  Slowloris& operator=(const Slowloris&) = delete;

  [[nodiscard]] std::uint64_t reopened() const { return reopened_; }

 private:
  void Run(std::uint16_t port, const std::vector<std::string>& from, int each) {
    asio::io_context io;
    auto open = [&](const std::string& address) {
      auto socket = std::make_unique<tcp::socket>(io);
      socket->open(tcp::v4());
      socket->bind(tcp::endpoint(asio::ip::make_address(address), 0));
      asio::error_code error;
      socket->connect(tcp::endpoint(asio::ip::address_v4::loopback(), port), error);
      socket->non_blocking(true, error);
      return socket;
    };
    std::vector<std::pair<std::string, std::unique_ptr<tcp::socket>>> held;
    for (const std::string& address : from) {
      for (int i = 0; i < each; ++i) held.emplace_back(address, open(address));
    }
    while (!stop_) {
      for (auto& [address, socket] : held) {
        std::array<char, 256> buffer{};
        asio::error_code error;
        socket->read_some(asio::buffer(buffer), error);
        if (error && error != asio::error::would_block) {
          socket = open(address);
          ++reopened_;
        }
      }
      std::this_thread::sleep_for(1ms);  // the attack's pace, not a wait for the server
    }
  }

  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> reopened_{0};
  std::thread thread_;
};

// Four addresses hold 64 connections and reopen each one the host closes; a fresh guest
// from a fifth still loads the page and joins, with the shipped limits.
TEST(HostLinkBrowsers, AGuestJoinsWhileFourAddressesHoldEveryConnection) {
  constexpr std::uint64_t kCode = 0x1234567890;
  HostLink link(HostLink::Options{"127.0.0.1", 0, {kCode, 0x0FEDCBA987}});
  ASSERT_TRUE(link.ServeBrowsers({{"", "text/html", kPage}}));
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 1);
  Picture picture{};
  picture.pixels = pixels.data();
  link.SetPicture(picture);
  const Slowloris attack(link.port(), {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}, 16);
  // The four share one /24, which holds 32: the host is full and the attack reopens what it
  // loses.
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (attack.reopened() < 64 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_GE(attack.reopened(), 64U);

  RawClient page(link.port());
  page.Send(Get("/"));
  EXPECT_EQ(BodyOf(page.Read().bytes), kPage);
  RawSocket socket(link.port());
  ASSERT_EQ(socket.status(), 101);
  SocketGuest guest(socket, kCode);
  guest.ServeUntil([&] { return guest.session.phase() == GuestSession::Phase::kIn; });
  EXPECT_EQ(guest.session.phase(), GuestSession::Phase::kIn);
  EXPECT_GT(link.browserStats().connectionsEvicted, 64U);
}

// The host program serves browsers with the shipped limits, whatever a test of the server
// passes: 16 connections an address, 2,048-byte messages, 5 s to prove the code; and only
// to its own page.
TEST(HostProgram, ServesBrowsersWithTheShippedLimits) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() /
      ("fd-host-web-" +
       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::create_directories(dir / "guest");
  for (const char* name : {"guest.html", "guest.js", "guest.wasm"}) {
    std::ofstream(dir / "guest" / name) << name;
  }
  const std::string pageDir = (dir / "guest").string();
#ifdef _WIN32
  _putenv_s("FD_GUEST_PAGE", pageDir.c_str());
#else
  setenv("FD_GUEST_PAGE", pageDir.c_str(), 1);
#endif
  const char* headless = std::getenv("FD_HEADLESS");
  test::Spawned host(headless == nullptr ? "forestduel-headless" : headless,
                     {"--host", "0", "--code", "7K3F-Q9XM", "--realtime", "--max-seconds", "120"},
                     dir / "out.txt", dir / "err.txt");
  std::uint16_t port = 0;
  for (int i = 0; i < 3000 && port == 0; ++i) {
    std::ifstream out(dir / "out.txt");
    std::string line;
    while (std::getline(out, line)) {
      const std::size_t at = line.find("web browser: http://");
      if (at == std::string::npos) continue;
      const std::size_t colon = line.find(':', line.find("//") + 2);
      port = static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
    }
    if (port == 0) std::this_thread::sleep_for(10ms);
  }
  ASSERT_NE(port, 0);

  const auto before = std::chrono::steady_clock::now();
  RawSocket fits(port);
  ASSERT_EQ(fits.status(), 101);
  fits.SendFrame(std::string(2048, 'x'));
  RawSocket big(port);
  ASSERT_EQ(big.status(), 101);
  big.SendFrame(std::string(2049, 'x'));
  EXPECT_TRUE(big.AwaitClose());
  Upgrade elsewhere;
  elsewhere.headers = "Host: 127.0.0.1\r\nOrigin: http://evil.example\r\n";
  EXPECT_EQ(RawSocket(port, elsewhere).status(), 403);

  // 16 connections from one address are held; a 17th takes the place of the first.
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < 16; ++i) held.push_back(std::make_unique<RawClient>(port, "127.0.0.2"));
  {
    RawClient probe(port, "127.0.0.3");  // served once the 16 have been taken in
    probe.Send(Get("/"));
    EXPECT_EQ(BodyOf(probe.Read().bytes), "guest.html");
  }
  EXPECT_FALSE(held.front()->Readable(100ms));
  {
    RawClient late(port, "127.0.0.2");
    late.Send(Get("/guest.js"));
    EXPECT_EQ(BodyOf(late.Read().bytes), "guest.js");
  }
  EXPECT_TRUE(held.front()->Read().closed);
  // Closed in place of the newcomer, not by the 5 s a request may take.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);

  // The time to prove the code; the slack is for a loaded machine's sweep and scheduling.
  EXPECT_TRUE(fits.AwaitClose());
  EXPECT_GE(std::chrono::steady_clock::now() - before, 5s);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 7s);
  held.clear();
  // The host is stopped first: Windows removes no file that a running program holds open.
  static_cast<void>(host.Wait(0ms));
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace
}  // namespace fd::net
