// Recognises a window of integer samples: 16-bit audio, 8-bit audio, and any window whose
// samples all lie on one grid 2^-k with 16-bit integer steps (a quiet stereo average of 16-bit
// audio, a quiet 24-bit passage). For such a window the difference function is exact integer
// arithmetic (engine/lagged_product_kernel.h), and this holds the integer forms it needs.
#pragma once

#include <cstdint>
#include <vector>

namespace mivo {

class IntegerWindow {
 public:
  // Allocates for windows of windowSize samples.
  void prepare(int windowSize);

  // True, with the integer forms loaded, when every sample is m * 2^-k for one k and integers m
  // in [-32768, 32767]. Float audio fails on its first samples, so the check costs little there.
  bool load(const float* window);

  const std::int16_t* samples() const { return samples_.data(); }
  // Entry i holds samples i and i+1 as its low and high 16 bits (zeros past the window), so that
  // one 32-bit lane meets two consecutive samples in a 16-bit multiply-add.
  const std::int32_t* pairs() const { return pairs_.data(); }
  // Entry p holds samples 2p and 2p+1, each split as 256 * high + low with low in [-128, 127]:
  // the high parts in highPairs, the low parts in lowPairs.
  const std::int32_t* highPairs() const { return highPairs_.data(); }
  const std::int32_t* lowPairs() const { return lowPairs_.data(); }
  // Sum of m^2 over the samples before index i (i = 0 .. windowSize), exact.
  std::int64_t squaresBefore(int i) const { return squaresBefore_[static_cast<std::size_t>(i)]; }
  // A sum of products of two samples, given in integer units, as the value it stands for.
  double productValue(double units) const { return units * unitValue_; }
  // Root mean square of the window, with the bits of the sequential sum in double precision.
  double rms() const;

 private:
  bool loadOnGrid(const float* window, int exponent);
  void buildIntegerForms();

  int windowSize_ = 0;
  double unitValue_ = 1;  // 2^-2k for samples m * 2^-k: the value of one unit of a product
  std::vector<std::int16_t> samples_;
  std::vector<std::int32_t> pairs_;
  std::vector<std::int32_t> highPairs_;
  std::vector<std::int32_t> lowPairs_;
  std::vector<std::int64_t> squaresBefore_;
};

}  // namespace mivo
