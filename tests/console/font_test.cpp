#include "console/font8x8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

namespace fd::test {
namespace {

constexpr int kFirstPrintable = 32;
constexpr int kLastPrintable = 126;

const Glyph& G(int code) {
  return GlyphFor(static_cast<std::uint8_t>(code));
}

// The computer opponent reads the status line off the picture, glyph by glyph: two
// printable characters drawn alike, or one drawn as the box of a non-printable code, would
// read as the same character.
TEST(Font, PrintableGlyphsAreAllDifferentAndDifferFromTheBox) {
  std::set<Glyph> seen;
  for (int code = kFirstPrintable; code <= kLastPrintable; ++code) {
    EXPECT_TRUE(seen.insert(G(code)).second) << "code " << code << " repeats an earlier glyph";
  }
  EXPECT_EQ(seen.count(G(0)), 0u);
}

}  // namespace
}  // namespace fd::test
