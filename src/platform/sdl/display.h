// Where in the window the 640 x 200 picture's 4:3 image goes, and how it is enlarged.
// Nothing here touches SDL, so the tests can check every size.
#pragma once

#include <optional>

#include "platform/platform.h"

namespace fd {

// Where the image goes in an output of outWidth x outHeight pixels, and the whole-number
// factors of the sharp prescale: the picture is first enlarged by scaleX x scaleY with
// nearest-neighbour sampling to at least the destination's size, then smoothly scaled
// down to the destination rectangle. The
// rectangle is the largest 4:3 one that fits, centred; the rest stays black.
struct DisplayLayout {
  int x = 0;  // destination rectangle, output pixels
  int y = 0;
  int width = 0;
  int height = 0;
  int scaleX = 1;  // prescale factors, at least 1
  int scaleY = 1;
};

// maxTexture: the largest texture side the renderer takes, pixels.
[[nodiscard]] DisplayLayout ComputeLayout(int outWidth, int outHeight, int maxTexture);

// A cell of the 80 x 25 text layer, both counted from 1.
struct TextCell {
  int row = 1;
  int column = 1;
  friend bool operator==(const TextCell&, const TextCell&) = default;
};

// The text cell under the output pixel (x, y) of an image laid out as `layout`; nothing
// in the black around the image.
[[nodiscard]] std::optional<TextCell> TextCellAt(const DisplayLayout& layout, int x, int y);

}  // namespace fd
