// Built with the simd128 instruction set enabled; only called where the processor has it.
#include <wasm_simd128.h>

#include "engine/lagged_product_kernel.h"

namespace mivo {

void laggedProductBlockSimd128(const LaggedProductInput& in, int firstPair, int endPair, int firstLag, double* out) {
  laggedProductBlock<4>(in, firstPair, endPair, firstLag, out,
                        [](auto a, auto b) { return decltype(a)(wasm_i32x4_dot_i16x8(v128_t(a), v128_t(b))); });
}

}  // namespace mivo
