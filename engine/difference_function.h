// The squared-difference sums of one analysis window, lag by lag: the detector's hot loop.
//
// For lag tau the sum runs over j = 0 .. tauMax-1 of (w[j] - w[j+tau])^2 in double precision,
// accumulated in increasing j. Every implementation keeps exactly that order per lag, so all of
// them give identical bits; the fast ones only go wide across lags.
#pragma once

#include <span>

namespace mivo {

// Lags past the last one a block may compute; the widened window carries this many zeros after
// its N samples so that a block overlapping the end of the lag range never reads out of bounds.
inline constexpr int kMaxBlockLags = 64;

// Fills out[0 .. blockLags-1] with the sums of lags firstLag .. firstLag+blockLags-1.
// `window` holds the N = 2 * tauMax samples widened to double, then kMaxBlockLags zeros.
using DifferenceBlockFn = void (*)(const double* window, int tauMax, int firstLag, double* out);

struct DifferenceKernel {
  const char* name;
  int blockLags;
  DifferenceBlockFn computeBlock;
};

// The definition: one lag at a time, one term at a time.
void differenceScalar(const double* window, int tauMax, int firstLag, int lagCount, double* out);

// Kernels this processor can run, fastest first; the scalar definition is always last.
std::span<const DifferenceKernel> availableDifferenceKernels();

inline const DifferenceKernel& fastestDifferenceKernel() {
  return availableDifferenceKernels().front();
}

}  // namespace mivo
