// The window's icon, drawn here rather than loaded: a tree trunk and its crown in the
// forest's colours under a blue sky, on green ground, with a white crosshair over the
// crown.
#pragma once

#include <cstdint>
#include <vector>

namespace fd {

inline constexpr int kIconSize = 64;  // pixels per side

// kIconSize x kIconSize pixels, row by row, as 0xAARRGGBB.
[[nodiscard]] std::vector<std::uint32_t> DrawIcon();

}  // namespace fd
