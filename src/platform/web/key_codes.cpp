#include "platform/web/key_codes.h"

#include <array>

namespace fd {

namespace {

struct CodeUsage {
  std::string_view code;
  int usage;
};

// KeyboardEvent.code names of the PC keyboard's other keys, with their HID usage ids. On
// ISO keyboards the browser names the key beside Enter "Backslash" too, as the PC did.
constexpr auto kNamedKeys = std::to_array<CodeUsage>({
    {"Enter", 0x28},
    {"Escape", 0x29},
    {"Backspace", 0x2A},
    {"Tab", 0x2B},
    {"Space", 0x2C},
    {"Minus", 0x2D},
    {"Equal", 0x2E},
    {"BracketLeft", 0x2F},
    {"BracketRight", 0x30},
    {"Backslash", 0x31},
    {"Semicolon", 0x33},
    {"Quote", 0x34},
    {"Backquote", 0x35},
    {"Comma", 0x36},
    {"Period", 0x37},
    {"Slash", 0x38},
    {"CapsLock", 0x39},
    {"PrintScreen", 0x46},
    {"ScrollLock", 0x47},
    {"Pause", 0x48},
    {"Insert", 0x49},
    {"Home", 0x4A},
    {"PageUp", 0x4B},
    {"Delete", 0x4C},
    {"End", 0x4D},
    {"PageDown", 0x4E},
    {"ArrowRight", 0x4F},
    {"ArrowLeft", 0x50},
    {"ArrowDown", 0x51},
    {"ArrowUp", 0x52},
    {"NumLock", 0x53},
    {"NumpadDivide", 0x54},
    {"NumpadMultiply", 0x55},
    {"NumpadSubtract", 0x56},
    {"NumpadAdd", 0x57},
    {"NumpadEnter", 0x58},
    {"NumpadDecimal", 0x63},
    {"IntlBackslash", 0x64},
});

constexpr int kHidA = 0x04;
constexpr int kHidDigit1 = 0x1E;
constexpr int kHidDigit0 = 0x27;
constexpr int kHidF1 = 0x3A;
constexpr int kHidF12 = 0x45;
constexpr int kHidKeypad1 = 0x59;
constexpr int kHidKeypad0 = 0x62;
constexpr int kHidC = kHidA + 2;
constexpr int kHidCapsLock = 0x39;
constexpr int kHidNumLock = 0x53;
constexpr int kHidKeypadDecimal = 0x63;

// The digit d of "Digit<d>" or "Numpad<d>" as usage ids: 1..9 in a row, then 0.
int DigitUsage(char d, int one, int zero) {
  if (d < '0' || d > '9') return 0;
  return d == '0' ? zero : one + (d - '1');
}

}  // namespace

int HidUsageFromCode(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
    return kHidA + (code[3] - 'A');
  }
  if (code.size() == 6 && code.starts_with("Digit")) {
    return DigitUsage(code[5], kHidDigit1, kHidDigit0);
  }
  if (code.size() == 7 && code.starts_with("Numpad")) {
    return DigitUsage(code[6], kHidKeypad1, kHidKeypad0);
  }
  if ((code.size() == 2 || code.size() == 3) && code[0] == 'F') {
    int n = 0;
    for (char c : code.substr(1)) {
      if (c < '0' || c > '9') return 0;
      n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= 12 ? kHidF1 + n - 1 : 0;
  }
  for (const CodeUsage& key : kNamedKeys) {
    if (key.code == code) return key.usage;
  }
  return 0;
}

std::optional<KeyPress> TranslateBrowserKey(std::string_view code, PcModifiers mods) {
  const int usage = HidUsageFromCode(code);
  if (usage == 0) return std::nullopt;
  return TranslatePcKey(usage, mods);
}

bool PageTakesKey(std::string_view code, PcModifiers mods, bool meta) {
  const int usage = HidUsageFromCode(code);
  if (usage == 0 || meta) return false;
  if (usage >= kHidF1 && usage <= kHidF12) return false;
  if (mods.alt) return false;
  if (mods.ctrl && usage != kHidC && usage != kHidPause) return false;
  return TranslatePcKey(usage, mods).has_value();
}

PageKey ReadPageKey(std::string_view code, PcModifiers mods, bool meta, bool paused) {
  PageKey key;
  const int usage = HidUsageFromCode(code);
  if (usage == 0) return key;  // a shift key, or one the PC lacked
  if (paused) {
    // Faithful: the BIOS ended its hold at the next key other than a shift or lock key or
    // Pause itself, and that key went no further. The browser keeps what it would have had.
    if (usage == kHidPause) {
      key.taken = true;
      return key;
    }
    if (usage == kHidCapsLock || usage == kHidNumLock || usage == kHidScrollLock) return key;
    key.resume = true;
    key.taken = PageTakesKey(code, mods, meta);
    return key;
  }
  if (usage == kHidPause && !mods.ctrl) {
    key.pause = true;
    key.taken = true;
    return key;
  }
  key.press = TranslateBrowserKey(code, mods);
  key.taken = PageTakesKey(code, mods, meta);
  key.numLockOff = !mods.numLock && usage >= kHidKeypad1 && usage <= kHidKeypadDecimal;
  return key;
}

}  // namespace fd
