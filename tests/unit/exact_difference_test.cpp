// The integer path of the analysis against the scalar definition, bit for bit: windows of
// integer samples take it, windows just outside its conditions take the wide kernel, and the work
// shared between consecutive hops gives each hop its own window's bits.
#include "engine/exact_difference.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/pitch_detector.h"
#include "engine/window_analyser.h"
#include "reference_analysis.h"
#include "same_bits.h"
#include "signals.h"

namespace mivo {
namespace {

using testing::noise;
using testing::quantised;
using testing::referenceAnalyse;
using testing::sine;

// In Hz. detectorSizing turns each rate into the window size and lag limit that the tests below
// run with.
const double kSampleRates[] = {8000, 16000, 22050, 44100, 48000, 88200, 96000, 192000};

struct NamedSignal {
  std::string name;
  std::vector<float> samples;
};

// The result has the length of a, and b must be at least as long. The sum is formed in double,
// rounded to float once and not clipped, so it can leave the integer grid until the caller
// quantises it.
std::vector<float> sum(const std::vector<float>& a, const std::vector<float>& b, double scaleB = 1) {
  std::vector<float> out(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) out[i] = static_cast<float>(a[i] + scaleB * b[i]);
  return out;
}

// The mono mix of two 16-bit channels, as the converter's downmix forms it: on the grid 2^-16.
std::vector<float> stereoAverage(const std::vector<float>& left, const std::vector<float>& right) {
  std::vector<float> out(left.size());
  for (std::size_t i = 0; i < left.size(); ++i) {
    // With left at 3/32768 and right at 2/32768 the mean is 5/65536, an odd step that the 16-bit
    // grid does not hold.
    out[i] = static_cast<float>(static_cast<float>(left[i] / 2.0) + right[i] / 2.0);
  }
  return out;
}

// Integer windows as files give them: loud and quiet, tonal and noisy, clipped at -32768.
std::vector<NamedSignal> integerWindowsFor(double rate, std::size_t n) {
  std::vector<float> clipped = quantised(testing::square(220, rate, n, 1.0), 16);  // +32767, -32768
  // The finer grids go with smaller peaks. The two averaged channels peak at 0.45, so their mean
  // stays below 0.5, or 32768 steps of 2^-16. The 24-bit noise peaks at 2^-9, which is 16384 steps
  // of 2^-23. Both therefore span no more integers than a 16-bit sample does.
  return {
      {"16-bit full-scale noise", quantised(noise(n, 1.0), 16)},
      {"16-bit clipped square", clipped},
      {"16-bit tone", quantised(sine(440, rate, n), 16)},
      {"16-bit low tone", quantised(sine(42, rate, n, 0.9), 16)},
      {"16-bit chirp", quantised(testing::chirp(80, 1200, rate, n), 16)},
      {"16-bit noisy tone", quantised(sum(sine(330, rate, n), noise(n, 0.2, 7)), 16)},
      {"16-bit near-silent tone", quantised(sine(440, rate, n, 1e-4), 16)},
      {"8-bit tone", quantised(sine(220, rate, n), 8)},
      {"quiet stereo average of 16-bit", stereoAverage(quantised(noise(n, 0.45, 3), 16),
                                                       quantised(sine(330, rate, n, 0.45), 16))},
      {"quiet 24-bit noise", quantised(noise(n, 0x1p-9, 5), 24)},
  };
}

TEST(ExactDifference, IntegerWindowsGiveTheDefinitionsSumsAtEveryLag) {
  for (const double rate : kSampleRates) {
    const DetectorSizing sizing = detectorSizing(rate);
    const auto n = static_cast<std::size_t>(sizing.windowSize);
    for (const NamedSignal& signal : integerWindowsFor(rate, n)) {
      std::vector<double> widened(signal.samples.begin(), signal.samples.end());
      // Reads up to kMaxBlockLags past the window find zeros instead of running off the vector.
      widened.resize(n + kMaxBlockLags, 0.0);
      std::vector<double> expected(static_cast<std::size_t>(sizing.tauMax));
      // The output pointer is moved by one so that expected[tau] belongs to lag tau; expected[0]
      // stays 0 and is not compared.
      differenceScalar(widened.data(), sizing.tauMax, 1, sizing.tauMax - 1, expected.data() + 1);

      IntegerWindow window;
      window.prepare(sizing.windowSize);
      // A window that load refuses ends the test, as the kernels would have no integer samples to
      // work on. Once loaded, the same window serves every kernel.
      ASSERT_TRUE(window.load(signal.samples.data())) << signal.name;
      for (const LaggedProductKernel& kernel : availableLaggedProductKernels()) {
        SCOPED_TRACE(kernel.name + (" at " + std::to_string(rate) + " Hz, " + signal.name));
        // A fresh object for each kernel keeps sums from carrying over. The order is prepare for
        // the size and kernel, begin for the window, then the blocks with rising lags.
        ExactDifference exact;
        exact.prepare(sizing.windowSize, kernel);
        exact.begin(window);
        std::vector<double> block(static_cast<std::size_t>(kernel.blockLags));
        int mismatches = 0;
        for (int first = 1; first < sizing.tauMax; first += kernel.blockLags) {
          exact.computeBlock(first, block.data());
          // The last block can reach past tauMax, and the lags beyond it have no expected value.
          // With blocks of 8 and a tauMax of 20, blocks start at 1, 9 and 17, and the last one
          // compares only lags 17 to 19.
          for (int tau = first; tau < std::min(first + kernel.blockLags, sizing.tauMax); ++tau) {
            // Counting the mismatches gives one failure for a kernel and signal instead of one for
            // each lag.
            mismatches += std::bit_cast<std::uint64_t>(block[static_cast<std::size_t>(tau - first)]) !=
                          std::bit_cast<std::uint64_t>(expected[static_cast<std::size_t>(tau)]);
          }
        }
        EXPECT_EQ(mismatches, 0);
      }
    }
  }
}

TEST(ExactDifference, IntegerWindowsTakeTheIntegerPathWithTheDefinitionsBits) {
  for (const double rate : kSampleRates) {
    const DetectorSizing sizing = detectorSizing(rate);
    const auto n = static_cast<std::size_t>(sizing.windowSize);
    for (const NamedSignal& signal : integerWindowsFor(rate, n)) {
      const auto reference = referenceAnalyse(signal.samples, rate);
      for (const LaggedProductKernel& kernel : availableLaggedProductKernels()) {
        SCOPED_TRACE(kernel.name + (" at " + std::to_string(rate) + " Hz, " + signal.name));
        WindowAnalyser analyser;
        analyser.prepare(sizing.windowSize, fastestDifferenceKernel(), &kernel);
        EXPECT_TRUE(testing::sameBits(analyser.analyse(signal.samples.data(), rate), reference.hop));
        // Both paths are meant to give the same bits, so the comparison above would also pass if
        // the wide kernel had done the work.
        EXPECT_TRUE(analyser.tookIntegerPath());
        const auto computed = analyser.cmnd();
        // The length is that of the computed values, so the reference must hold at least as many.
        // Comparing memory also tells 0.0 from -0.0.
        EXPECT_EQ(std::memcmp(computed.data(), reference.cmnd.data(), computed.size_bytes()), 0);
      }
    }
  }
}

// Windows at the edge of the conditions: the ones just outside take the wide kernel, the ones
// just inside the integer path, and both give the definition's bits.
TEST(ExactDifference, WindowsAtTheEdgeOfTheConditionsTakeTheRightPath) {
  constexpr double kRate = 44100;
  constexpr std::size_t kN = 2048;
  const std::vector<float> loud = quantised(noise(kN, 0.9), 16);  // largest sample above 0.5
  // Each edited window differs from the accepted one in a single sample, so that sample alone
  // decides the path.
  const auto with = [&](std::size_t at, float value) {
    std::vector<float> w = loud;
    w[at] = value;
    return w;
  };
  // The limits follow from the 16-bit range. At 2^-15 a step, -1.0 is -32768 and fits, while +1.0
  // is +32768, one above the largest value. At 2^-16 a step, 0.5 + 0x1p-16f is 32769 steps, too
  // many even though it lies on that finer grid.
  const struct {
    const char* name;
    std::vector<float> samples;
    bool integer;
  } cases[] = {
      {"16-bit noise", loud, true},
      {"-32768 at -1.0", with(700, -1.0f), true},
      {"one sample off the 16-bit grid", with(1500, loud[1500] + 0x1p-16f), false},
      {"one sample off the grid in the newest place", with(kN - 1, loud[kN - 1] + 0x1p-16f), false},
      {"+32768 at +1.0", with(9, 1.0f), false},
      {"one magnitude past full scale", with(300, -1.0f - 0x1p-15f), false},
      {"an odd 2^-16 step while loud", with(1200, 0.5f + 0x1p-16f), false},
      {"infinity", with(40, std::numeric_limits<float>::infinity()), false},
      {"NaN", with(40, std::numeric_limits<float>::quiet_NaN()), false},
      {"float tone, as from a microphone", sine(440, kRate, kN), false},
      {"float noise", noise(kN), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowAnalyser analyser;
    analyser.prepare(static_cast<int>(kN));
    const HopResult hop = analyser.analyse(c.samples.data(), kRate);
    EXPECT_EQ(analyser.tookIntegerPath(), c.integer);
    EXPECT_TRUE(testing::sameBits(hop, referenceAnalyse(c.samples, kRate).hop));
  }
}

// Consecutive hops share half their products. A stream that turns from noise (every lag) to a
// tone (a few lags) and back, with one float sample in it, gives every hop its own window's bits.
TEST(ExactDifference, HopsThatShareWorkKeepEachWindowsBits) {
  for (const double rate : {22050.0, 44100.0, 96000.0}) {
    SCOPED_TRACE(rate);
    const DetectorSizing sizing = detectorSizing(rate);
    const auto n = static_cast<std::size_t>(sizing.windowSize);
    // The stream is 12 windows long: noise in the first three, the tone in the next three, then
    // noise again to the end.
    std::vector<float> stream = quantised(noise(12 * n, 0.7, 11), 16);
    const std::vector<float> tone = quantised(sine(440, rate, 3 * n), 16);
    std::copy(tone.begin(), tone.end(), stream.begin() + static_cast<std::ptrdiff_t>(3 * n));
    // Below 1.0 neighbouring floats are at most 2^-24 apart, so this small offset survives the
    // addition and takes the sample off the 16-bit grid.
    stream[8 * n + 5] += 0x1p-20f;

    PitchDetector detector;
    detector.prepare(rate);
    int hops = 0;
    int integerHops = 0;
    detector.pushSamples(stream, [&](const HopResult& hop, std::size_t i) {
      // The index i is that of the newest sample in the hop's window, so the window runs from i +
      // 1 - n to i inclusive; for the first hop, i is n - 1.
      const std::vector<float> window(stream.begin() + static_cast<std::ptrdiff_t>(i + 1 - n),
                                      stream.begin() + static_cast<std::ptrdiff_t>(i + 1));
      EXPECT_TRUE(testing::sameBits(hop, referenceAnalyse(window, rate).hop)) << "hop at " << i;
      ++hops;
      // Asked inside the callback, while the analyser still describes this hop.
      integerHops += detector.analyser().tookIntegerPath();
    });
    // Hops are a quarter window apart: 11 windows of stream after the first give 44 further hops.
    // The sample at 8n + 5 lies in the windows that start at 7.25n, 7.5n, 7.75n and 8n, hence the
    // four below.
    EXPECT_EQ(hops, 45);
    EXPECT_EQ(integerHops, hops - 4);  // the four windows that hold the float sample
  }
}

TEST(ExactDifference, CoversTheDetectorsWindowSizes) {
  for (const double rate : kSampleRates) EXPECT_TRUE(ExactDifference::covers(detectorSizing(rate).windowSize));
#if defined(__x86_64__)
  // Only x86-64 is required to have a kernel; elsewhere the result may be null.
  EXPECT_NE(fastestLaggedProductKernel(), nullptr);
#endif
}

}  // namespace
}  // namespace mivo
