// The per-instruction-set entry points of the wide difference kernel.
#pragma once

#include "engine/difference_function.h"

namespace mivo {

// Independent accumulators per block: enough to cover the add latency on every target.
inline constexpr int kKernelAccumulators = 8;
static_assert(kKernelAccumulators * 8 <= kMaxBlockLags, "the widest block must fit the padding");

// Each computes kKernelAccumulators vectors of lags: 8 times its lane count.
void differenceBlockSse2(const double* window, int tauMax, int firstLag, double* out);
void differenceBlockAvx2(const double* window, int tauMax, int firstLag, double* out);
void differenceBlockAvx512(const double* window, int tauMax, int firstLag, double* out);
void differenceBlockSimd128(const double* window, int tauMax, int firstLag, double* out);

}  // namespace mivo
