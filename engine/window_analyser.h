// Analyses one full window of samples into a hop result: level, normalised difference, dip
// search and parabolic refinement. Windows of integer samples take an exact integer path with
// the same bits; others take the wide kernel.
#pragma once

#include <span>
#include <vector>

#include "engine/difference_function.h"
#include "engine/dip_search.h"
#include "engine/exact_difference.h"
#include "engine/hop_result.h"
#include "engine/integer_window.h"
#include "engine/lagged_products.h"

namespace mivo {

class WindowAnalyser {
 public:
  // Sizes the work areas for windows of windowSize samples; allocates, so call it up front.
  // Without an integer kernel every window takes the wide kernel.
  void prepare(int windowSize, const DifferenceKernel& kernel = fastestDifferenceKernel(),
               const LaggedProductKernel* integerKernel = fastestLaggedProductKernel(),
               double dipThreshold = DipSearch::kThreshold);

  // window: windowSize samples, oldest first.
  HopResult analyse(const float* window, double sampleRate);

  // The normalised difference of the last analysis, for lags 0 .. computedLags()-1. Lags beyond
  // the point where the search settled are never computed: the result does not depend on them.
  std::span<const float> cmnd() const { return {cmnd_.data(), static_cast<std::size_t>(computedLags_)}; }
  int computedLags() const { return computedLags_; }
  int tauMax() const { return tauMax_; }
  // Whether the last analysis took the integer path.
  bool tookIntegerPath() const { return onGrid_; }

 private:
  double widenAndMeasure(const float* window);
  bool isConstant(const float* window) const;
  void computeLags(int firstLag);

  int windowSize_ = 0;
  int tauMax_ = 0;
  double dipThreshold_ = DipSearch::kThreshold;
  DifferenceKernel kernel_{};
  bool integerPathOpen_ = false;
  bool onGrid_ = false;
  IntegerWindow integerWindow_;
  ExactDifference exactDifference_;
  std::vector<double> widened_;  // the window in double, then kMaxBlockLags zeros
  std::vector<float> cmnd_;
  std::vector<double> blockSums_;
  double runningSum_ = 0;
  int computedLags_ = 0;
};

}  // namespace mivo
