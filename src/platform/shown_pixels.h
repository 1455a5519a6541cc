// The pixels a platform last showed, to tell whether a new picture looks any different
// before paying for a redraw. Most new versions of the picture look the same as the last
// one shown (the game repaints its marks every frame). A screen's picture says in which
// version each of its tiles last changed, so only the tiles changed since the last picture
// are compared, and the rest of the screen's memory is left alone; a picture without that
// record, or from another screen, is compared whole.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace fd {

class ShownPixels {
 public:
  ShownPixels();

  // Takes `picture`'s pixels as the ones shown now. Returns whether they differ from those
  // taken before (true for the first picture).
  bool Update(const Picture& picture);

 private:
  std::vector<std::uint8_t> pixels_;  // kScreenWidth x kScreenHeight colour numbers
  bool taken_ = false;
  std::uint64_t source_ = 0;   // the screen the picture taken came from
  std::uint64_t version_ = 0;  // and its version then
};

}  // namespace fd
