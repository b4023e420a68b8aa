// The wide kernels and the early-stopping analysis against the scalar definition, bit for bit.
#include "engine/difference_function.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "engine/pitch_detector.h"
#include "engine/window_analyser.h"
#include "reference_analysis.h"
#include "same_bits.h"
#include "signals.h"

namespace mivo {
namespace {

using testing::referenceAnalyse;

const double kSampleRates[] = {8000, 16000, 22050, 44100, 48000, 88200, 96000, 192000};

struct NamedSignal {
  std::string name;
  std::vector<float> samples;
};

// Windows of N samples that exercise every path: dips found early and late, at the top of the
// lag range and never; quiet and full-scale levels; constant windows.
std::vector<NamedSignal> windowsFor(double rate, std::size_t n) {
  std::vector<NamedSignal> windows = {
      {"sine 440", testing::sine(440, rate, n)},
      {"sine 97", testing::sine(97, rate, n, 0.9)},
      {"sine 42", testing::sine(42, rate, n)},
      {"sine 30", testing::sine(30, rate, n)},
      {"sine 3000", testing::sine(3000, rate, n)},
      {"chirp", testing::chirp(80, 1200, rate, n)},
      {"noise", testing::noise(n)},
      {"full-scale square", testing::square(220, rate, n, 1.0)},
      {"quiet sine", testing::sine(440, rate, n, 1e-6)},
      {"subnormal sine", testing::sine(440, rate, n, 1e-40)},
      {"silence", std::vector<float>(n, 0.0f)},
      {"constant", std::vector<float>(n, -0.25f)},
      {"one click", std::vector<float>(n, 0.0f)},
  };
  windows.back().samples[n / 3] = 1.0f;
  // Noise under a tone: the dip is found but the walk runs on.
  std::vector<float> noisyTone = testing::sine(330, rate, n);
  const std::vector<float> hiss = testing::noise(n, 0.2, 7);
  for (std::size_t i = 0; i < n; ++i) noisyTone[i] += hiss[i];
  windows.push_back({"noisy tone", noisyTone});
  return windows;
}

// Allocated at exactly its length, so that the first double past the padding lies outside the
// allocation, where the unit tests' run under AddressSanitizer (scripts/test.sh) catches a read.
std::vector<double> widened(const std::vector<float>& w) {
  std::vector<double> out(w.size() + kMaxBlockLags, 0.0);
  std::copy(w.begin(), w.end(), out.begin());
  return out;
}

// How many lags from firstLag to tauMax - 1 the kernel, block by block, gives other bits than
// expected[tau].
int kernelMismatches(const DifferenceKernel& kernel, const std::vector<double>& window, int tauMax, int firstLag,
                     const std::vector<double>& expected) {
  std::vector<double> block(static_cast<std::size_t>(kernel.blockLags));
  int mismatches = 0;
  for (int first = firstLag; first < tauMax; first += kernel.blockLags) {
    kernel.computeBlock(window.data(), tauMax, first, block.data());
    for (int tau = first; tau < std::min(first + kernel.blockLags, tauMax); ++tau) {
      mismatches += std::bit_cast<std::uint64_t>(block[static_cast<std::size_t>(tau - first)]) !=
                    std::bit_cast<std::uint64_t>(expected[static_cast<std::size_t>(tau)]);
    }
  }
  return mismatches;
}

TEST(DifferenceKernels, EveryKernelMatchesTheScalarSumsAtEveryLag) {
  for (const double rate : kSampleRates) {
    const DetectorSizing sizing = detectorSizing(rate);
    const auto n = static_cast<std::size_t>(sizing.windowSize);
    for (const NamedSignal& signal : windowsFor(rate, n)) {
      const std::vector<double> window = widened(signal.samples);
      std::vector<double> expected(static_cast<std::size_t>(sizing.tauMax));
      differenceScalar(window.data(), sizing.tauMax, 1, sizing.tauMax - 1, expected.data() + 1);
      for (const DifferenceKernel& kernel : availableDifferenceKernels()) {
        SCOPED_TRACE(kernel.name + (" at " + std::to_string(rate) + " Hz, " + signal.name));
        EXPECT_EQ(kernelMismatches(kernel, window, sizing.tauMax, 1, expected), 0);
      }
    }
  }
}

// The detector's lag ranges are all multiples of four; a kernel that takes its steps j four at a
// time must still sum the last few of any other range, in order, and read no further than the
// padding allows: the window is exactly 2 * tauMax samples long, then the zeros, and the run under
// AddressSanitizer fails on a read past them.
TEST(DifferenceKernels, EveryKernelMatchesTheScalarSumsForAnyLagRange) {
  for (const int tauMax : {1, 2, 3, 5, 6, 7, 9, 33, 130, 1021, 1022, 1023}) {
    const auto n = static_cast<std::size_t>(2 * tauMax);
    const std::vector<double> window = widened(testing::noise(n, 0.8, static_cast<std::uint64_t>(tauMax)));
    std::vector<double> expected(static_cast<std::size_t>(tauMax));
    differenceScalar(window.data(), tauMax, 0, tauMax, expected.data());
    for (const DifferenceKernel& kernel : availableDifferenceKernels()) {
      SCOPED_TRACE(kernel.name + (" with tauMax " + std::to_string(tauMax)));
      EXPECT_EQ(kernelMismatches(kernel, window, tauMax, 0, expected), 0);
    }
  }
}

TEST(DifferenceKernels, AnalysisMatchesTheFullDefinitionBitForBit) {
  for (const double rate : kSampleRates) {
    const DetectorSizing sizing = detectorSizing(rate);
    const auto n = static_cast<std::size_t>(sizing.windowSize);
    for (const NamedSignal& signal : windowsFor(rate, n)) {
      const auto reference = referenceAnalyse(signal.samples, rate);
      for (const DifferenceKernel& kernel : availableDifferenceKernels()) {
        SCOPED_TRACE(kernel.name + (" at " + std::to_string(rate) + " Hz, " + signal.name));
        WindowAnalyser analyser;
        analyser.prepare(sizing.windowSize, kernel);
        EXPECT_TRUE(testing::sameBits(analyser.analyse(signal.samples.data(), rate), reference.hop));
        // Every lag it did compute is identical; the ones it skipped cannot change the result.
        const auto computed = analyser.cmnd();
        EXPECT_EQ(std::memcmp(computed.data(), reference.cmnd.data(), computed.size_bytes()), 0);
      }
    }
  }
}

TEST(DifferenceKernels, TonesStopEarlyAndNoiseComputesEveryLag) {
  WindowAnalyser analyser;
  analyser.prepare(2048);
  analyser.analyse(testing::sine(440, 44100, 2048).data(), 44100);
  EXPECT_LT(analyser.computedLags(), 200);  // the dip is at lag 100
  analyser.analyse(testing::noise(2048).data(), 44100);
  EXPECT_EQ(analyser.computedLags(), 1024);
}

TEST(DifferenceKernels, TheFastestKernelIsWideWhereTheProcessorAllows) {
  const auto kernels = availableDifferenceKernels();
  EXPECT_STREQ(kernels.back().name, "scalar");
#if defined(__x86_64__)
  EXPECT_GE(fastestDifferenceKernel().blockLags, 16);
#endif
}

}  // namespace
}  // namespace mivo
