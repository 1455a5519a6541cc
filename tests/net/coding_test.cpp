// The pure coding of online play: join codes, datagrams and pictures, each against a table
// of the texts and bytes that must and must not get through.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/join_code.h"
#include "net/packet.h"
#include "net/picture_codec.h"

namespace fd::net {
namespace {

TEST(JoinCode, ReadsWhatItWritesAndForgivesHowPeopleTypeIt) {
  for (const std::uint64_t code : {std::uint64_t{0}, std::uint64_t{1}, kJoinCodeMask,
                                   std::uint64_t{0x5A5A5A5A5A}, RandomJoinCode()}) {
    const std::string text = FormatJoinCode(code);
    ASSERT_EQ(text.size(), 9U) << text;
    EXPECT_EQ(text[4], '-');
    EXPECT_EQ(ParseJoinCode(text), code) << text;
  }
  EXPECT_EQ(FormatJoinCode(0), "0000-0000");
  EXPECT_EQ(FormatJoinCode(kJoinCodeMask), "ZZZZ-ZZZZ");
  const std::uint64_t code = *ParseJoinCode("7K3F-Q9XM");
  struct Case {
    const char* text;
    bool same;
  };
  for (const Case& c :
       {Case{"7k3f-q9xm", true}, Case{"7K3FQ9XM", true}, Case{"7K3F-Q9XN", false}}) {
    EXPECT_EQ(ParseJoinCode(c.text) == code, c.same) << c.text;
  }
  EXPECT_EQ(ParseJoinCode("O1IL-0000"), ParseJoinCode("0111-0000"));
  for (const char* bad : {"", "7K3F-Q9X", "7K3F-Q9XMM", "7K3-FQ9XM", "7K3F--Q9XM", "7K3F-Q9U1",
                          "-7K3FQ9XM", "7K3F Q9XM", "7K3F-Q9XM-"}) {
    EXPECT_FALSE(ParseJoinCode(bad).has_value()) << bad;
  }
}

std::vector<std::uint8_t> Bytes(const Message& m, std::uint64_t token = 0x1122334455667788) {
  return Encode(Datagram{token, m});
}

TEST(Packet, EveryMessageComesBackAsItWent) {
  PictureChunk chunk{7, 3, 2000, 1100, std::vector<std::uint8_t>(900, 0xAB)};
  Input input{5, {{'4', 0, false}, {0, 72, false}, {0, 0, true}}};
  const std::vector<Message> messages = {Hello{Role::kWatcher, 0x12345678AB},
                                         Welcome{Role::kGuest},
                                         Reject{RejectReason::kFull},
                                         chunk,
                                         ToneEvent{9, 880, 54925},
                                         Ping{123456789, 42000, true, true},
                                         Pong{987654321},
                                         PictureAck{11, 12, 0x5},
                                         input,
                                         InputAck{77},
                                         Over{}};
  for (const Message& m : messages) {
    const std::vector<std::uint8_t> bytes = Bytes(m);
    EXPECT_LE(bytes.size(), kMaxDatagram);
    const Decoded d = Decode(bytes);
    ASSERT_EQ(d.status, Decoded::Status::kOk) << "type " << m.index() + 1;
    EXPECT_EQ(d.datagram->token, 0x1122334455667788U);
    EXPECT_EQ(d.datagram->message.index(), m.index());
    // Encoding the decoded message gives the same bytes, so every field came back.
    EXPECT_EQ(Encode(*d.datagram), bytes) << "type " << m.index() + 1;
  }
}

TEST(Packet, RefusesMalformedDatagramsWhole) {
  const std::vector<std::uint8_t> chunk =
      Bytes(PictureChunk{7, 3, 2000, 1100, std::vector<std::uint8_t>(900, 1)});
  const std::vector<std::uint8_t> input = Bytes(Input{5, {{'4', 0, false}, {'6', 0, false}}});
  auto edited = [](std::vector<std::uint8_t> b, std::size_t at, std::uint8_t v) {
    b[at] = v;
    return b;
  };
  auto cut = [](std::vector<std::uint8_t> b, std::size_t n) {
    b.resize(b.size() - n);
    return b;
  };
  auto grown = [](std::vector<std::uint8_t> b) {
    b.push_back(0);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    Decoded::Status status;
  };
  const std::vector<Case> cases = {
      {"empty", {}, Decoded::Status::kForeign},
      {"three bytes", {'F', 'D', 1}, Decoded::Status::kForeign},
      {"another magic", edited(Bytes(Over{}), 0, 'X'), Decoded::Status::kForeign},
      {"another version", edited(Bytes(Over{}), 2, 2), Decoded::Status::kOtherVersion},
      {"short header", cut(Bytes(Over{}), 1), Decoded::Status::kMalformed},
      {"unknown type", edited(Bytes(Over{}), 3, 99), Decoded::Status::kMalformed},
      {"type zero", edited(Bytes(Over{}), 3, 0), Decoded::Status::kMalformed},
      {"over with a body", grown(Bytes(Over{})), Decoded::Status::kMalformed},
      {"short hello", cut(Bytes(Hello{Role::kGuest, 1}), 1), Decoded::Status::kMalformed},
      {"hello of no role", edited(Bytes(Hello{Role::kGuest, 1}), 12, 9),
       Decoded::Status::kMalformed},
      {"reject of no reason", edited(Bytes(Reject{RejectReason::kFull}), 12, 0),
       Decoded::Status::kMalformed},
      {"chunk shorter than it says", cut(chunk, 1), Decoded::Status::kMalformed},
      {"chunk longer than it says", grown(chunk), Decoded::Status::kMalformed},
      {"chunk past its picture", edited(chunk, 20, 0x10), Decoded::Status::kMalformed},
      {"chunk at an odd offset", edited(chunk, 24, 0x4D), Decoded::Status::kMalformed},
      {"picture bigger than allowed", edited(chunk, 22, 0x10), Decoded::Status::kMalformed},
      {"picture numbered 0", edited(edited(chunk, 16, 0), 12, 0), Decoded::Status::kMalformed},
      {"difference against a newer picture", edited(chunk, 16, 7), Decoded::Status::kMalformed},
      {"input counting more keys than it holds", edited(input, 16, 3), Decoded::Status::kMalformed},
      {"input counting fewer keys", edited(input, 16, 1), Decoded::Status::kMalformed},
      {"input of no keys", edited(cut(input, 6), 16, 0), Decoded::Status::kMalformed},
      {"input with a bad flag", edited(input, 19, 2), Decoded::Status::kMalformed},
      {"input numbered from 0", edited(input, 12, 0), Decoded::Status::kMalformed},
      {"input numbers that wrap",
       edited(edited(edited(edited(input, 12, 0xFF), 13, 0xFF), 14, 0xFF), 15, 0xFF),
       Decoded::Status::kMalformed},
      {"ping with unknown flags", edited(Bytes(Ping{1, 2, false, false}), 24, 4),
       Decoded::Status::kMalformed},
      {"datagram past the largest", std::vector<std::uint8_t>(kMaxDatagram + 1, 'F'),
       Decoded::Status::kForeign},
  };
  for (const Case& c : cases) {
    const Decoded d = Decode(c.bytes);
    EXPECT_EQ(d.status, c.status) << c.what;
    EXPECT_FALSE(d.datagram.has_value()) << c.what;
  }
  std::vector<std::uint8_t> big(kMaxDatagram + 1, 0);
  std::memcpy(big.data(), Bytes(Over{}).data(), kHeaderBytes);
  EXPECT_EQ(Decode(big).status, Decoded::Status::kMalformed);
}

// A picture with something on it: stripes, a cursor, a background colour.
struct TestPicture {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kScreenWidth * kScreenHeight);
  Picture picture;
  explicit TestPicture(int seed) {
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      pixels[i] =
          static_cast<std::uint8_t>((i / 640 + i % 7 * static_cast<std::size_t>(seed)) % 16);
    }
    picture.pixels = pixels.data();
    picture.screen = seed % 2 == 0 ? ScreenKind::kGraphics : ScreenKind::kText;
    picture.background = static_cast<std::uint8_t>(seed % 16);
    picture.cursorShown = true;
    picture.cursorRow = 3 + seed % 20;
    picture.cursorColumn = 80;
  }
};

TEST(PictureCodec, WholeAndDifferenceComeBackExactly) {
  const TestPicture a(1);
  const TestPicture b(2);
  const PackedPicture pa = PackPicture(a.picture);
  const PackedPicture pb = PackPicture(b.picture);
  ASSERT_EQ(pa.size(), kPackedPictureBytes);
  for (const PackedPicture* base : {static_cast<const PackedPicture*>(nullptr), &pa}) {
    const std::vector<std::uint8_t> compressed = CompressPicture(pb, base);
    ASSERT_FALSE(compressed.empty());
    EXPECT_LE(compressed.size(), kMaxPictureBytes);
    const std::optional<PackedPicture> back = ExpandPicture(compressed, base);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, pb);
    std::vector<std::uint8_t> pixels(kScreenWidth * kScreenHeight);
    UnpackPixels(*back, pixels);
    EXPECT_EQ(pixels, b.pixels);
    const Picture p = UnpackPicture(*back, pixels.data(), 5);
    EXPECT_EQ(p.screen, b.picture.screen);
    EXPECT_EQ(p.background, b.picture.background);
    EXPECT_EQ(p.cursorShown, b.picture.cursorShown);
    EXPECT_EQ(p.cursorRow, b.picture.cursorRow);
    EXPECT_EQ(p.cursorColumn, b.picture.cursorColumn);
  }
  // A picture against itself is all zeros: a few dozen bytes.
  EXPECT_LT(CompressPicture(pa, &pa).size(), 200U);
}

TEST(PictureCodec, RefusesWhatIsNotAPicture) {
  const TestPicture a(1);
  const PackedPicture pa = PackPicture(a.picture);
  const std::vector<std::uint8_t> good = CompressPicture(pa, nullptr);
  PackedPicture badMeta = pa;
  badMeta[3] = 26;  // a cursor below the last row
  std::vector<std::uint8_t> flipped = good;
  flipped[flipped.size() / 2] ^= 0x55;
  std::vector<std::uint8_t> trailing = good;
  trailing.push_back(0);
  PackedPicture shorter(pa.begin(), pa.end() - 1);
  PackedPicture longer = pa;
  longer.push_back(0);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"nothing", {}},
      {"not zlib", std::vector<std::uint8_t>(100, 0x42)},
      {"cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 5)},
      {"a flipped byte", flipped},
      {"bytes after the end", trailing},
      {"one byte too few inside", CompressPicture(shorter, nullptr)},
      {"one byte too many inside", CompressPicture(longer, nullptr)},
      {"a cursor off the screen", CompressPicture(badMeta, nullptr)},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(ExpandPicture(c.bytes, nullptr).has_value()) << c.what;
  }
  EXPECT_TRUE(ExpandPicture(good, nullptr).has_value());
}

}  // namespace
}  // namespace fd::net
