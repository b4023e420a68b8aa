// The search for the period in a normalised difference function: the first lag below the
// threshold, walked down to the bottom of its dip, then refined by a parabola. It can run while
// the lags are still being computed and says when it has seen all that its result depends on.
#pragma once

#include <limits>

#include "engine/hop_result.h"

namespace mivo {

class DipSearch {
 public:
  // The detector's: a normalised difference below it is a period.
  static constexpr double kThreshold = 0.15;

  explicit DipSearch(int tauMax, double threshold = kThreshold) : tauMax_(tauMax), threshold_(threshold) {}

  // cmnd[0 .. available-1] are known (available only grows between calls). Returns true once the
  // result depends on no further lag.
  bool advance(const float* cmnd, int available);

  // After advance has returned true: the hop result for the window.
  HopResult result(const float* cmnd, double sampleRate, double rms) const;

 private:
  int tauMax_;
  double threshold_;
  int tau_ = 2;
  bool walking_ = false;
  double best_ = std::numeric_limits<double>::infinity();
};

}  // namespace mivo
