#include "console/random.h"

#include <bit>
#include <cstdint>

namespace fd {

namespace {
constexpr std::uint32_t kMultiplier = 0xFD43FD;  // 16598013
constexpr std::uint32_t kIncrement = 0xC39EC3;   // 12820163
constexpr std::uint32_t kMask = 0xFFFFFF;        // 24 bits
constexpr float kScale = 1.0F / 16777216.0F;     // 2^-24
}  // namespace

float Random::NextUniform() {
  const std::uint64_t next = static_cast<std::uint64_t>(seed_) * kMultiplier + kIncrement;
  seed_ = static_cast<std::uint32_t>(next & kMask);
  // A 24-bit integer times 2^-24 is exact in single precision.
  return static_cast<float>(seed_) * kScale;
}

void Random::Reseed(double x) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const auto w = static_cast<std::uint32_t>(((bits >> 48) ^ (bits >> 32)) & 0xFFFF);
  seed_ = (w << 8) | (seed_ & 0xFF);
}

float Random::ReseededUniform(float secondsSinceMidnight) {
  Reseed(static_cast<double>(secondsSinceMidnight));
  return NextUniform();
}

int Random::RandomDraw(int n, float secondsSinceMidnight) {
  ReseededUniform(secondsSinceMidnight);
  // Mended: the draw was floor(u x n) + 1 on the single-precision u, and the product,
  // rounded to single precision, can land on the whole number just above it: for 229 of
  // the 2^24 seeds a draw with bound 640 came out one too high (9 with bound 25, 2 with
  // 10). In integers the draw is exactly floor(seed x n / 2^24) + 1, whatever floating-point
  // arithmetic the machine does, so a forest from a given clock is the same everywhere.
  return static_cast<int>((static_cast<std::int64_t>(seed_) * n) >> 24) + 1;
}

}  // namespace fd
