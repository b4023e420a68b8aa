/*
 * Runs one analyser per tail over the newest samples of the same window. prepare settles the sizes
 * and has to come before analyse, which otherwise returns an empty span.
 */
#include "engine/window_tails.h"

namespace mivo {

void WindowTails::prepare(int windowSize, int shortestSize, double dipThreshold) {
  count_ = 0;
  // From 2048 with a shortest size of 256, the tails are 1024, 512 and 256.
  for (int size = windowSize / 2; size >= shortestSize && size >= 8 && count_ < kMaxTails; size /= 2) {
    sizes_[static_cast<std::size_t>(count_)] = size;
    analysers_[static_cast<std::size_t>(count_)].prepare(size, fastestDifferenceKernel(),
                                                        fastestLaggedProductKernel(), dipThreshold);
    ++count_;
  }
}

std::span<const HopResult> WindowTails::analyse(std::span<const float> window, double sampleRate) {
  for (int i = 0; i < count_; ++i) {
    const auto size = static_cast<std::size_t>(sizes_[static_cast<std::size_t>(i)]);
    results_[static_cast<std::size_t>(i)] =
        analysers_[static_cast<std::size_t>(i)].analyse(window.data() + (window.size() - size), sampleRate);
  }
  // The span views results_, so the next call overwrites what it shows.
  return {results_.data(), static_cast<std::size_t>(count_)};
}

}  // namespace mivo
