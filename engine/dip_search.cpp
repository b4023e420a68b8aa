#include "engine/dip_search.h"

#include <algorithm>

namespace mivo {

bool DipSearch::advance(const float* cmnd, int available) {
  const int lastSearched = tauMax_ - 2;
  while (!walking_) {
    if (tau_ > lastSearched) return true;  // nothing below the threshold: no pitch
    if (tau_ >= available) return false;
    const double value = cmnd[tau_];
    if (value < threshold_) {
      walking_ = true;
    } else {
      best_ = std::min(best_, value);
      ++tau_;
    }
  }
  // Walk down to the bottom of the dip; on a run of equal values stop at its first.
  while (tau_ + 1 < tauMax_) {
    if (tau_ + 1 >= available) return false;
    if (!(cmnd[tau_ + 1] < cmnd[tau_])) return true;
    ++tau_;
  }
  return true;
}

HopResult DipSearch::result(const float* cmnd, double sampleRate, double rms) const {
  if (!walking_) return {false, 0.0, std::max(0.0, 1.0 - best_), rms};
  // The walk can end at the top lag; the estimate needs a neighbour above it.
  const int estimate = std::min(tau_, tauMax_ - 2);
  const double x0 = cmnd[estimate - 1];
  const double x1 = cmnd[estimate];
  const double x2 = cmnd[estimate + 1];
  const double d = x0 + x2 - 2 * x1;
  double period = estimate;
  // A parabola opening downward (possible only where the estimate was cut back at the top of the
  // range) has no minimum to move to: its vertex may lie anywhere, even at a negative lag. The
  // integer estimate stands, so a pitched result always has a positive, finite frequency.
  if (d > 1e-9) period = estimate + 0.5 * (x0 - x2) / d;
  return {true, sampleRate / period, std::min(1.0, std::max(0.0, 1.0 - x1)), rms};
}

}  // namespace mivo
