// The ends of a detector window analysed as windows of their own, each half the one before: a
// high note is named from the few periods it needs, and a change of note from what follows it,
// rather than from a window sized for the lowest note that still holds the note before. Each tail
// is analysed as the detector analyses a window of its size, with the dip threshold it is given,
// so its results have the definition's bits.
#pragma once

#include <array>
#include <span>

#include "engine/hop_result.h"
#include "engine/window_analyser.h"

namespace mivo {

class WindowTails {
 public:
  static constexpr int kMaxTails = 3;

  // Halves windowSize down to no fewer than shortestSize samples (at most kMaxTails tails);
  // allocates, so call it up front.
  void prepare(int windowSize, int shortestSize, double dipThreshold = DipSearch::kThreshold);

  // window: the detector's window, oldest sample first. The results, longest tail first.
  std::span<const HopResult> analyse(std::span<const float> window, double sampleRate);

  // The tails' sizes in samples, longest first.
  std::span<const int> sizes() const { return {sizes_.data(), static_cast<std::size_t>(count_)}; }

 private:
  std::array<WindowAnalyser, kMaxTails> analysers_;
  std::array<int, kMaxTails> sizes_{};
  std::array<HopResult, kMaxTails> results_{};
  int count_ = 0;
};

}  // namespace mivo
