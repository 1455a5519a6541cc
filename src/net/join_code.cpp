/*
 * Turns a 40-bit number into eight typed characters and back, five bits a character, highest bits
 * first. Formatting and parsing share one alphabet, where a character's position is its value.
 */
#include "net/join_code.h"

#include <random>

namespace fd::net {

namespace {

constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr int kCharacters = kJoinCodeBits / 5;

std::optional<int> DigitOf(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c == 'O') c = '0';
  if (c == 'I' || c == 'L') c = '1';
  const std::size_t at = kAlphabet.find(c);
  if (at == std::string_view::npos) return std::nullopt;
  return static_cast<int>(at);
}

}  // namespace

std::uint64_t RandomJoinCode() {
  std::random_device device;
  const std::uint64_t high = device();
  const std::uint64_t low = device();
  // The mask drops the top 24 bits, so only the low 8 of the first draw survive beside the second.
  return ((high << 32U) | low) & kJoinCodeMask;
}

std::string FormatJoinCode(std::uint64_t code) {
  std::string out;
  for (int i = kCharacters - 1; i >= 0; --i) {
    out += kAlphabet[(code >> (5U * static_cast<unsigned>(i))) & 31U];
    // With eight characters this fires after i = 4, the fourth one written.
    if (i == kCharacters / 2) out += '-';
  }
  return out;
}

std::optional<std::uint64_t> ParseJoinCode(std::string_view text) {
  std::uint64_t code = 0;
  int digits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // One dash between the two groups, nowhere else.
    if (text[i] == '-' && digits == kCharacters / 2 && i == static_cast<std::size_t>(digits)) {
      continue;
    }
    const std::optional<int> digit = DigitOf(text[i]);
    // A misplaced or second dash reaches DigitOf and is refused there; a ninth digit is refused
    // before it pushes the code past 40 bits.
    if (!digit || digits == kCharacters) return std::nullopt;
    code = (code << 5U) | static_cast<std::uint64_t>(*digit);
    ++digits;
  }
  if (digits != kCharacters) return std::nullopt;
  return code;
}

}  // namespace fd::net
