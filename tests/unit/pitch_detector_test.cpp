/*
 * Checks how the pitch detector cuts a stream into overlapping windows and what it reports for
 * them. A call to prepare sizes the detector before samples are pushed; from then on samples carry
 * over from block to block until prepare is called again. Results arrive through a callback, with
 * the index within the block of the sample that completed the window. hopsOf turns those indices
 * into stream positions, so that runs with different block sizes can be compared with one another
 * and with the reference analysis.
 */
#include "engine/pitch_detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "reference_analysis.h"
#include "same_bits.h"
#include "signals.h"

namespace mivo {
namespace {

struct Hop {
  HopResult result;
  // Where the window's last sample lies, counted from the first sample of the signal rather than
  // of the block.
  std::int64_t position;
};

// Pushes the signal in blocks of blockSize and returns every hop at its stream position.
std::vector<Hop> hopsOf(const std::vector<float>& signal, double rate, std::size_t blockSize) {
  // A new detector for each call, so no samples are left from an earlier run. blockSize must not
  // be 0, or the loop would never advance.
  PitchDetector detector;
  detector.prepare(rate);
  std::vector<Hop> hops;
  for (std::size_t start = 0; start < signal.size(); start += blockSize) {
    const std::size_t count = std::min(blockSize, signal.size() - start);
    detector.pushSamples(std::span(signal).subspan(start, count), [&](const HopResult& hop, std::size_t i) {
      // With blocks of 1000, the first window of 2048 ends at index 47 of the block that starts at
      // 2000: position 2047.
      hops.push_back({hop, static_cast<std::int64_t>(start + i)});
    });
  }
  return hops;
}

// With no lowest note given, the windows are those of the 60 Hz column in the next test.
TEST(PitchDetector, SizingFollowsTheSampleRate) {
  const struct {
    double rate;
    int window, hop, tauMax;
  } cases[] = {{8000, 512, 128, 256},     {16000, 1024, 256, 512},  {22050, 1024, 256, 512},
               {44100, 2048, 512, 1024},  {48000, 2048, 512, 1024}, {88200, 4096, 1024, 2048},
               {96000, 4096, 1024, 2048}, {192000, 8192, 2048, 4096}};
  for (const auto& c : cases) {
    const DetectorSizing s = detectorSizing(c.rate);
    EXPECT_EQ(s.windowSize, c.window) << c.rate;
    EXPECT_EQ(s.hopSize, c.hop) << c.rate;
    EXPECT_EQ(s.tauMax, c.tauMax) << c.rate;
  }
}

// The lowest note sizes the window: its period must fit twice. Columns: 20, 60, 100, 200, 400 and
// 2000 Hz, the ends of mivo-convert's range and the page's choices.
TEST(PitchDetector, SizingFollowsTheLowestNoteAtEveryRate) {
  const double lowest[] = {20, 60, 100, 200, 400, 2000};
  const struct {
    double rate;
    int windows[6];
  } cases[] = {{8000, {1024, 512, 256, 128, 64, 8}},        {16000, {2048, 1024, 512, 256, 128, 16}},
               {22050, {4096, 1024, 512, 256, 128, 32}},    {44100, {8192, 2048, 1024, 512, 256, 64}},
               {48000, {8192, 2048, 1024, 512, 256, 64}},   {88200, {16384, 4096, 2048, 1024, 512, 128}},
               {96000, {16384, 4096, 2048, 1024, 512, 128}}, {192000, {32768, 8192, 4096, 2048, 1024, 256}}};
  for (const auto& c : cases) {
    for (std::size_t k = 0; k < std::size(lowest); ++k) {
      SCOPED_TRACE(std::to_string(c.rate) + " Hz, lowest " + std::to_string(lowest[k]));
      // The window is the smallest power of two that holds two periods of the lowest note. At 44.1
      // kHz and 60 Hz two periods are 1470 samples, which gives 2048; at 8 kHz and 2000 Hz they
      // are exactly 8, and 8 is enough.
      const DetectorSizing s = detectorSizing(c.rate, lowest[k]);
      EXPECT_EQ(s.windowSize, c.windows[k]);
      EXPECT_EQ(s.hopSize, c.windows[k] / 4);
      EXPECT_EQ(s.tauMax, c.windows[k] / 2);
      PitchDetector detector;
      detector.prepare(c.rate, lowest[k]);
      EXPECT_EQ(detector.windowSize(), c.windows[k]);
      EXPECT_EQ(detector.hopSize(), c.windows[k] / 4);
    }
  }
}

// What the detector reports for the last of each tone's hops with the lowest note at 200 Hz, at
// 44.1 kHz (a window of 512, lags up to 254, about 174 Hz).
TEST(PitchDetector, LowestNoteOf200ReadsA250HzToneAndGivesNoPitchFor150Hz) {
  const auto lastHop = [](double frequency) {
    PitchDetector detector;
    detector.prepare(44100, 200);
    HopResult last{};
    int hops = 0;
    detector.pushSamples(testing::sine(frequency, 44100, 4096), [&](const HopResult& hop, std::size_t) {
      last = hop;
      ++hops;
    });
    // That is 29 hops. The count shows that the callback ran, since an untouched result could pass
    // for one without a pitch.
    EXPECT_EQ(hops, (4096 - 512) / 128 + 1);
    return last;
  };
  const HopResult at250 = lastHop(250);
  EXPECT_TRUE(at250.hasPitch);
  EXPECT_NEAR(at250.frequencyHz, 250, 0.05);
  const HopResult at150 = lastHop(150);  // its period, 294 samples, lies beyond the lags searched
  EXPECT_FALSE(at150.hasPitch);
  EXPECT_EQ(at150.frequencyHz, 0);
  EXPECT_LT(at150.confidence, 0.85);
}

TEST(PitchDetector, HopsComeWithTheNthSampleThenEveryHop) {
  const std::vector<float> signal = testing::sine(440, 44100, 2047);
  EXPECT_TRUE(hopsOf(signal, 44100, 4096).empty());

  PitchDetector detector;
  detector.prepare(44100);
  std::vector<std::size_t> indices;
  const auto block = testing::sine(440, 44100, 2048);
  const auto record = [&](const HopResult&, std::size_t i) { indices.push_back(i); };
  detector.pushSamples(block, record);
  EXPECT_EQ(indices, (std::vector<std::size_t>{2047}));
  indices.clear();
  // The window is already full, so each 512 further samples complete a hop and one block gives
  // four.
  detector.pushSamples(block, record);
  EXPECT_EQ(indices, (std::vector<std::size_t>{511, 1023, 1535, 2047}));

  // At 96 kHz the window is 4096 and the hop 1024: the first block of 2048 only half fills it, the
  // second completes it, and the third brings two hops.
  detector.prepare(96000);
  indices.clear();
  detector.pushSamples(block, record);
  EXPECT_TRUE(indices.empty());
  detector.pushSamples(block, record);
  EXPECT_EQ(indices, (std::vector<std::size_t>{2047}));
  indices.clear();
  detector.pushSamples(block, record);
  EXPECT_EQ(indices, (std::vector<std::size_t>{1023, 2047}));

  detector.pushSamples({}, record);  // an empty block does nothing
  EXPECT_EQ(indices.size(), 2u);
}

TEST(PitchDetector, BlockDivisionLeavesNoTrace) {
  auto signal = testing::chirp(60, 900, 44100, 70000);
  const auto hiss = testing::noise(signal.size(), 0.05);
  for (std::size_t i = 0; i < signal.size(); ++i) signal[i] += hiss[i];
  const std::vector<Hop> whole = hopsOf(signal, 44100, signal.size());
  ASSERT_EQ(whole.size(), (70000 - 2048) / 512 + 1);
  // Single samples, exactly one window, more than a window at once, and a size that shares no
  // factor with the hop, so that hops fall at changing places in the blocks.
  for (const std::size_t blockSize : {std::size_t{1}, std::size_t{2048}, std::size_t{65536}, std::size_t{777}}) {
    const std::vector<Hop> cut = hopsOf(signal, 44100, blockSize);
    ASSERT_EQ(cut.size(), whole.size()) << blockSize;
    for (std::size_t k = 0; k < whole.size(); ++k) {
      EXPECT_EQ(cut[k].position, whole[k].position);
      EXPECT_TRUE(testing::sameBits(cut[k].result, whole[k].result)) << blockSize << " hop " << k;
    }
  }
}

TEST(PitchDetector, EachHopAnalysesTheWindowEndingWithItsSample) {
  const auto signal = testing::chirp(100, 700, 48000, 12000);
  for (const Hop& hop : hopsOf(signal, 48000, 1000)) {
    // The window is 2048 samples at this rate, so it starts 2047 before the hop's sample; the
    // first hop, at position 2047, starts at 0. Equality is exact because the reference does the
    // same arithmetic.
    const std::vector<float> window(signal.begin() + (hop.position - 2047), signal.begin() + hop.position + 1);
    const HopResult expected = testing::referenceAnalyse(window, 48000).hop;
    EXPECT_EQ(hop.result.frequencyHz, expected.frequencyHz) << hop.position;
    EXPECT_EQ(hop.result.rms, expected.rms) << hop.position;
  }
}

TEST(PitchDetector, WorkedExamples) {
  const struct {
    double frequency, rate, expectedHz, hzTolerance;
    int lag;
    double confidence, confidenceTolerance;
  } cases[] = {
      {440, 44100, 440.02, 0.005, 100, 0.9999, 0.00005},
      {440, 96000, 440.004, 0.0005, 218, 0.9999, 0.0005},
      {110, 48000, 110.0001, 0.00005, 436, 0.9999, 0.0005},
      {42, 44100, 41.94, 0.005, 1051, 0.987, 0.0005},  // cut back at the top of the range
  };
  for (const auto& c : cases) {
    const auto signal = testing::sine(c.frequency, c.rate, static_cast<std::size_t>(detectorSizing(c.rate).windowSize));
    const std::vector<Hop> hops = hopsOf(signal, c.rate, signal.size());
    ASSERT_EQ(hops.size(), 1u);
    const HopResult& hop = hops[0].result;
    EXPECT_TRUE(hop.hasPitch) << c.frequency;
    EXPECT_NEAR(hop.frequencyHz, c.expectedHz, c.hzTolerance) << c.frequency;
    // The lag is recovered from the frequency: 44100 / 440.02 is 100.2, so 100. At 42 Hz the true
    // period of 1050 lies beyond the lags searched; the parabola is laid through lags 1021 to 1023
    // and its lowest point, extrapolated, falls near 1051.5.
    EXPECT_EQ(std::lround(c.rate / hop.frequencyHz), c.lag) << c.frequency;
    EXPECT_NEAR(hop.confidence, c.confidence, c.confidenceTolerance) << c.frequency;
    EXPECT_GT(hop.confidence, 0.85);
  }
  const auto a440 = hopsOf(testing::sine(440, 44100, 2048), 44100, 2048);
  // Slightly more than 0.5 / sqrt(2) = 0.3536, because the window holds about 20.4 cycles and not
  // a whole number.
  EXPECT_NEAR(a440[0].result.rms, 0.3540, 0.00005);
}

TEST(PitchDetector, NoPitchBelowTheRangeOrInConstantWindows) {
  const struct {
    const char* name;
    std::vector<float> signal;
    // A negative value means the level is not checked. The others compare exactly: 0.375 squared
    // and its sum over 2048 samples have no rounding error.
    double rms;
  } cases[] = {{"30 Hz", testing::sine(30, 44100, 2048), -1},
               {"zeros", std::vector<float>(2048, 0.0f), 0},
               {"constant", std::vector<float>(2048, -0.375f), 0.375}};
  for (const auto& c : cases) {
    const auto hops = hopsOf(c.signal, 44100, 2048);
    ASSERT_EQ(hops.size(), 1u);
    EXPECT_FALSE(hops[0].result.hasPitch) << c.name;
    EXPECT_EQ(hops[0].result.frequencyHz, 0) << c.name;
    // Confidence is one minus the lowest normalised difference, held at 0 or above. A constant
    // window has no difference at any lag, which counts as 1; at 30 Hz the period of 1470 samples
    // is too long for a dip to form.
    EXPECT_EQ(hops[0].result.confidence, 0) << c.name;
    if (c.rms >= 0) {
      EXPECT_EQ(hops[0].result.rms, c.rms) << c.name;
    }
  }
}

TEST(PitchDetector, ConfidenceSeparatesPitchedFromUnpitched) {
  auto signal = testing::chirp(40, 2000, 44100, 44100);
  const auto hiss = testing::noise(signal.size(), 0.3, 3);
  // Stretches of 8000 samples take turns, noise first, so some windows hold a mixture of both.
  for (std::size_t i = 0; i < signal.size(); ++i) signal[i] = (i / 8000) % 2 ? signal[i] : hiss[i];
  int pitched = 0, unpitched = 0;
  for (const Hop& hop : hopsOf(signal, 44100, 2048)) {
    if (hop.result.hasPitch) {
      ++pitched;
      // The dip is a float compared with 0.15 in double. The nearest floats on either side are
      // about 0.1499999911 and 0.1500000060, and one minus each gives the bounds here and in the
      // other branch.
      EXPECT_GE(hop.result.confidence, 0.8500000089);
      EXPECT_LE(hop.result.confidence, 1.0);
      EXPECT_GT(hop.result.frequencyHz, 0);
    } else {
      ++unpitched;
      EXPECT_LE(hop.result.confidence, 0.8499999940);
      EXPECT_GE(hop.result.confidence, 0.0);
    }
  }
  EXPECT_GT(pitched, 10);
  EXPECT_GT(unpitched, 10);
}

TEST(PitchDetector, PrepareAgainDiscardsBufferedSamples) {
  PitchDetector detector;
  detector.prepare(44100);
  const auto signal = testing::sine(440, 44100, 2000);
  detector.pushSamples(signal, [](const HopResult&, std::size_t) {});
  detector.prepare(96000);
  EXPECT_EQ(detector.windowSize(), 4096);
  EXPECT_EQ(detector.hopSize(), 1024);
  std::vector<std::size_t> indices;
  const auto longer = testing::sine(440, 96000, 4096);
  // Had the 2000 old samples been kept, a window of 4096 would fill after 2096 new ones. Only the
  // 4096th new sample may complete it, at index 0 of the last block.
  detector.pushSamples(std::span(longer).first(4095), [&](const HopResult&, std::size_t i) { indices.push_back(i); });
  EXPECT_TRUE(indices.empty());
  detector.pushSamples(std::span(longer).subspan(4095), [&](const HopResult&, std::size_t i) { indices.push_back(i); });
  EXPECT_EQ(indices, (std::vector<std::size_t>{0}));
}

}  // namespace
}  // namespace mivo
