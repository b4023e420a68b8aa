/*
 * Drives DipSearch over small hand-written curves and checks the pitch, confidence and level it
 * reports. The search helper plays the analyser: it offers more lags until advance returns true,
 * and only then asks for the result. Expected periods come from vertex, a separate
 * double-precision parabola fit, or are given as plain lags where no refinement is due.
 */
#include "engine/dip_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace mivo {
namespace {

constexpr double kRate = 1000;

// Runs the search over cmnd, handing it the lags `step` at a time as the analyser would.
HopResult search(const std::vector<float>& cmnd, int step, double threshold = DipSearch::kThreshold) {
  // The search learns the full range up front but may read only the first `available` lags. If it
  // still wants more once all of them are offered, the check in the loop fails.
  DipSearch dip(static_cast<int>(cmnd.size()), threshold);
  int available = 1;
  while (!dip.advance(cmnd.data(), available)) {
    EXPECT_LT(available, static_cast<int>(cmnd.size())) << "asked for lags beyond the range";
    available = std::min(available + step, static_cast<int>(cmnd.size()));
  }
  return dip.result(cmnd.data(), kRate, 0.5);
}

// The lag at the vertex of the parabola through (e-1, x0), (e, x1), (e+1, x2), in double.
double vertex(int e, float x0, float x1, float x2) {
  const double a = x0, b = x1, c = x2;
  // The denominator must not be zero, so the three values may not lie on a line. For (3, 0.5, 0.2,
  // 0.3) the shift is 0.2 / 0.8 = 0.25 and the vertex 3.25.
  return e + (a - c) / (2 * (a + c - 2 * b));
}

// cmnd starting 1, 1 then the given values from lag 2, padded with 0.9 to 16 lags.
std::vector<float> curve(std::initializer_list<float> fromLag2) {
  std::vector<float> c{1, 1};
  c.insert(c.end(), fromLag2);
  // The 0.9 padding lies above the thresholds used here, so it adds no dip of its own. A list of
  // 14 values fills all 16 lags, which is how the "cut back" cases keep falling up to the last
  // lag, 15.
  c.resize(16, 0.9f);
  return c;
}

TEST(DipSearch, Cases) {
  const float tiny = 0.01f;
  const struct {
    const char* name;
    std::vector<float> cmnd;
    bool hasPitch;
    double period;  // sampleRate / frequency when pitched
    double confidence;
    // The "cut back" cases settle on lag 14, the last with a neighbour on both sides. Values 0.14,
    // 0.10, 0.08 put the vertex at 14 + 0.06 / 0.04 = 15.5, whereas 0.14, 0.12, 0 curve downward
    // and have no minimum to move to. Near 0.01 one float step of curvature counts as flat, and
    // two steps are enough to refine.
    double threshold = DipSearch::kThreshold;
  } cases[] = {
      {"threshold is strict", curve({0.5f, 0.15f, 0.4f}), false, 0, 1 - static_cast<double>(0.15f)},
      {"first dip, walked to its bottom", curve({0.5f, 0.12f, 0.08f, 0.3f}), true,
       vertex(4, 0.12f, 0.08f, 0.3f), 1 - static_cast<double>(0.08f)},
      {"later, deeper dips are ignored", curve({0.14f, 0.2f, 0.01f, 0.5f}), true,
       vertex(2, 1, 0.14f, 0.2f), 1 - static_cast<double>(0.14f)},
      {"walk stops at the first of equal values", curve({0.1f, 0.05f, 0.05f, 0.05f, 0.2f}), true,
       vertex(3, 0.1f, 0.05f, 0.05f), 1 - static_cast<double>(0.05f)},
      {"flat parabola keeps the integer lag", curve({0.5f, std::nextafter(tiny, 1.0f), tiny, tiny, 0.5f}),
       true, 4, 1 - static_cast<double>(tiny)},
      {"just curved enough to refine",
       curve({0.5f, std::nextafter(std::nextafter(tiny, 1.0f), 1.0f), tiny, tiny, 0.5f}), true, 4.5,
       1 - static_cast<double>(tiny)},
      {"cut back, falling ever more slowly",
       curve({0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.14f, 0.10f, 0.08f}), true,
       vertex(14, 0.14f, 0.10f, 0.08f), 1 - static_cast<double>(0.10f)},
      {"cut back, falling ever faster: the integer lag stands",
       curve({0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.14f, 0.12f, 0.0f}), true, 14,
       1 - static_cast<double>(0.12f)},
      {"no dip: best value sets the confidence", curve({0.5f, 0.2f, 0.3f}), false, 0,
       1 - static_cast<double>(0.2f)},
      {"no dip, everything above 1", {1, 1, 3, 2.5f, 2, 2, 2, 2}, false, 0, 0},
      {"a looser threshold takes a shallower dip", curve({0.5f, 0.2f, 0.3f}), true, vertex(3, 0.5f, 0.2f, 0.3f),
       1 - static_cast<double>(0.2f), 0.25},
      {"a looser threshold is strict too", curve({0.5f, 0.25f, 0.4f}), false, 0, 1 - static_cast<double>(0.25f), 0.25},
  };
  for (const auto& c : cases) {
    // The result must not depend on how the lags arrive. A step of 1 can interrupt the walk at any
    // lag, while 100 offers the whole curve on the second call.
    for (const int step : {1, 3, 100}) {
      SCOPED_TRACE(std::string(c.name) + ", lags arriving " + std::to_string(step) + " at a time");
      const HopResult hop = search(c.cmnd, step, c.threshold);
      EXPECT_EQ(hop.hasPitch, c.hasPitch);
      EXPECT_DOUBLE_EQ(hop.frequencyHz, c.hasPitch ? kRate / c.period : 0);
      // Exact equality works because the expected values widen the same float before subtracting;
      // 1 - 0.15 in pure double would differ.
      EXPECT_EQ(hop.confidence, c.confidence);
      EXPECT_EQ(hop.rms, 0.5);
    }
  }
}

TEST(DipSearch, RefinementMovesTowardTheSmallerNeighbour) {
  // The values 0.3, 0.1, 0.2 at lags 3 to 5 give 4 + 0.1 / 0.6, about 4.17; the mirrored curve
  // gives about 3.83.
  const HopResult lowerAbove = search(curve({0.5f, 0.3f, 0.1f, 0.2f}), 1);
  EXPECT_GT(kRate / lowerAbove.frequencyHz, 4.0);
  const HopResult lowerBelow = search(curve({0.5f, 0.2f, 0.1f, 0.3f}), 1);
  EXPECT_LT(kRate / lowerBelow.frequencyHz, 4.0);
}

TEST(DipSearch, EmptyRangeHasNoPitchAndZeroConfidence) {
  // With one lag the first call already offers everything, so advance must finish at once.
  for (const int tauMax : {1, 2, 3}) {
    const HopResult hop = search(std::vector<float>(static_cast<std::size_t>(tauMax), 1.0f), 1);
    EXPECT_FALSE(hop.hasPitch);
    EXPECT_EQ(hop.confidence, 0);
  }
}

}  // namespace
}  // namespace mivo
