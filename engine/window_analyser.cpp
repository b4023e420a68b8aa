#include "engine/window_analyser.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mivo {

void WindowAnalyser::prepare(int windowSize, const DifferenceKernel& kernel) {
  windowSize_ = windowSize;
  tauMax_ = windowSize / 2;
  kernel_ = kernel;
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
  kernel_.computeBlock(widened_.data(), tauMax_, firstLag, blockSums_.data());
  const int end = std::min(firstLag + kernel_.blockLags, tauMax_);
  for (int tau = firstLag; tau < end; ++tau) {
    const double diff = blockSums_[static_cast<std::size_t>(tau - firstLag)];
    runningSum_ += diff;
    cmnd_[static_cast<std::size_t>(tau)] =
        runningSum_ > 0 ? static_cast<float>((diff * tau) / runningSum_) : 1.0f;
  }
  computedLags_ = end;
}

HopResult WindowAnalyser::analyse(const float* window, double sampleRate) {
  const double rms = widenAndMeasure(window);
  const int lastSearched = tauMax_ - 2;

  if (tauMax_ > 0) cmnd_[0] = 1.0f;
  computedLags_ = std::min(tauMax_, 1);
  runningSum_ = 0;

  if (isConstant(window)) {
    // Every difference is exactly 0, so every normalised value is 1: no pitch, confidence 0.
    return {false, 0.0, 0.0, rms};
  }

  // The search runs as the lags arrive, block by block, and stops as soon as the estimate and
  // the neighbour above it are known.
  double best = std::numeric_limits<double>::infinity();
  int tau = 2;
  bool walking = false;
  while (true) {
    if (walking) {
      if (tau + 1 >= tauMax_) break;
      if (tau + 1 < computedLags_) {
        if (cmnd_[static_cast<std::size_t>(tau + 1)] < cmnd_[static_cast<std::size_t>(tau)]) {
          ++tau;
          continue;
        }
        break;
      }
    } else if (tau > lastSearched) {
      return {false, 0.0, std::max(0.0, 1.0 - best), rms};
    } else if (tau < computedLags_) {
      const double value = cmnd_[static_cast<std::size_t>(tau)];
      if (value < yinThreshold) {
        walking = true;
      } else {
        best = std::min(best, value);
        ++tau;
      }
      continue;
    }
    computeLags(computedLags_);
  }
  return refine(std::min(tau, lastSearched), sampleRate, rms);
}

HopResult WindowAnalyser::refine(int estimate, double sampleRate, double rms) const {
  const double x0 = cmnd_[static_cast<std::size_t>(estimate - 1)];
  const double x1 = cmnd_[static_cast<std::size_t>(estimate)];
  const double x2 = cmnd_[static_cast<std::size_t>(estimate + 1)];
  const double d = x0 + x2 - 2 * x1;
  double period = estimate;
  // A downward-opening parabola (only when the estimate was cut back at the top of the range)
  // has no minimum to move to; its vertex could lie anywhere, even at a negative lag, so the
  // integer estimate stands and the frequency stays positive and finite.
  if (d > 1e-9) period = estimate + 0.5 * (x0 - x2) / d;
  return {true, sampleRate / period, std::min(1.0, std::max(0.0, 1.0 - x1)), rms};
}

}  // namespace mivo
