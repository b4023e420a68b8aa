/*
 * Checks how settingsFromControls turns user-facing controls into the detector's settings. One
 * sensitivity value drives three settings, the gate goes from decibels to a linear level, and the
 * remaining controls are copied unchanged. Each test sets just the controls it is about or passes
 * a whole record, so the other members keep their defaults.
 */
#include "engine/detection_settings.h"

#include <gtest/gtest.h>

namespace mivo {
namespace {

TEST(SettingsFromControls, SensitivityDerivesConfidenceToleranceAndAttack) {
  // Confidence and tolerance change linearly, but the attack steps from 4 hops to 2 at exactly
  // 0.5, which the rows for 0.49 and 0.5 pin from both sides. At 0.25 the confidence is 0.95 -
  // 0.05 = 0.90 and the tolerance 20 + 7.5 = 27.5.
  const struct {
    double sensitivity, minConfidence, toleranceCents;
    int attackHops;
  } cases[] = {{0, 0.95, 20, 4},        {0.25, 0.90, 27.5, 4}, {0.49, 0.852, 34.7, 4},
               {0.5, 0.85, 35, 2},      {0.75, 0.80, 42.5, 2}, {1, 0.75, 50, 2}};
  for (const auto& c : cases) {
    DetectionControls controls;
    controls.sensitivity = c.sensitivity;
    const DetectionSettings s = settingsFromControls(controls);
    EXPECT_NEAR(s.minConfidence, c.minConfidence, 1e-12) << c.sensitivity;
    EXPECT_NEAR(s.pitchToleranceCents, c.toleranceCents, 1e-12) << c.sensitivity;
    EXPECT_EQ(s.attackHops, c.attackHops) << c.sensitivity;
    EXPECT_EQ(s.releaseHops, 4);
    // The fields hold the formulas' double results, not rounded display values.
    EXPECT_EQ(s.minConfidence, 0.95 - c.sensitivity * 0.20);
    EXPECT_EQ(s.pitchToleranceCents, 20 + c.sensitivity * 30);
  }
}

TEST(SettingsFromControls, GateDecibelsToLinear) {
  const struct {
    // The gate is 10^(dB / 20), an amplitude ratio: -40 dB gives 10^-2 = 0.01.
    double db, gate;
  } cases[] = {{-60, 0.001}, {-40, 0.01}, {-20, 0.1}, {-10, 0.31622776601683794}};
  for (const auto& c : cases) {
    DetectionControls controls;
    controls.gateDb = c.db;
    EXPECT_DOUBLE_EQ(settingsFromControls(controls).noiseGate, c.gate) << c.db;
  }
}

TEST(SettingsFromControls, DefaultsGiveTheDefaultRecord) {
  const DetectionSettings s = settingsFromControls({});
  EXPECT_DOUBLE_EQ(s.noiseGate, 0.01);
  EXPECT_DOUBLE_EQ(s.minConfidence, 0.85);
  EXPECT_EQ(s.pitchToleranceCents, 35);
  EXPECT_EQ(s.attackHops, 2);
  EXPECT_EQ(s.releaseHops, 4);
  EXPECT_EQ(s.transposeSemitones, 0);
  EXPECT_EQ(s.midiChannel, 1);
  EXPECT_FALSE(s.fixedVelocity);
  EXPECT_EQ(s.fixedVelocityValue, 100);
  EXPECT_EQ(s.scaleKey, 0);
  EXPECT_EQ(s.scaleType, ScaleType::Chromatic);
  EXPECT_EQ(s.pitchBendRange, 0);
}

TEST(SettingsFromControls, IntegerControlsCheckboxKeyAndScalePassThrough) {
  // The braces fill the members in declaration order, so reordering integer members would still
  // compile but send values to the wrong settings. The differing numbers make such a swap show up.
  const DetectionSettings s = settingsFromControls({0.5, -40, -24, 16, true, 1, 11, ScaleType::Blues, 24});
  EXPECT_EQ(s.transposeSemitones, -24);
  EXPECT_EQ(s.midiChannel, 16);
  EXPECT_TRUE(s.fixedVelocity);
  EXPECT_EQ(s.fixedVelocityValue, 1);
  EXPECT_EQ(s.scaleKey, 11);
  EXPECT_EQ(s.scaleType, ScaleType::Blues);
  EXPECT_EQ(s.pitchBendRange, 24);
}

}  // namespace
}  // namespace mivo
