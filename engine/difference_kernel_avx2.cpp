// Built with the avx2 instruction set enabled; only called where the processor has it.
#include "engine/difference_kernel.h"

namespace mivo {

void differenceBlockAvx2(const double* window, int tauMax, int firstLag, double* out) {
  differenceBlock<4>(window, tauMax, firstLag, out);
}

}  // namespace mivo
