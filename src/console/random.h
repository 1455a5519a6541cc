// The game's random numbers: a 24-bit linear congruential generator that is reseeded from
// the time of day before every draw. The seed's upper 16 bits come from the clock reading,
// the lower 8 bits carry over, so draws within one clock tick still differ.
#pragma once

#include <cstdint>

namespace fd {

class Random {
 public:
  static constexpr std::uint32_t kStartSeed = 0x050000;

  // Steps the generator and returns seed / 2^24, in [0, 1).
  float NextUniform();
  // Replaces the seed's upper 16 bits with the XOR of the two top 16-bit words of the
  // IEEE-754 encoding of x.
  void Reseed(double x);
  // Reseed(clock reading), then NextUniform.
  float ReseededUniform(float secondsSinceMidnight);
  // ReseededUniform, then an integer from 1 to n: floor(seed x n / 2^24) + 1, exactly.
  int RandomDraw(int n, float secondsSinceMidnight);

  [[nodiscard]] std::uint32_t seed() const { return seed_; }
  void setSeed(std::uint32_t seed) { seed_ = seed & 0xFFFFFF; }

 private:
  std::uint32_t seed_ = kStartSeed;
};

}  // namespace fd
