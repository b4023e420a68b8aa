// Built with the avx512 instruction set enabled; only called where the processor has it.
#include "engine/difference_kernel.h"

namespace mivo {

void differenceBlockAvx512(const double* window, int tauMax, int firstLag, double* out) {
  differenceBlock<8>(window, tauMax, firstLag, out);
}

}  // namespace mivo
