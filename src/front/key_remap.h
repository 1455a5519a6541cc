// The keys a player chose in the settings, in front of the platform: while the match polls
// for keys, a chosen key becomes the game's own key for the same action, so the game reads
// the keys it always has. A key no one chose passes unchanged, so the pads (which give the
// game's keys) and a key that was not given to another action still work. Typed lines (the
// briefing, the end screen) pass unchanged.
#pragma once

#include "platform/platform_wrapper.h"
#include "platform/players.h"

namespace fd::front {

class KeyRemap final : public PlatformWrapper {
 public:
  KeyRemap(Platform& inner, const PlayerKeyTable& gameKeys, const PlayerKeyTable& chosen)
      : PlatformWrapper(inner), game_(gameKeys), chosen_(chosen) {}
  void TakeKeys(KeySink& sink, KeyAsk ask) override;

  // The game's key press for a key press at the keyboard.
  [[nodiscard]] KeyPress GameKey(KeyPress key) const;

 private:
  PlayerKeys game_;
  PlayerKeys chosen_;
};

}  // namespace fd::front
