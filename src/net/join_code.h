// The join code a host hands out: 40 random bits written as eight characters of a base-32
// alphabet without the letters people mix up (I, L, O, U), in two groups of four, like
// 7K3F-Q9XM. Reading a code forgives case, a missing dash, and O, I or L typed for 0 or 1.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fd::net {

inline constexpr int kJoinCodeBits = 40;
inline constexpr std::uint64_t kJoinCodeMask = (std::uint64_t{1} << kJoinCodeBits) - 1;

// A fresh code from the system's random device.
[[nodiscard]] std::uint64_t RandomJoinCode();

// The code's 40 bits (higher bits are ignored) as "XXXX-XXXX".
[[nodiscard]] std::string FormatJoinCode(std::uint64_t code);

// The code's 40 bits, or nothing when the text is not eight code characters.
[[nodiscard]] std::optional<std::uint64_t> ParseJoinCode(std::string_view text);

}  // namespace fd::net
