// The per-instruction-set entry points of the lagged product kernel.
#pragma once

#include "engine/lagged_products.h"

namespace mivo {

// Accumulator pairs per block: twelve vectors of sums, two factors and a load fill sixteen
// vector registers.
inline constexpr int kLaggedProductAccumulators = 6;
static_assert(kLaggedProductAccumulators * 8 <= kMaxBlockLags, "the widest block must fit the padding");

// Each computes kLaggedProductAccumulators vectors of lags: 6 times its count of 32-bit lanes.
void laggedProductBlockSse2(const LaggedProductInput& in, int firstPair, int endPair, int firstLag, double* out);
void laggedProductBlockAvx2(const LaggedProductInput& in, int firstPair, int endPair, int firstLag, double* out);
void laggedProductBlockSimd128(const LaggedProductInput& in, int firstPair, int endPair, int firstLag, double* out);

}  // namespace mivo
