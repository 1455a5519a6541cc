/*
 * Renders short tones into memory, with no audio device, and checks the samples one by one. Each
 * test starts a tone on a fresh synth at 48 kHz, pulls samples through Render, and compares them
 * with the steady level and the ramp length. The synth carries its position from one Render to the
 * next, so the order of Start, SetVolume, Stop and Render is itself what several tests examine.
 */
#include "platform/sdl/tone_synth.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace fd::test {
namespace {

constexpr int kRate = 48000;
constexpr int kFull = static_cast<int>(ToneSynth::kLevel * 32767.0);  // the steady level
constexpr int kRamp = 144;                                            // 3 ms at 48 kHz

std::vector<std::int16_t> Render(ToneSynth& synth, std::size_t n) {
  // Filled with a value no test expects, so a sample the synth leaves unwritten shows up, even
  // where silence is due.
  std::vector<std::int16_t> out(n, 12345);
  synth.Render(out);
  return out;
}

TEST(ToneSynth, ShotToneIsA50HzSquareWaveOfItsLength) {
  ToneSynth synth(kRate);
  const std::int64_t samples = 2637;  // 54,945 microseconds
  synth.Start(50, samples);
  const std::vector<std::int16_t> out = Render(synth, 4000);
  int sounding = 0;
  int crossings = 0;
  int peak = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] != 0) ++sounding;
    // Zero samples are left out, so only a swing between the two levels counts, not an edge of
    // silence.
    if (i > 0 && (out[i] > 0) != (out[i - 1] > 0) && out[i] != 0 && out[i - 1] != 0) ++crossings;
    peak = std::max(peak, std::abs(static_cast<int>(out[i])));
  }
  EXPECT_EQ(sounding, samples);
  EXPECT_EQ(peak, kFull);
  // Half periods of 480 samples: edges at 480, 960, ... 2400.
  EXPECT_EQ(crossings, 5);
  // These ranges keep clear of the 144-sample ramp and of the edges at 480 and 960.
  for (std::size_t i = 150; i < 470; ++i) ASSERT_EQ(out[i], kFull) << i;
  for (std::size_t i = 490; i < 950; ++i) ASSERT_EQ(out[i], -kFull) << i;
  for (std::size_t i = static_cast<std::size_t>(samples); i < out.size(); ++i)
    ASSERT_EQ(out[i], 0) << i;
  EXPECT_TRUE(synth.Silent());
}

TEST(ToneSynth, TheVolumeScalesTheToneStartedNextAndNotTheOneSounding) {
  const struct {
    double volume;
    int peak;
  } kCases[] = {{1.0, kFull}, {0.5, kFull / 2}, {0.1, kFull / 10}, {0.0, 0}, {7.0, kFull}};
  for (const auto& c : kCases) {
    ToneSynth synth(kRate);
    synth.SetVolume(c.volume);
    synth.Start(50, 2000);
    const std::vector<std::int16_t> out = Render(synth, 400);
    // Sample 300 lies past the ramp and before the first edge at 480, so it holds the steady
    // positive level. A volume of 7.0 is expected to sound like 1.0.
    EXPECT_NEAR(out[300], c.peak, 1) << c.volume;
  }
  ToneSynth synth(kRate);
  synth.Start(50, 2000);
  synth.SetVolume(0.5);
  EXPECT_EQ(Render(synth, 400)[300], kFull);
}

TEST(ToneSynth, RampsInAndOutWithoutAJump) {
  ToneSynth synth(kRate);
  synth.Start(50, 2000);
  const std::vector<std::int16_t> out = Render(synth, 2100);
  EXPECT_LT(std::abs(static_cast<int>(out[0])), kFull / 100 + 1);
  // Within each ramp the level moves by at most one ramp step a sample, and the ramps
  // reach the full level in kRamp samples.
  const int step = kFull / kRamp + 2;
  for (std::size_t i = 1; i < kRamp; ++i) {
    ASSERT_LE(std::abs(out[i] - out[i - 1]), step) << i;
  }
  EXPECT_EQ(out[kRamp], kFull);
  for (std::size_t i = 2000 - kRamp + 1; i < 2000; ++i) {
    // Magnitudes are compared because the edge at 1920 falls inside this ramp, which covers the
    // last 144 of 2000 samples.
    ASSERT_LE(std::abs(std::abs(out[i]) - std::abs(out[i - 1])), step) << i;
  }
}

TEST(ToneSynth, ANewToneCarriesThePhaseOn) {
  ToneSynth once(kRate);
  once.Start(50, 10000);
  const std::vector<std::int16_t> whole = Render(once, 3000);

  ToneSynth twice(kRate);
  twice.Start(50, 10000);
  std::vector<std::int16_t> parts = Render(twice, 700);  // mid-way through a half period
  // 700 samples are spent, so both synths end at the same sample; equality also shows that the
  // restart adds no second ramp.
  twice.Start(50, 10000 - 700);
  const std::vector<std::int16_t> rest = Render(twice, 2300);
  parts.insert(parts.end(), rest.begin(), rest.end());
  EXPECT_EQ(parts, whole);
}

TEST(ToneSynth, StopRampsDownAtOnce) {
  ToneSynth synth(kRate);
  synth.Start(440, 48000);
  (void)Render(synth, 1000);
  synth.Stop();
  const std::vector<std::int16_t> out = Render(synth, 500);
  // The fade starts from the sounding level instead of cutting to zero.
  EXPECT_NE(out[0], 0);
  for (std::size_t i = kRamp; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
  EXPECT_TRUE(synth.Silent());
}

}  // namespace
}  // namespace fd::test
