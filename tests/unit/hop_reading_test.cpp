#include "engine/hop_reading.h"

#include <gtest/gtest.h>

#include <array>

namespace mivo {
namespace {

constexpr double kRate = 44100;
constexpr std::array<int, 4> kSizes = {2048, 1024, 512, 256};

HopResult pitched(double hz, double rms = 0.1, double confidence = 0.99) { return {true, hz, confidence, rms}; }
HopResult unpitched(double rms = 0.1) { return {false, 0, 0.5, rms}; }

HopReading readOf(const std::array<HopResult, 4>& results, double periodsNeeded = 2) {
  LiveRules rules;
  rules.periodsNeeded = periodsNeeded;
  return readHop({results, kSizes, 512}, kRate, DetectionSettings{}, rules);
}

TEST(HopReading, TheShortestWindowHoldingEnoughPeriodsReads) {
  struct Case {
    const char* what;
    std::array<HopResult, 4> results;
    double periodsNeeded;
    int windowSize;  // 0: not voiced
    double hz;
  };
  const Case cases[] = {
      // 880 Hz: 50 samples a period, so 256 samples hold five.
      {"a high note from the shortest tail", {pitched(440), pitched(440), pitched(880), pitched(880)}, 2, 256, 880},
      // 200 Hz: 220.5 samples a period; 256 samples hold fewer than two, 512 more.
      {"too few periods in the shortest", {pitched(200), pitched(200), pitched(201), pitched(199)}, 2, 512, 201},
      {"more periods asked for", {pitched(200), pitched(202), pitched(201), pitched(400)}, 4, 1024, 202},
      {"a tail below confidence is passed over", {pitched(880), pitched(880), pitched(881), pitched(880, 0.1, 0.5)}, 2, 512, 881},
      // The settings ask 0.85 of the detector; a tail may fall 0.1 below it, the full window not.
      {"a tail within its allowance reads", {pitched(880), pitched(880), pitched(881), pitched(880, 0.1, 0.76)}, 2, 256, 880},
      {"a tail beyond its allowance is passed over", {pitched(880), pitched(881, 0.1, 0.74), pitched(882, 0.1, 0.74), pitched(883, 0.1, 0.74)}, 2, 2048, 880},
      {"the full window has no allowance", {pitched(50, 0.1, 0.8), unpitched(), unpitched(), unpitched()}, 2, 0, 0},
      {"a tail below the gate is passed over", {pitched(880), pitched(882), pitched(881, 0.001), pitched(880, 0.001)}, 2, 1024, 882},
      // The full window stands on the detector's terms, whatever the period.
      {"a low note from the full window", {pitched(50), unpitched(), unpitched(), unpitched()}, 2, 2048, 50},
      {"nothing voiced", {unpitched(), unpitched(), unpitched(), unpitched()}, 2, 0, 0},
  };
  for (const Case& c : cases) {
    const HopReading reading = readOf(c.results, c.periodsNeeded);
    SCOPED_TRACE(c.what);
    EXPECT_EQ(reading.voiced, c.windowSize > 0);
    EXPECT_EQ(reading.windowSize, c.windowSize);
    EXPECT_EQ(reading.frequencyHz, c.hz);
  }
}

TEST(HopReading, CarriesTheLevelOfItsLevelWindowAndTheRmsOfItsReading) {
  const HopReading reading = readOf({pitched(440, 0.5), pitched(440, 0.4), pitched(880, 0.3), pitched(880, 0.2)});
  EXPECT_EQ(reading.level, 0.3);  // the 512-sample window's
  EXPECT_EQ(reading.rms, 0.2);    // the 256-sample window's, which read the pitch
  EXPECT_EQ(readOf({unpitched(0.5), unpitched(0.4), unpitched(0.3), unpitched(0.2)}).rms, 0.5);
}

}  // namespace
}  // namespace mivo
