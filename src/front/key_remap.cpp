/*
 * During polls, wraps the caller's sink in a RemapSink that asks GameKey about each press.
 */
#include "front/key_remap.h"

#include <optional>

namespace fd::front {

namespace {

// Hands each key press on as the game's key for it.
class RemapSink final : public KeySink {
 public:
  RemapSink(KeySink& out, const KeyRemap& remap) : out_(out), remap_(remap) {}
  [[nodiscard]] bool Empty() const override { return out_.Empty(); }
  void Push(KeyPress key) override { out_.Push(remap_.GameKey(key)); }

 private:
  KeySink& out_;
  const KeyRemap& remap_;
};

}  // namespace

KeyPress KeyRemap::GameKey(KeyPress key) const {
  // The result is not looked up again, so swapped keys work: if A and B trade actions, A gives B
  // and B gives A.
  const std::optional<PlayerInput> input = chosen_.InputOf(key);
  return input ? game_.KeyFor(input->player, input->action) : key;
}

void KeyRemap::TakeKeys(KeySink& sink, KeyAsk ask) {
  if (ask != KeyAsk::kPoll) {
    inner().TakeKeys(sink, ask);
    return;
  }
  RemapSink remapped(sink, *this);
  inner().TakeKeys(remapped, ask);
}

}  // namespace fd::front
