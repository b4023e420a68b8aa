// Built with the sse2 instruction set enabled; only called where the processor has it.
#include "engine/difference_pair_kernel.h"

namespace mivo {

void differenceBlockSse2(const double* window, int tauMax, int firstLag, double* out) {
  differencePairBlock(window, tauMax, firstLag, out);
}

}  // namespace mivo
