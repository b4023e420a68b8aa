/*
 * Defines the plain squared-difference sum and lists the kernels that the running processor
 * supports. The list is built on first request and shared afterwards, and fastestDifferenceKernel
 * takes its front entry, so the order of the pushes decides which kernel runs.
 */
#include "engine/difference_function.h"

#include <array>
#include <vector>

#include "engine/difference_kernels.h"

namespace mivo {

void differenceScalar(const double* window, int tauMax, int firstLag, int lagCount, double* out) {
  for (int i = 0; i < lagCount; ++i) {
    const int tau = firstLag + i;
    double sum = 0;
    for (int j = 0; j < tauMax; ++j) {
      const double d = window[j] - window[j + tau];
      sum += d * d;
    }
    out[i] = sum;
  }
}

namespace {

void scalarBlock(const double* window, int tauMax, int firstLag, double* out) {
  differenceScalar(window, tauMax, firstLag, 1, out);
}

std::vector<DifferenceKernel> detectKernels() {
  std::vector<DifferenceKernel> kernels;
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) {
    // 8 lanes times 8 accumulators give 64 lags a block, which uses up kMaxBlockLags exactly.
    kernels.push_back({"avx512", 8 * kKernelAccumulators, differenceBlockAvx512});
  }
  if (__builtin_cpu_supports("avx2")) kernels.push_back({"avx2", 4 * kKernelAccumulators, differenceBlockAvx2});
  kernels.push_back({"sse2", 2 * kKernelAccumulators, differenceBlockSse2});
#elif defined(__wasm_simd128__)
  kernels.push_back({"simd128", 2 * kKernelAccumulators, differenceBlockSimd128});
#endif
  // Pushed on every target, so the list is never empty and front() stays valid.
  kernels.push_back({"scalar", 1, scalarBlock});
  return kernels;
}

}  // namespace

std::span<const DifferenceKernel> availableDifferenceKernels() {
  static const std::vector<DifferenceKernel> kernels = detectKernels();
  return kernels;
}

}  // namespace mivo
