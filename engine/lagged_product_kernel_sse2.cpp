// Built for the baseline instruction set, which every x86-64 processor has.
#include <emmintrin.h>

#include "engine/lagged_product_kernel.h"

namespace mivo {

void laggedProductBlockSse2(const LaggedProductInput& in, int firstPair, int endPair, int firstLag, double* out) {
  laggedProductBlock<4>(in, firstPair, endPair, firstLag, out,
                        [](auto a, auto b) { return decltype(a)(_mm_madd_epi16(__m128i(a), __m128i(b))); });
}

}  // namespace mivo
