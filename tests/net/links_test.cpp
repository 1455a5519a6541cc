// The host's and the guest's links against datagrams they must not believe: a fake guest
// on a raw socket repeating and skipping key numbers, a table of datagrams the guest must
// refuse, and a flood of junk while a real guest plays on.

#include <gtest/gtest.h>

#include <array>
#include <asio.hpp>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "net/guest_link.h"
#include "net/host_link.h"
#include "net/packet.h"
#include "net/picture_codec.h"

namespace fd::net {
namespace {

using asio::ip::udp;
using namespace std::chrono_literals;

constexpr std::uint64_t kCode = 0x1234567890;

// A socket the test speaks raw datagrams through.
struct RawPeer {
  asio::io_context io;
  udp::socket socket{io, udp::endpoint(asio::ip::address_v4::loopback(), 0)};
  udp::endpoint host;
  explicit RawPeer(std::uint16_t port) : host(asio::ip::address_v4::loopback(), port) {}
  void Send(const std::vector<std::uint8_t>& bytes) { socket.send_to(asio::buffer(bytes), host); }
  void Send(std::uint64_t token, const Message& m) { Send(Encode(Datagram{token, m})); }
  // The next datagram of this type from the host, within a second.
  template <typename T>
  std::optional<std::pair<std::uint64_t, T>> Await() {
    socket.non_blocking(true);
    const auto until = std::chrono::steady_clock::now() + 1s;
    std::array<std::uint8_t, 2048> buffer{};
    while (std::chrono::steady_clock::now() < until) {
      udp::endpoint from;
      asio::error_code error;
      const std::size_t n = socket.receive_from(asio::buffer(buffer), from, 0, error);
      if (error) {
        std::this_thread::sleep_for(1ms);
        continue;
      }
      const Decoded d = Decode(std::span(buffer.data(), n));
      if (d.datagram) {
        if (const T* m = std::get_if<T>(&d.datagram->message))
          return std::pair{d.datagram->token, *m};
      }
    }
    return std::nullopt;
  }
};

std::vector<std::uint8_t> KeysOf(HostLink& link) {
  std::vector<std::uint8_t> out;
  while (const std::optional<GuestKey> k = link.PeekGuestKey()) {
    out.push_back(k->key.code);
    link.PopGuestKey();
  }
  return out;
}

WireKey Key(char c) {
  return {static_cast<std::uint8_t>(c), 0, false};
}

TEST(HostLink, TakesEachGuestKeyOnceInOrderFromItsGuestOnly) {
  HostLink link({"127.0.0.1", 0, kCode});
  RawPeer guest(link.port());
  RawPeer stranger(link.port());
  guest.Send(0, Hello{Role::kGuest, kCode + 1});
  const auto refused = guest.Await<Reject>();
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->second.reason, RejectReason::kWrongCode);
  // A program of another version hears ours, in the header every version shares.
  std::vector<std::uint8_t> future = Encode(Datagram{0, Hello{Role::kGuest, kCode}});
  future[2] = kProtocolVersion + 1;
  guest.Send(future);
  const auto versions = guest.Await<Reject>();
  ASSERT_TRUE(versions.has_value());
  EXPECT_EQ(versions->second.reason, RejectReason::kVersion);
  guest.Send(0, Hello{Role::kGuest, kCode});
  const auto welcome = guest.Await<Welcome>();
  ASSERT_TRUE(welcome.has_value());
  const std::uint64_t token = welcome->first;
  ASSERT_NE(token, 0U);

  struct Step {
    const char* what;
    RawPeer* from;
    std::uint64_t token;
    Input input;
  };
  const std::vector<Step> steps = {
      {"the first two keys", &guest, token, {1, {Key('4'), Key('6')}}},
      {"the same again, repeated", &guest, token, {1, {Key('4'), Key('6')}}},
      {"overlapping: one old, one new", &guest, token, {2, {Key('6'), Key('8')}}},
      {"after a gap", &guest, token, {9, {Key('x')}}},
      {"a wrong token", &guest, token ^ 1, {4, {Key('y')}}},
      {"an unknown address with the token", &stranger, token, {4, {Key('z')}}},
      {"replayed old numbers", &guest, token, {1, {Key('a'), Key('b'), Key('c')}}},
      {"the next key", &guest, token, {4, {Key('2')}}},
  };
  for (const Step& s : steps) {
    s.from->Send(s.token, s.input);
    std::this_thread::sleep_for(5ms);
  }
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(KeysOf(link), (std::vector<std::uint8_t>{'4', '6', '8', '2'}));
  const HostStatus status = link.status();
  EXPECT_TRUE(status.guestJoined);
  EXPECT_EQ(status.watchers, 0);
}

// Builds a whole picture's chunks as the host sends them.
std::vector<PictureChunk> ChunksOf(std::uint32_t seq, std::uint32_t base,
                                   const std::vector<std::uint8_t>& bytes) {
  std::vector<PictureChunk> out;
  for (std::size_t at = 0; at < bytes.size(); at += kChunkBytes) {
    PictureChunk c{
        seq, base, static_cast<std::uint32_t>(bytes.size()), static_cast<std::uint32_t>(at), {}};
    c.data.assign(
        bytes.begin() + static_cast<std::ptrdiff_t>(at),
        bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + kChunkBytes)));
    out.push_back(c);
  }
  return out;
}

TEST(GuestLink, BelievesOnlyItsHostsSession) {
  GuestLink link({"127.0.0.1", 9, kCode, Role::kGuest});
  constexpr std::uint64_t kToken = 0xABCDEF;
  std::vector<std::uint8_t> pixels(kScreenWidth * kScreenHeight, 3);
  Picture picture;
  picture.pixels = pixels.data();
  const PackedPicture first = PackPicture(picture);
  pixels[100] = 9;
  const PackedPicture second = PackPicture(picture);
  const std::vector<std::uint8_t> whole = CompressPicture(first, nullptr);
  const std::vector<std::uint8_t> diff = CompressPicture(second, &first);
  std::vector<std::uint8_t> junk(diff.size(), 0x5A);
  auto bytes = [](std::uint64_t token, const Message& m) { return Encode(Datagram{token, m}); };

  struct Step {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool fromHost;
    std::uint64_t pictures;  // whole pictures after the step
    GuestLink::Phase phase;
  };
  using P = GuestLink::Phase;
  const std::vector<Step> steps = {
      {"a picture before the welcome", bytes(kToken, ChunksOf(2, 0, whole)[0]), true, 0,
       P::kJoining},
      {"a welcome from a stranger", bytes(kToken, Welcome{Role::kGuest}), false, 0, P::kJoining},
      {"a welcome for a watcher", bytes(kToken, Welcome{Role::kWatcher}), true, 0, P::kJoining},
      {"the welcome", bytes(kToken, Welcome{Role::kGuest}), true, 0, P::kIn},
      {"a picture with a wrong token", bytes(kToken + 1, ChunksOf(2, 0, whole)[0]), true, 0,
       P::kIn},
      {"a picture from a stranger", bytes(kToken, ChunksOf(2, 0, whole)[0]), false, 0, P::kIn},
      {"a picture that is not zlib", bytes(kToken, ChunksOf(2, 0, junk)[0]), true, 0, P::kIn},
      {"the whole picture", bytes(kToken, ChunksOf(3, 0, whole)[0]), true, 1, P::kIn},
      {"the same picture again", bytes(kToken, ChunksOf(3, 0, whole)[0]), true, 1, P::kIn},
      {"an older picture", bytes(kToken, ChunksOf(2, 0, whole)[0]), true, 1, P::kIn},
      {"a difference against one never had", bytes(kToken, ChunksOf(5, 4, diff)[0]), true, 1,
       P::kIn},
      {"the difference", bytes(kToken, ChunksOf(6, 3, diff)[0]), true, 2, P::kIn},
      {"a refusal once in", bytes(0, Reject{RejectReason::kFull}), true, 2, P::kIn},
      {"an end with a wrong token", bytes(kToken ^ 8, Over{}), true, 2, P::kIn},
      {"a datagram of another version, from a stranger", {'F', 'D', 9, 1}, false, 2, P::kIn},
      {"the end", bytes(kToken, Over{}), true, 2, P::kOver},
  };
  Micros now = 1'000'000;
  for (const Step& s : steps) {
    link.HandleForTest(s.bytes, s.fromHost, now += 1000);
    EXPECT_EQ(link.pictureVersion(), s.pictures) << s.what;
    EXPECT_EQ(link.phase(), s.phase) << s.what;
  }
  std::vector<std::uint8_t> shown(pixels.size());
  std::copy_n(link.picture().pixels, shown.size(), shown.begin());
  EXPECT_EQ(shown, pixels);

  // A host of another version: the guest says which, whatever the rest of the datagram.
  GuestLink older({"127.0.0.1", 9, kCode, Role::kWatcher});
  older.HandleForTest(std::vector<std::uint8_t>{'F', 'D', 0, 3, 1, 2}, true, 1);
  EXPECT_EQ(older.phase(), P::kOtherVersion);
  EXPECT_EQ(older.hostVersion(), 0);
}

// Serves a guest link until `done` says so or a second and a half has passed.
template <typename Done>
bool ServeUntil(GuestLink& guest, Done done) {
  const auto until = std::chrono::steady_clock::now() + 1500ms;
  while (std::chrono::steady_clock::now() < until) {
    guest.Serve(SteadyMicros());
    if (done()) return true;
    guest.WaitForDatagram(1000);
  }
  return false;
}

TEST(HostLink, ASilentGuestHoldsTheMatchAndComingBackGetsAWholePicture) {
  HostLink host({"127.0.0.1", 0, kCode});
  EXPECT_TRUE(host.holding()) << "until the guest joins";
  std::vector<std::uint8_t> pixels(kScreenWidth * kScreenHeight, 2);
  Picture picture;
  picture.pixels = pixels.data();
  host.SetPicture(picture);
  {
    GuestLink first({"127.0.0.1", host.port(), kCode, Role::kGuest});
    ASSERT_TRUE(ServeUntil(first, [&] { return first.pictureVersion() == 1; }));
    EXPECT_FALSE(host.holding());
    // Its machine goes quiet: the link is gone without a word.
  }
  pixels[12345] = 7;
  host.SetPicture(picture);
  std::this_thread::sleep_for(std::chrono::microseconds(kGuestAwayAfter) + 100ms);
  EXPECT_TRUE(host.holding());
  EXPECT_TRUE(host.status().guestAway);
  EXPECT_EQ(host.status().guestDropouts, 1);

  GuestLink again({"127.0.0.1", host.port(), kCode, Role::kGuest});
  ASSERT_TRUE(ServeUntil(again, [&] { return again.pictureVersion() == 1; }));
  EXPECT_FALSE(host.holding());
  std::vector<std::uint8_t> shown(pixels.size());
  std::copy_n(again.picture().pixels, shown.size(), shown.begin());
  EXPECT_EQ(shown, pixels) << "the picture came whole, not as a difference";
}

std::int64_t ResidentKilobytes() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
  }
  return 0;
}

TEST(HostLink, AFloodOfJunkLeavesTheMatchGoingAndMemoryFlat) {
  HostLink host({"127.0.0.1", 0, kCode});
  GuestLink guest({"127.0.0.1", host.port(), kCode, Role::kGuest});
  std::vector<std::uint8_t> pixels(kScreenWidth * kScreenHeight, 1);
  Picture picture;
  picture.pixels = pixels.data();
  host.SetPicture(picture);
  auto serve = [&](std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
      guest.Serve(SteadyMicros());
      guest.WaitForDatagram(1000);
    }
  };
  serve(200ms);
  ASSERT_EQ(guest.phase(), GuestLink::Phase::kIn);
  // The host keeps a bounded history of pictures to make differences against: fill it
  // first, so that what is measured is the flood.
  for (int i = 0; i < 100; ++i) {
    pixels[pixels.size() - 1 - static_cast<std::size_t>(i)] = 6;
    host.SetPicture(picture);
    serve(2ms);
  }

  RawPeer flood(host.port());
  std::mt19937 random(7);
  const std::int64_t before = ResidentKilobytes();
  std::uint8_t typed = 0;
  for (int i = 0; i < 100'000; ++i) {
    std::vector<std::uint8_t> junk(random() % 1500);
    for (auto& b : junk) b = static_cast<std::uint8_t>(random());
    if (i % 3 == 0 && junk.size() >= 4) {
      // Ours on the face of it: the magic, the version, any type.
      junk[0] = 'F';
      junk[1] = 'D';
      junk[2] = kProtocolVersion;
      junk[3] = static_cast<std::uint8_t>(1 + random() % 11);
    }
    if (i % 5 == 0) junk = Encode(Datagram{random(), Input{1, {Key('7')}}});
    if (i % 7 == 0)
      junk = Encode(Datagram{0, Hello{Role::kWatcher, std::uint64_t{random()} & 0xFFFFFFFFFF}});
    flood.Send(junk);
    if (i % 1000 == 0) {
      // The match goes on meanwhile: a key from the guest, a new picture from the host.
      guest.SendKey(KeyPress::Char(static_cast<std::uint8_t>('0' + typed++ % 10)), SteadyMicros());
      pixels[static_cast<std::size_t>(i / 1000)] = 5;
      host.SetPicture(picture);
      guest.Serve(SteadyMicros());
    }
  }
  serve(500ms);
  const std::int64_t after = ResidentKilobytes();
  std::vector<std::uint8_t> keys = KeysOf(host);
  ASSERT_EQ(keys.size(), typed);
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], '0' + i % 10);
  std::vector<std::uint8_t> shown(pixels.size());
  std::copy_n(guest.picture().pixels, shown.size(), shown.begin());
  EXPECT_EQ(shown, pixels);
  EXPECT_EQ(host.status().watchers, 0);
  EXPECT_EQ(guest.phase(), GuestLink::Phase::kIn);
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps freed memory in quarantine, so the resident size says nothing
  // here; its leak check at exit stands in.
  static_cast<void>(after - before);
#else
  EXPECT_LT(after - before, 4096) << "kilobytes grown during the flood";
#endif
}

}  // namespace
}  // namespace fd::net
