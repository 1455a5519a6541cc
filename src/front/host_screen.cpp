/*
 * Paints the hosting screen onto a text screen: Draw prints the lines from the top down, then has
 * the browser link encoded by QrCode and its modules painted as filled boxes by DrawQr. The
 * finished picture is kept and handed out again until the text changes.
 */
#include "front/host_screen.h"

#ifdef FD_HAVE_QRENCODE
#include <qrencode.h>
#endif

#include <memory>

#include "console/draw.h"

namespace fd::front {

namespace {

constexpr int kGrey = 7;
constexpr int kWhite = 15;
constexpr int kYellow = 14;
constexpr int kCyan = 11;

void Print(Screen& screen, int row, int column, const std::string& text, int colour) {
  screen.MoveCursor(row, column);
  screen.SetColours(colour, 0);
  // Cuts the text at the right edge: from column 3 of 80, 78 characters fit. The column must not
  // exceed 81, or the count turns negative and its cast becomes huge.
  screen.PrintText(text.substr(0, static_cast<std::size_t>(Screen::kColumns - column + 1)),
                   EndLine::kNo);
}

}  // namespace

QrModules QrCode(const std::string& text) {
#ifndef FD_HAVE_QRENCODE
  static_cast<void>(text);
  return {};
#else
  // Version 0 lets the library pick the smallest size that fits; the final 1 keeps upper and lower
  // case apart.
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
  QrModules modules;
  if (!code) return modules;
  modules.size = code->width;
  const auto count = static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width);
  modules.dark.resize(count);
  // Each module's lowest bit says dark; the others are the library's own bookkeeping.
  for (std::size_t i = 0; i < count; ++i) modules.dark[i] = (code->data[i] & 1U) != 0;
  return modules;
#endif
}

void HostScreen::DrawQr(const QrModules& code) {
  // The margin counts on both sides: 25 modules give a span of 33, so 165 x 66 pixels.
  const int span = code.size + 2 * kQuietModules;
  // At the screen's bottom right, clear of the text on the left.
  const int x0 = Screen::kWidth - 16 - span * kModuleWidth;
  const int y0 = Screen::kHeight - 8 - span * kModuleHeight;
  FillBox(screen_, x0, y0, x0 + span * kModuleWidth - 1, y0 + span * kModuleHeight - 1, kWhite);
  for (int y = 0; y < code.size; ++y) {
    for (int x = 0; x < code.size; ++x) {
      if (!code.At(x, y)) continue;
      const int left = x0 + (x + kQuietModules) * kModuleWidth;
      const int top = y0 + (y + kQuietModules) * kModuleHeight;
      FillBox(screen_, left, top, left + kModuleWidth - 1, top + kModuleHeight - 1, 0);
    }
  }
}

const Picture& HostScreen::Draw(const HostScreenText& text) {
  // Without any_, a first call with an all-empty text would equal the default drawn_ and return a
  // picture never drawn.
  if (any_ && text == drawn_) return picture_;
  any_ = true;
  drawn_ = text;
  screen_.ClearScreen();
  Print(screen_, 2, 3, "FOREST DUEL", kYellow);
  Print(screen_, 2, 16, "Hosting a match online", kWhite);
  Print(screen_, 4, 3, text.state, kCyan);
  int row = 6;
  for (const std::string& line : text.joinLines) {
    Print(screen_, row, 3, line, kGrey);
    row += 2;
  }
  if (!text.browserLink.empty()) {
    Print(screen_, row++, 3, "A browser or a phone joins at (or scan the code):", kGrey);
    Print(screen_, row++, 5, text.browserLink, kWhite);
    if (!text.watchLink.empty()) {
      Print(screen_, row++, 3, "A browser watches at:", kGrey);
      Print(screen_, row++, 5, text.watchLink, kWhite);
    }
    const QrModules code = QrCode(text.browserLink);
    if (code.size > 0) DrawQr(code);
  }
  Print(screen_, 24, 3, "Closing the window ends the hosting.", kGrey);
  picture_ = screen_.picture();
  return picture_;
}

}  // namespace fd::front
