#include "engine/window_analyser.h"

#include <algorithm>
#include <cmath>

namespace mivo {

void WindowAnalyser::prepare(int windowSize, const DifferenceKernel& kernel,
                             const LaggedProductKernel* integerKernel, double dipThreshold) {
  windowSize_ = windowSize;
  dipThreshold_ = dipThreshold;
  tauMax_ = windowSize / 2;
  kernel_ = kernel;
  integerPathOpen_ = integerKernel != nullptr && ExactDifference::covers(windowSize);
  onGrid_ = false;
  if (integerPathOpen_) {
    integerWindow_.prepare(windowSize);
    exactDifference_.prepare(windowSize, *integerKernel);
  }
  widened_.assign(static_cast<std::size_t>(windowSize + kMaxBlockLags), 0.0);
  cmnd_.assign(static_cast<std::size_t>(tauMax_), 0.0f);
  blockSums_.assign(static_cast<std::size_t>(kMaxBlockLags), 0.0);
  computedLags_ = 0;
}

double WindowAnalyser::widenAndMeasure(const float* window) {
  double sumSquares = 0;
  for (int k = 0; k < windowSize_; ++k) {
    const double x = window[k];
    widened_[static_cast<std::size_t>(k)] = x;
    sumSquares += x * x;
  }
  return std::sqrt(sumSquares / windowSize_);
}

bool WindowAnalyser::isConstant(const float* window) const {
  const float first = window[0];
  if (!std::isfinite(first)) return false;
  return std::all_of(window, window + windowSize_, [first](float x) { return x == first; });
}

// Extends cmnd by one kernel block starting at firstLag (clipped to the lag range).
void WindowAnalyser::computeLags(int firstLag) {
  int blockLags = kernel_.blockLags;
  if (onGrid_) {
    exactDifference_.computeBlock(firstLag, blockSums_.data());
    blockLags = exactDifference_.blockLags();
  } else {
    kernel_.computeBlock(widened_.data(), tauMax_, firstLag, blockSums_.data());
  }
  const int end = std::min(firstLag + blockLags, tauMax_);
  for (int tau = firstLag; tau < end; ++tau) {
    const double diff = blockSums_[static_cast<std::size_t>(tau - firstLag)];
    runningSum_ += diff;
    cmnd_[static_cast<std::size_t>(tau)] =
        runningSum_ > 0 ? static_cast<float>((diff * tau) / runningSum_) : 1.0f;
  }
  computedLags_ = end;
}

HopResult WindowAnalyser::analyse(const float* window, double sampleRate) {
  onGrid_ = integerPathOpen_ && integerWindow_.load(window);
  const double rms = onGrid_ ? integerWindow_.rms() : widenAndMeasure(window);
  if (tauMax_ > 0) cmnd_[0] = 1.0f;
  computedLags_ = std::min(tauMax_, 1);
  runningSum_ = 0;

  if (isConstant(window)) {
    // Every difference is exactly 0, so every normalised value is 1: no pitch, confidence 0.
    return {false, 0.0, 0.0, rms};
  }
  if (onGrid_) exactDifference_.begin(integerWindow_);

  // The search runs as the lags arrive, block by block, and stops computing them as soon as its
  // result is settled: on tonal sound that is a fraction of the lag range.
  DipSearch search(tauMax_, dipThreshold_);
  while (!search.advance(cmnd_.data(), computedLags_)) computeLags(computedLags_);
  return search.result(cmnd_.data(), sampleRate, rms);
}

}  // namespace mivo
