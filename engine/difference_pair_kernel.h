// The wide difference kernel for two-lane vectors (WebAssembly's simd128 and SSE2), compiled per
// instruction set like difference_kernel.h. With two lanes, a load per vector and step is a large
// share of the work, and Chromium's V8 runs this form about 1.3 times as fast as that one: it loads
// once for four steps j. At step j+2 the lags of vector a are those vector a+1 held at step j, and
// at an odd step a shuffle of two neighbours gives them. SSE2 runs it as fast as the plain form,
// and takes it so that the native tests check the very code the page runs.
//
// Lane k of accumulator a holds lag firstLag + 2a + k, and each lag still sums its terms one by one
// in increasing j: the result is bit-identical to the scalar definition. Include only from a
// kernel's own translation unit, as difference_kernel.h.
//
// Its reads end one double later than the plain two-lane form's: the last four-step load starts at
// lagged[j] with j = tauMax - 4 when tauMax is a multiple of 4 (every size the detector uses) and
// takes kLoads pairs, up to lagged[tauMax + 15]. With firstLag at most tauMax - 1 that is 15
// doubles past the window's last sample, inside the kMaxBlockLags zeros after it; the assertion
// below holds that bound to the padding.
#pragma once

#include <cstring>

#include "engine/difference_kernels.h"

namespace mivo {
namespace {

void differencePairBlock(const double* window, int tauMax, int firstLag, double* out) {
  typedef double Pair __attribute__((vector_size(2 * sizeof(double))));
  constexpr int kSteps = 4;
  constexpr int kLoads = kKernelAccumulators + kSteps / 2;
  // How far past window[2 * tauMax - 1] the last load reaches: (tauMax - 1) + (tauMax - kSteps)
  // + 2 * kLoads - 1 is the index of the last double read.
  constexpr int kReadPastWindow = 2 * kLoads - kSteps - 1;
  static_assert(kReadPastWindow <= kMaxBlockLags,
                "the last four-step load must stay inside the padding");
  Pair acc[kKernelAccumulators] = {};
  const double* lagged = window + firstLag;
  int j = 0;
  for (; j + kSteps <= tauMax; j += kSteps) {
    Pair later[kLoads];
    std::memcpy(later, lagged + j, sizeof later);
    const double* current = window + j;
    for (int a = 0; a < kKernelAccumulators; ++a) {
      const Pair d0 = current[0] - later[a];
      acc[a] += d0 * d0;
      const Pair d1 = current[1] - __builtin_shufflevector(later[a], later[a + 1], 1, 2);
      acc[a] += d1 * d1;
      const Pair d2 = current[2] - later[a + 1];
      acc[a] += d2 * d2;
      const Pair d3 = current[3] - __builtin_shufflevector(later[a + 1], later[a + 2], 1, 2);
      acc[a] += d3 * d3;
    }
  }
  for (; j < tauMax; ++j) {
    for (int a = 0; a < kKernelAccumulators; ++a) {
      Pair later;
      std::memcpy(&later, lagged + j + 2 * a, sizeof later);
      const Pair d = window[j] - later;
      acc[a] += d * d;
    }
  }
  std::memcpy(out, acc, sizeof acc);
}

}  // namespace
}  // namespace mivo
