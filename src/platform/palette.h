// The standard 16-colour palette, as 0xRRGGBB. The headless PNGs and the window show the
// same values.
#pragma once

#include <array>
#include <cstdint>

namespace fd {

inline constexpr std::array<std::uint32_t, 16> kPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The colour a pixel of colour number n shows as, with number 0 showing as `background`.
[[nodiscard]] constexpr std::uint32_t ShownColour(std::uint8_t n, std::uint8_t background) {
  return kPalette[(n == 0 ? background : n) & 15];
}

}  // namespace fd
