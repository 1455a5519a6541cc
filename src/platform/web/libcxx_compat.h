// Fills in the C++20 library pieces that emscripten's older libc++ (version 13) lacks, so the
// shared code builds unchanged for the browser. Included ahead of every source file of the
// browser build only.
#pragma once

#ifdef __cplusplus
#include <cstddef>
#include <type_traits>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
namespace std {
// The bits of `from` read as a To, as <bit> gives it from libc++ 14 on.
template <class To, class From>
[[nodiscard]] constexpr To bit_cast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
                is_trivially_copyable_v<From>);
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
#endif
