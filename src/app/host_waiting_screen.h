// What the host's window shows while the match is held: before the other player has come
// (or while they are silent at a text screen), the host's screen with the lines to join and
// watch, the browser link and its QR code, and the state; while they are silent in the
// match, a box over the frozen picture that says so and what to do. It stands between the
// host's platform and the window, and passes everything through while the match runs.
#pragma once

#include <string>
#include <vector>

#include "app/online_options.h"
#include "front/held_box.h"
#include "front/host_screen.h"
#include "net/host_link.h"
#include "platform/platform_wrapper.h"

namespace fd::app {

// The host's screen's lines from the lines the host prints (how to join, how to watch, the
// browsers' links), each "label: what to type".
[[nodiscard]] front::HostScreenText HostScreenTextOf(const std::vector<std::string>& hostLines,
                                                     const std::vector<std::string>& browserLines);

class HostWaitingScreen final : public PlatformWrapper {
 public:
  explicit HostWaitingScreen(Platform& window) : PlatformWrapper(window) {}

  // The link whose hold it shows, and the screen's lines; until then it passes through.
  void Attach(const net::HostLink& link, front::HostScreenText text);

  void Present(const Picture& picture) override;
  void TakeKeys(KeySink& sink, KeyAsk ask) override;

 private:
  // Shows what the hold shows over the game's last picture.
  void ShowHeld();

  const net::HostLink* link_ = nullptr;
  front::HostScreenText text_;
  // The host's platform holds the match by taking only kPassive keys between pictures:
  // whether the link held it at the last of those.
  bool holding_ = false;
  Picture last_{};  // the last picture the game showed (no pixels: none yet)
  front::HostScreen screen_;
  front::HeldBox box_;
};

}  // namespace fd::app
