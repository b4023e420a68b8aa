// The difference function of an integer window in the correlation form, lag block by lag block.
// Its sums are exact, so their order is free (engine/lagged_product_kernel.h), and that allows
// sharing work between hops: the products over the later half of the summed range are, when the
// next window is this one moved on by that half (a quarter window, the detector's hop), the
// products over the next window's earlier half. They are kept and reused.
#pragma once

#include <vector>

#include "engine/integer_window.h"
#include "engine/lagged_products.h"

namespace mivo {

class ExactDifference {
 public:
  // The largest lag range the exactness argument covers.
  static constexpr int kMaxTauMax = 1 << 20;

  // True when windows of this size can take the integer path.
  static bool covers(int windowSize) {
    return windowSize >= 8 && windowSize % 8 == 0 && windowSize / 2 <= kMaxTauMax;
  }

  // Allocates for windows of windowSize samples, which covers() must accept.
  void prepare(int windowSize, const LaggedProductKernel& kernel);

  int blockLags() const { return kernel_.blockLags; }

  // Starts a window; it must stay loaded while its blocks are computed.
  void begin(const IntegerWindow& window);

  // Fills out[0 .. blockLags-1] with the difference sums of lags firstLag onwards; entries for
  // lags past tauMax-1 are left unspecified. Blocks come in order from lag 1, as the analysis
  // asks for them.
  void computeBlock(int firstLag, double* out);

 private:
  bool continuesPrevious(const IntegerWindow& window) const;

  int tauMax_ = 0;
  LaggedProductKernel kernel_{};
  const IntegerWindow* window_ = nullptr;
  std::vector<std::int16_t> previousSamples_;
  bool hasPrevious_ = false;
  // Lagged products over the earlier and the later half of the summed range, by lag; known for
  // lags 1 .. earlierKnown_-1 and 1 .. laterKnown_-1.
  std::vector<double> earlierHalf_;
  std::vector<double> laterHalf_;
  int earlierKnown_ = 0;
  int laterKnown_ = 0;
};

}  // namespace mivo
