// A literal, unoptimised transcription of the window analysis: the full normalised difference by
// the scalar definition, then the dip search over it. The engine's block-wise, early-stopping
// analysis must agree with it bit for bit.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/hop_result.h"

namespace mivo::testing {

struct ReferenceAnalysis {
  HopResult hop;
  std::vector<float> cmnd;
};

inline ReferenceAnalysis referenceAnalyse(const std::vector<float>& w, double sampleRate) {
  const int n = static_cast<int>(w.size());
  const int tauMax = n / 2;
  ReferenceAnalysis r;
  double sumSquares = 0;
  for (int k = 0; k < n; ++k) sumSquares += static_cast<double>(w[k]) * w[k];
  const double rms = std::sqrt(sumSquares / n);

  r.cmnd.assign(static_cast<std::size_t>(tauMax), 0.0f);
  r.cmnd[0] = 1;
  double runningSum = 0;
  for (int tau = 1; tau < tauMax; ++tau) {
    double diff = 0;
    for (int j = 0; j < tauMax; ++j) {
      const double d = static_cast<double>(w[j]) - static_cast<double>(w[j + tau]);
      diff += d * d;
    }
    runningSum += diff;
    r.cmnd[tau] = runningSum > 0 ? static_cast<float>((diff * tau) / runningSum) : 1.0f;
  }
  const auto c = [&](int tau) { return static_cast<double>(r.cmnd[static_cast<std::size_t>(tau)]); };

  for (int tau = 2; tau <= tauMax - 2; ++tau) {
    if (c(tau) < 0.15) {
      while (tau + 1 < tauMax && c(tau + 1) < c(tau)) ++tau;
      const int e = std::min(tau, tauMax - 2);
      const double x0 = c(e - 1), x1 = c(e), x2 = c(e + 1);
      const double d = x0 + x2 - 2 * x1;
      const double period = d > 1e-9 ? e + 0.5 * (x0 - x2) / d : e;
      r.hop = {true, sampleRate / period, std::min(1.0, std::max(0.0, 1 - x1)), rms};
      return r;
    }
  }
  double best = std::numeric_limits<double>::infinity();
  for (int tau = 2; tau <= tauMax - 2; ++tau) {
    if (c(tau) < best) best = c(tau);
  }
  r.hop = {false, 0.0, std::max(0.0, 1 - best), rms};
  return r;
}

}  // namespace mivo::testing
