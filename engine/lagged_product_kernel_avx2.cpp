// Built with the avx2 instruction set enabled; only called where the processor has it.
#include <immintrin.h>

#include "engine/lagged_product_kernel.h"

namespace mivo {

void laggedProductBlockAvx2(const LaggedProductInput& in, int firstPair, int endPair, int firstLag, double* out) {
  laggedProductBlock<8>(in, firstPair, endPair, firstLag, out,
                        [](auto a, auto b) { return decltype(a)(_mm256_madd_epi16(__m256i(a), __m256i(b))); });
}

}  // namespace mivo
