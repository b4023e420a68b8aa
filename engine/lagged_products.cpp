/*
 * Builds the list of kernels for this build and processor on the first request and gives each
 * caller a view of that one static list.
 */
#include "engine/lagged_products.h"

#include <vector>

#include "engine/lagged_product_kernels.h"

namespace mivo {

namespace {

std::vector<LaggedProductKernel> detectKernels() {
  std::vector<LaggedProductKernel> kernels;
#if defined(__x86_64__)
  __builtin_cpu_init();
  // The order of the pushes is the ranking, as fastestLaggedProductKernel takes the front: 48 lags
  // a block before 24.
  if (__builtin_cpu_supports("avx2")) {
    kernels.push_back({"avx2 int16", 8 * kLaggedProductAccumulators, laggedProductBlockAvx2});
  }
  kernels.push_back({"sse2 int16", 4 * kLaggedProductAccumulators, laggedProductBlockSse2});
#elif defined(__wasm_simd128__)
  kernels.push_back({"simd128 int16", 4 * kLaggedProductAccumulators, laggedProductBlockSimd128});
#endif
  return kernels;
}

}  // namespace

std::span<const LaggedProductKernel> availableLaggedProductKernels() {
  static const std::vector<LaggedProductKernel> kernels = detectKernels();
  return kernels;
}

}  // namespace mivo
