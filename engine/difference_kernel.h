// The wide difference kernel, written once with vector extensions and compiled per instruction
// set. Lane k of accumulator a holds lag firstLag + a*Lanes + k, so each lag still sums its terms
// one by one in increasing j: the result is bit-identical to the scalar definition.
//
// Include only from a kernel's own translation unit: the anonymous namespace keeps each
// instruction set's instantiation private to the unit compiled for it.
#pragma once

#include <cstring>

#include "engine/difference_kernels.h"

namespace mivo {
namespace {

template <int Lanes>
void differenceBlock(const double* window, int tauMax, int firstLag, double* out) {
  typedef double Vec __attribute__((vector_size(Lanes * sizeof(double))));
  Vec acc[kKernelAccumulators] = {};
  const double* lagged = window + firstLag;
  for (int j = 0; j < tauMax; ++j) {
    const double current = window[j];
    const double* p = lagged + j;
    for (int a = 0; a < kKernelAccumulators; ++a) {
      Vec later;
      std::memcpy(&later, p + a * Lanes, sizeof later);
      const Vec d = current - later;
      acc[a] += d * d;
    }
  }
  std::memcpy(out, acc, sizeof acc);
}

}  // namespace
}  // namespace mivo
