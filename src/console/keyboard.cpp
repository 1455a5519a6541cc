#include "console/keyboard.h"

namespace fd {

void Keyboard::Push(KeyPress key) {
  // Faithful: a full queue drops the press, as the PC's keyboard buffer did, so
  // keys typed far ahead of the game are lost rather than played late.
  if (count_ == kCapacity) return;
  keys_[(head_ + count_) % kCapacity] = key;
  ++count_;
}

std::string Keyboard::KeyString(const KeyPress& key) {
  if (key.isBreak) return {};
  if (key.code != 0) return std::string(1, static_cast<char>(key.code));
  return std::string{'\0', static_cast<char>(key.scan)};
}

}  // namespace fd
