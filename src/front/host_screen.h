// The host's screen while it waits for the other player, in the game's text look: the line
// the other player types to join, the link a browser opens (with a QR code of it, drawn
// with libqrencode, for a phone to scan), the watchers' line and the state. The window shows
// it instead of a black picture until the guest has joined.
#pragma once

#include <string>
#include <vector>

#include "console/screen.h"
#include "platform/platform.h"

namespace fd::front {

struct HostScreenText {
  std::vector<std::string> joinLines;  // the command lines to join and to watch
  std::string browserLink;             // the link a browser opens to play; empty: none
  std::string watchLink;               // the link a browser opens to watch; empty: none
  std::string state;                   // "waiting for the other player", ...
  friend bool operator==(const HostScreenText&, const HostScreenText&) = default;
};

// The modules of a QR code, row by row, true for dark; empty when the text cannot be coded
// (or the build has no libqrencode).
struct QrModules {
  int size = 0;  // modules each way
  std::vector<bool> dark;
  [[nodiscard]] bool At(int x, int y) const {
    return dark[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                static_cast<std::size_t>(x)];
  }
};
[[nodiscard]] QrModules QrCode(const std::string& text);

class HostScreen {
 public:
  // A QR module's size in pixels: at the picture's 4:3 a pixel shows 2.4 times as tall as
  // wide, so 5 x 2 pixels show as a square.
  static constexpr int kModuleWidth = 5;
  static constexpr int kModuleHeight = 2;
  static constexpr int kQuietModules = 4;  // the light margin a reader needs, modules

  // The screen for the text; the result lives until the next call.
  const Picture& Draw(const HostScreenText& text);
  [[nodiscard]] const Screen& screen() const { return screen_; }

 private:
  void DrawQr(const QrModules& code);

  Screen screen_;
  HostScreenText drawn_;
  bool any_ = false;
  Picture picture_;
};

}  // namespace fd::front
