// A box of a few lines of text drawn over a copy of a picture, in the game's font: what the
// window shows over the frozen match while an online match is held, so that the reason and
// what to do are in the picture itself and not only in the title (which fullscreen hides).
// The picture handed in is left as it is.
#pragma once

#include <string>
#include <vector>

#include "console/screen.h"
#include "platform/platform.h"

namespace fd::front {

class HeldBox {
 public:
  static constexpr std::size_t kMaxLines = 6;     // lines a box holds
  static constexpr std::size_t kMaxColumns = 70;  // characters a line holds

  // The picture `under` with the box in the middle of it, white text on colour 0 inside a
  // white frame. Longer or further lines are cut. The result lives until the next call.
  const Picture& Over(const Picture& under, const std::vector<std::string>& lines);

 private:
  Screen screen_;
  std::uint64_t underVersion_ = 0;
  std::uint64_t underSource_ = 0;
  std::vector<std::string> lines_;
  Picture picture_;
};

// What the window shows while the Pause key holds the game: a box over the picture.
[[nodiscard]] inline std::vector<std::string> PausedLines() {
  return {"Paused: the game waits.", "Any key goes on."};
}

}  // namespace fd::front
