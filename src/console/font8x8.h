// Our own 8 x 8 glyphs for the text layer, codes 32..126; other codes show as a small box.
// Each glyph is eight rows, top first; bit 7 of a row is its leftmost pixel.
#pragma once

#include <array>
#include <cstdint>

namespace fd {

using Glyph = std::array<std::uint8_t, 8>;

[[nodiscard]] const Glyph& GlyphFor(std::uint8_t code);

}  // namespace fd
