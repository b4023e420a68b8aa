#include "engine/window_tails.h"

#include <gtest/gtest.h>

#include <span>

#include "engine/pitch_detector.h"
#include "same_bits.h"
#include "signals.h"

namespace mivo {
namespace {

// Each tail gives the bits of the definition (the scalar kernel) run on the window's last
// samples alone, on a tone, a tone starting mid-window, and noise.
TEST(WindowTails, EachTailIsTheDefinitionOnTheWindowsEnd) {
  const double rate = 44100;
  const int window = detectorSizing(rate).windowSize;
  std::vector<float> toneAfterSilence(static_cast<std::size_t>(window), 0.0f);
  const std::vector<float> late = testing::sine(880, rate, static_cast<std::size_t>(window / 3));
  std::copy(late.begin(), late.end(), toneAfterSilence.end() - static_cast<std::ptrdiff_t>(late.size()));
  const std::vector<std::vector<float>> windows = {
      testing::sine(523.25, rate, static_cast<std::size_t>(window)), toneAfterSilence,
      testing::noise(static_cast<std::size_t>(window), 0.3)};

  WindowTails tails;
  tails.prepare(window, 256);
  ASSERT_EQ(tails.sizes().size(), 3u);
  EXPECT_EQ(tails.sizes()[0], window / 2);
  EXPECT_EQ(tails.sizes()[2], window / 8);
  for (const std::vector<float>& samples : windows) {
    const std::span<const HopResult> results = tails.analyse(samples, rate);
    for (std::size_t i = 0; i < results.size(); ++i) {
      const int size = tails.sizes()[i];
      WindowAnalyser definition;
      definition.prepare(size, availableDifferenceKernels().back(), nullptr);
      const HopResult expected = definition.analyse(samples.data() + (samples.size() - static_cast<std::size_t>(size)), rate);
      EXPECT_TRUE(testing::sameBits(results[i], expected)) << "tail of " << size;
    }
  }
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
