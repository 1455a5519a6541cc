#include "front/held_box.h"

#include <algorithm>
#include <cstring>

#include "console/draw.h"

namespace fd::front {

namespace {

constexpr int kWhite = 15;

}  // namespace

const Picture& HeldBox::Over(const Picture& under, const std::vector<std::string>& lines) {
  // The same picture under the same lines is the same box: nothing is drawn again, so the
  // platform sees an unchanged version and shows nothing anew.
  if (under.pixels != nullptr && under.version == underVersion_ && under.source == underSource_ &&
      lines == lines_) {
    return picture_;
  }
  underVersion_ = under.version;
  underSource_ = under.source;
  lines_ = lines;
  if (under.screen == ScreenKind::kGraphics) {
    screen_.SetGraphicsScreen();
  } else {
    screen_.SetTextScreen();
  }
  if (under.pixels != nullptr) {
    for (int y = 0; y < Screen::kHeight; ++y) {
      std::memcpy(screen_.Row(y), under.pixels + static_cast<std::ptrdiff_t>(y) * Screen::kWidth,
                  Screen::kWidth);
    }
    screen_.Touch();
  }
  const std::size_t rows = std::min(lines.size(), kMaxLines);
  std::size_t columns = 0;
  for (std::size_t i = 0; i < rows; ++i) columns = std::max(columns, lines[i].size());
  columns = std::min(columns, kMaxColumns);
  const int width = static_cast<int>(columns) + 4;  // cells, with a margin and the frame
  const int height = static_cast<int>(rows) + 2;
  const int left = (Screen::kColumns - width) / 2 + 1;  // text column of the frame
  const int top = (Screen::kRows - height) / 2 + 1;     // text row of the frame
  const int x1 = (left - 1) * Screen::kCell;
  const int y1 = (top - 1) * Screen::kCell;
  const int x2 = x1 + width * Screen::kCell - 1;
  const int y2 = y1 + height * Screen::kCell - 1;
  FillBox(screen_, x1, y1, x2, y2, 0);
  DrawBox(screen_, x1 + 3, y1 + 3, x2 - 3, y2 - 3, kWhite);
  screen_.SetColours(kWhite);
  for (std::size_t i = 0; i < rows; ++i) {
    screen_.MoveCursor(top + 1 + static_cast<int>(i), left + 2);
    screen_.PrintText(lines[i].substr(0, columns), EndLine::kNo);
  }
  picture_ = screen_.picture();
  picture_.background = under.background;
  picture_.cursorShown = false;
  return picture_;
}

}  // namespace fd::front
