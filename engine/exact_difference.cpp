#include "engine/exact_difference.h"

#include <algorithm>
#include <cstring>

namespace mivo {

void ExactDifference::prepare(int windowSize, const LaggedProductKernel& kernel) {
  tauMax_ = windowSize / 2;
  kernel_ = kernel;
  window_ = nullptr;
  previousSamples_.assign(static_cast<std::size_t>(windowSize), 0);
  hasPrevious_ = false;
  earlierHalf_.assign(static_cast<std::size_t>(tauMax_ + kMaxBlockLags), 0.0);
  laterHalf_.assign(earlierHalf_.size(), 0.0);
  earlierKnown_ = 0;
  laterKnown_ = 0;
}

// The earlier half of this window's products touches samples 0 .. 3*tauMax/2 - 2; the previous
// window's later half touched the same integers at tauMax/2 onwards when the two agree there.
bool ExactDifference::continuesPrevious(const IntegerWindow& window) const {
  const std::size_t shift = static_cast<std::size_t>(tauMax_ / 2);
  const std::size_t shared = static_cast<std::size_t>(3 * tauMax_ / 2 - 1);
  return hasPrevious_ && std::memcmp(window.samples(), previousSamples_.data() + shift,
                                     shared * sizeof(std::int16_t)) == 0;
}

void ExactDifference::begin(const IntegerWindow& window) {
  window_ = &window;
  if (continuesPrevious(window)) {
    std::swap(earlierHalf_, laterHalf_);
    earlierKnown_ = laterKnown_;
  } else {
    earlierKnown_ = 0;
  }
  laterKnown_ = 0;
  std::memcpy(previousSamples_.data(), window.samples(), previousSamples_.size() * sizeof(std::int16_t));
  hasPrevious_ = true;
}

void ExactDifference::computeBlock(int firstLag, double* out) {
  const LaggedProductInput in{window_->pairs(), window_->highPairs(), window_->lowPairs()};
  const int halfPairs = tauMax_ / 4;  // each half of the summed range, in pairs of samples
  const auto lag = static_cast<std::size_t>(firstLag);
  // Blocks start at the same lags at every hop, so a known block is known whole.
  if (firstLag >= earlierKnown_) {
    kernel_.computeBlock(in, 0, halfPairs, firstLag, earlierHalf_.data() + lag);
    earlierKnown_ = firstLag + kernel_.blockLags;
  }
  kernel_.computeBlock(in, halfPairs, 2 * halfPairs, firstLag, laterHalf_.data() + lag);
  laterKnown_ = firstLag + kernel_.blockLags;

  const int end = std::min(firstLag + kernel_.blockLags, tauMax_);
  const auto leading = static_cast<double>(window_->squaresBefore(tauMax_));
  for (int tau = firstLag; tau < end; ++tau) {
    const auto i = static_cast<std::size_t>(tau);
    const auto lagged = static_cast<double>(window_->squaresBefore(tau + tauMax_) - window_->squaresBefore(tau));
    const double products = earlierHalf_[i] + laterHalf_[i];
    out[i - lag] = window_->productValue(leading + lagged - 2 * products);
  }
}

}  // namespace mivo
