#include "engine/window_tails.h"

#include <gtest/gtest.h>

#include <span>

#include "engine/pitch_detector.h"
#include "same_bits.h"
#include "signals.h"

namespace mivo {
namespace {

// Each tail gives the bits of the definition (the scalar kernel, at the dip threshold the tails
// are given) run on the window's last samples alone, on a tone, a tone starting mid-window,
// noise, and a tone in noise whose dip lies between the detector's threshold and a looser one.
TEST(WindowTails, EachTailIsTheDefinitionOnTheWindowsEnd) {
  const double rate = 44100;
  const int window = detectorSizing(rate).windowSize;
  std::vector<float> toneAfterSilence(static_cast<std::size_t>(window), 0.0f);
  const std::vector<float> late = testing::sine(880, rate, static_cast<std::size_t>(window / 3));
  std::copy(late.begin(), late.end(), toneAfterSilence.end() - static_cast<std::ptrdiff_t>(late.size()));
  std::vector<float> toneInNoise = testing::sine(523.25, rate, static_cast<std::size_t>(window));
  const std::vector<float> hiss = testing::noise(static_cast<std::size_t>(window), 0.3, 7);
  for (std::size_t i = 0; i < toneInNoise.size(); ++i) toneInNoise[i] += hiss[i];
  const std::vector<std::vector<float>> windows = {
      testing::sine(523.25, rate, static_cast<std::size_t>(window)), toneAfterSilence,
      testing::noise(static_cast<std::size_t>(window), 0.3), toneInNoise};

  int pitchedOnlyWhenLooser = 0;
  for (const double threshold : {DipSearch::kThreshold, 0.25}) {
    WindowTails tails;
    tails.prepare(window, 256, threshold);
    ASSERT_EQ(tails.sizes().size(), 3u);
    EXPECT_EQ(tails.sizes()[0], window / 2);
    EXPECT_EQ(tails.sizes()[2], window / 8);
    for (const std::vector<float>& samples : windows) {
      const std::span<const HopResult> results = tails.analyse(samples, rate);
      for (std::size_t i = 0; i < results.size(); ++i) {
        const int size = tails.sizes()[i];
        WindowAnalyser definition;
        definition.prepare(size, availableDifferenceKernels().back(), nullptr, threshold);
        const HopResult expected = definition.analyse(samples.data() + (samples.size() - static_cast<std::size_t>(size)), rate);
        EXPECT_TRUE(testing::sameBits(results[i], expected)) << "tail of " << size << " at " << threshold;
        pitchedOnlyWhenLooser += threshold > DipSearch::kThreshold && expected.hasPitch && expected.confidence < 0.85;
      }
    }
  }
  EXPECT_GT(pitchedOnlyWhenLooser, 0) << "no window tells the thresholds apart";
}

TEST(WindowTails, StopAtTheShortestSizeAndAtTheirNumber) {
  WindowTails tails;
  tails.prepare(512, 256);
  EXPECT_EQ(std::vector<int>(tails.sizes().begin(), tails.sizes().end()), std::vector<int>({256}));
  tails.prepare(8192, 16);
  EXPECT_EQ(std::vector<int>(tails.sizes().begin(), tails.sizes().end()), std::vector<int>({4096, 2048, 1024}));
}

}  // namespace
}  // namespace mivo
