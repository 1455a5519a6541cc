// The keyboard queue: up to 15 key presses waiting, as in the PC's keyboard buffer; further
// presses are dropped. The platform fills it; PollKey takes the oldest key as the string
// the game compares.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace fd {

class Keyboard final : public KeySink {
 public:
  static constexpr std::size_t kCapacity = 15;  // key presses

  [[nodiscard]] bool Empty() const override { return count_ == 0; }
  void Push(KeyPress key) override;
  // Inline, as the game polls ten thousand times a frame and nearly always finds nothing.
  [[nodiscard]] std::optional<KeyPress> Pop() {
    if (count_ == 0) return std::nullopt;
    const KeyPress key = keys_[head_];
    head_ = (head_ + 1) % kCapacity;
    --count_;
    return key;
  }
  void Clear() { head_ = count_ = 0; }
  [[nodiscard]] std::size_t size() const { return count_; }

  // The string a key press reads as: one character, or code 0 then the scan code, or
  // empty for a break.
  [[nodiscard]] static std::string KeyString(const KeyPress& key);

 private:
  std::array<KeyPress, kCapacity> keys_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

}  // namespace fd
