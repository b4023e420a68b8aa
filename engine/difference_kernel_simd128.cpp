// Built with the simd128 instruction set enabled; only called where the processor has it.
#include "engine/difference_pair_kernel.h"

namespace mivo {

void differenceBlockSimd128(const double* window, int tauMax, int firstLag, double* out) {
  differencePairBlock(window, tauMax, firstLag, out);
}

}  // namespace mivo
