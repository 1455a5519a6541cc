#include "front/host_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "front/held_box.h"

namespace fd::front {
namespace {

const std::string kLink = "http://192.168.1.20:47650/#code=7K3F-Q9XM";

// Whether the 7 x 7 finder pattern a reader looks for sits with its corner at (x, y): a dark
// ring, a light ring, a dark 3 x 3 middle.
bool FinderAt(const QrModules& code, int x, int y) {
  for (int dy = 0; dy < 7; ++dy) {
    for (int dx = 0; dx < 7; ++dx) {
      const int ring = std::max(std::abs(dx - 3), std::abs(dy - 3));
      if (code.At(x + dx, y + dy) != (ring != 2)) return false;
    }
  }
  return true;
}

TEST(QrCodeTest, TheLinkCodesAsAQrCodeWithItsThreeFinders) {
#ifndef FD_HAVE_QRENCODE
  GTEST_SKIP() << "built without libqrencode";
#endif
  const QrModules code = QrCode(kLink);
  // 41 bytes at level M need version 3: 29 modules each way.
  ASSERT_EQ(code.size, 29);
  EXPECT_TRUE(FinderAt(code, 0, 0));
  EXPECT_TRUE(FinderAt(code, code.size - 7, 0));
  EXPECT_TRUE(FinderAt(code, 0, code.size - 7));
  EXPECT_FALSE(FinderAt(code, code.size - 7, code.size - 7));
  EXPECT_EQ(QrCode("").size, 0);
}

TEST(HostScreenTest, TheLinesAndTheQrCodeInItsLightMargin) {
#ifndef FD_HAVE_QRENCODE
  GTEST_SKIP() << "built without libqrencode";
#endif
  HostScreen host;
  HostScreenText text;
  text.joinLines = {"the other player joins with:",
                    "  forestduel --join 1.2.3.4:47650 --code 7K3F-Q9XM"};
  text.browserLink = kLink;
  text.state = "Waiting for the other player to join.";
  const Picture& picture = host.Draw(text);
  const Screen& screen = host.screen();
  EXPECT_EQ(screen.TextRow(4), "  Waiting for the other player to join.");
  EXPECT_EQ(screen.TextRow(8), "    forestduel --join 1.2.3.4:47650 --code 7K3F-Q9XM");
  EXPECT_EQ(screen.TextRow(11), "    " + kLink);
  // The code's box: (29 + 8) modules of 5 x 2 pixels, 16 and 8 pixels from the corner.
  const int x0 = 640 - 16 - 37 * 5;
  const int y0 = 200 - 8 - 37 * 2;
  EXPECT_EQ(screen.Pixel(x0, y0), 15);                  // the light margin
  EXPECT_EQ(screen.Pixel(x0 + 4 * 5, y0 + 4 * 2), 0);   // the first finder's dark corner
  EXPECT_EQ(screen.Pixel(x0 + 5 * 5, y0 + 5 * 2), 15);  // its light ring
  EXPECT_EQ(screen.Pixel(x0 - 1, y0), 0);               // the black screen beside it
  // The same text draws nothing anew.
  const std::uint64_t version = picture.version;
  EXPECT_EQ(host.Draw(text).version, version);
  text.browserLink.clear();
  EXPECT_GT(host.Draw(text).version, version);
  EXPECT_EQ(host.screen().Pixel(x0, y0), 0);  // no link, no code
}

TEST(HeldBoxTest, TheBoxSitsInTheMiddleAndLeavesThePictureUnder) {
  Screen under;
  under.SetGraphicsScreen();
  under.SetColours(15, 4);  // an all-red end screen, say
  for (int y = 0; y < Screen::kHeight; ++y) {
    for (int x = 0; x < Screen::kWidth; ++x) under.PutPixel(x, y, 2);
  }
  HeldBox box;
  const Picture& held = box.Over(under.picture(), {"The other player is silent.", "Wait."});
  ASSERT_EQ(held.screen, ScreenKind::kGraphics);
  EXPECT_EQ(held.background, 4);
  // Four rows of box (a frame row, two lines, a frame row) around the screen's middle.
  auto pixel = [&held](int x, int y) { return held.pixels[y * Screen::kWidth + x]; };
  EXPECT_EQ(pixel(0, 0), 2);
  EXPECT_EQ(pixel(639, 199), 2);
  EXPECT_EQ(pixel(320, 80), 0);        // inside the box
  EXPECT_EQ(under.Pixel(320, 80), 2);  // the picture under is as it was
  const int width = (27 + 4) * 8;      // the longest line, a margin, the frame
  const int left = ((80 - 31) / 2) * 8;
  EXPECT_EQ(pixel(left + 3, 90), 15);  // the frame's left edge, inset 3 pixels
  EXPECT_EQ(pixel(left + 2, 90), 0);
  EXPECT_EQ(pixel(left - 1, 90), 2);
  EXPECT_EQ(pixel(left + width, 90), 2);
  const std::uint64_t version = held.version;
  EXPECT_EQ(box.Over(under.picture(), {"The other player is silent.", "Wait."}).version, version);
  EXPECT_GT(box.Over(under.picture(), {"Another line."}).version, version);
}

}  // namespace
}  // namespace fd::front
