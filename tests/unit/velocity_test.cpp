/*
 * Checks velocityFromRms against a table: 0.1 is -20 dB, halfway up the range, hence 64, while
 * values beyond either end, zero and negatives included, clamp to 1 or 127.
 */
#include "engine/velocity.h"

#include <gtest/gtest.h>

namespace mivo {
namespace {

TEST(VelocityFromRms, LinearInDecibelsBetweenMinus40AndZero) {
  const struct {
    double rms;
    int velocity;
  } cases[] = {{0, 1},       {0.000001, 1}, {0.001, 1},  {0.01, 1},   {0.0125, 7},
               {0.1, 64},    {0.2, 83},     {0.25, 89},  {0.3, 94},   {0.354, 99},
               {0.5, 108},   {0.7071, 118}, {1.0, 127},  {1.5, 127},  {-1, 1}};
  for (const auto& c : cases) EXPECT_EQ(velocityFromRms(c.rms), c.velocity) << c.rms;
}

}  // namespace
}  // namespace mivo
