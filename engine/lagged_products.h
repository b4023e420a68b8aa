// Sums of lagged products m[j] * m[j+tau] of an integer window, lag block by lag block: the hot
// loop of the difference function for windows of integer samples (engine/integer_window.h).
#pragma once

#include <cstdint>
#include <span>

#include "engine/difference_function.h"

namespace mivo {

// The integer forms of a window that the kernels read (see IntegerWindow for their layout).
struct LaggedProductInput {
  const std::int32_t* pairs;
  const std::int32_t* highPairs;
  const std::int32_t* lowPairs;
};

// Fills out[0 .. blockLags-1] with the sums over j = 2*firstPair .. 2*endPair-1 of
// m[j] * m[j+tau] for the lags tau = firstLag .. firstLag+blockLags-1, exactly, in double.
using LaggedProductBlockFn = void (*)(const LaggedProductInput& in, int firstPair, int endPair,
                                      int firstLag, double* out);

struct LaggedProductKernel {
  const char* name;
  int blockLags;
  LaggedProductBlockFn computeBlock;
};

// Kernels this processor can run, fastest first; empty where there is no 16-bit multiply-add.
std::span<const LaggedProductKernel> availableLaggedProductKernels();

inline const LaggedProductKernel* fastestLaggedProductKernel() {
  const auto kernels = availableLaggedProductKernels();
  return kernels.empty() ? nullptr : &kernels.front();
}

}  // namespace mivo
