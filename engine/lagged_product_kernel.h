// The lagged products of an integer window, written once with vector extensions and compiled per
// instruction set around its 16-bit multiply-add.
//
// Why the difference function can be summed this way and keep the definition's bits: when the
// samples are w[i] = m[i] * 2^-k with integers |m[i]| <= 2^15 and tauMax <= 2^20, each term
// (w[j] - w[j+tau])^2 is an integer below 2^32 times 2^-2k, and each partial sum of the
// definition is below tauMax * 2^32 <= 2^52 such units. Double precision holds every one of them
// exactly, so the definition never rounds: its result is the exact sum, whatever the order. The
// same exact sum is
//   2^-2k * (E0 + E(tau) - 2 * R(tau)),  E0 = sum m[j]^2,  E(tau) = sum m[j+tau]^2,
//                                        R(tau) = sum m[j] * m[j+tau]   (j = 0 .. tauMax-1),
// where E0 and E(tau) come exactly from 64-bit prefix sums of m^2, and R is computed here without
// rounding. E0, E(tau) and |R| are below 2^50, so the final additions in double are exact too.
//
// R is exact because no lane overflows: a 16-bit multiply-add forms m[j]*m[j+tau] +
// m[j+1]*m[j+1+tau] in a 32-bit lane, which two full-scale products would overflow. So m[j] is
// split as 256 * h + l with l in [-128, 127] and |h| <= 128: each product of a part with a
// sample is at most 2^22 in magnitude, a lane's pair 2^23, and kPairsPerStretch = 128 pairs stay
// below 2^30. After each stretch the 32-bit sums move into doubles (exact below 2^53) as
// 256 * high + low. Lane k of accumulator a holds lag firstLag + a*Lanes + k.
//
// Include only from a kernel's own translation unit: the anonymous namespace keeps each
// instruction set's instantiation private to the unit compiled for it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/lagged_product_kernels.h"

namespace mivo {
namespace {

constexpr int kPairsPerStretch = 128;

// dotPairs(a, b): per 32-bit lane, a's low 16 bits times b's plus a's high 16 bits times b's.
template <int Lanes, class DotPairs>
void laggedProductBlock(const LaggedProductInput& in, int firstPair, int endPair, int firstLag,
                        double* out, DotPairs dotPairs) {
  typedef int Pairs __attribute__((vector_size(Lanes * sizeof(int))));
  double sums[kLaggedProductAccumulators][Lanes] = {};
  for (int stretch = firstPair; stretch < endPair; stretch += kPairsPerStretch) {
    const int stretchEnd = std::min(stretch + kPairsPerStretch, endPair);
    Pairs high[kLaggedProductAccumulators] = {};
    Pairs low[kLaggedProductAccumulators] = {};
    for (int p = stretch; p < stretchEnd; ++p) {
      const Pairs h = Pairs{} + in.highPairs[p];
      const Pairs l = Pairs{} + in.lowPairs[p];
      const std::int32_t* lagged = in.pairs + firstLag + 2 * p;
      for (int a = 0; a < kLaggedProductAccumulators; ++a) {
        Pairs later;
        std::memcpy(&later, lagged + a * Lanes, sizeof later);
        high[a] += dotPairs(h, later);
        low[a] += dotPairs(l, later);
      }
    }
    // Once a stretch, lane by lane: too rare to be worth vectorising.
    for (int a = 0; a < kLaggedProductAccumulators; ++a) {
      int highLanes[Lanes];
      int lowLanes[Lanes];
      std::memcpy(highLanes, &high[a], sizeof highLanes);
      std::memcpy(lowLanes, &low[a], sizeof lowLanes);
      for (int k = 0; k < Lanes; ++k) sums[a][k] += 256.0 * highLanes[k] + lowLanes[k];
    }
  }
  std::memcpy(out, sums, sizeof sums);
}

}  // namespace
}  // namespace mivo
