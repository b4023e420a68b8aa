#include "engine/integer_window.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/difference_function.h"

namespace mivo {

namespace {

std::int32_t packPair(std::int16_t first, std::int16_t second) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(first)) |
                                   static_cast<std::uint32_t>(static_cast<std::uint16_t>(second)) << 16);
}

// Checked a stretch at a time: the checks of one stretch vectorise, and float audio stops at the
// end of the first.
constexpr int kCheckStretch = 64;

}  // namespace

void IntegerWindow::prepare(int windowSize) {
  windowSize_ = windowSize;
  samples_.assign(static_cast<std::size_t>(windowSize), 0);
  // The lagged operand of the widest block reaches this far past the window.
  pairs_.assign(static_cast<std::size_t>(windowSize + kMaxBlockLags), 0);
  highPairs_.assign(static_cast<std::size_t>(windowSize / 4), 0);
  lowPairs_.assign(static_cast<std::size_t>(windowSize / 4), 0);
  squaresBefore_.assign(static_cast<std::size_t>(windowSize + 1), 0);
}

bool IntegerWindow::load(const float* window) {
  // A 16-bit step count has at most 16 significant bits, so a normal float on such a grid has
  // its 8 lowest mantissa bits clear. Float audio has them set from its first samples on, and
  // leaves here at once: the live path keeps its cost.
  for (int i = 0; i < std::min(windowSize_, kCheckStretch); ++i) {
    const auto bits = std::bit_cast<std::uint32_t>(window[i]);
    if ((bits & 0xffu) != 0 && (bits & 0x7f800000u) != 0) return false;
  }
  // The largest magnitude, from the bits: for finite floats their order is the order of the bits.
  std::uint32_t largestBits = 0;
  for (int i = 0; i < windowSize_; ++i) {
    largestBits = std::max(largestBits, std::bit_cast<std::uint32_t>(window[i]) & 0x7fffffffu);
  }
  // Zeros (a constant window, answered without lags), infinities and NaNs lie on no useful grid.
  if (largestBits == 0 || largestBits >= 0x7f800000u) return false;
  const float largest = std::bit_cast<float>(largestBits);
  const int top = std::ilogb(largest);  // largest lies in [2^top, 2^(top+1))
  // On the grid 2^-(14-top) every magnitude is below 2^15. The grid one step finer holds only a
  // largest magnitude of exactly 2^top on a negative sample: -32768, as full-scale 16-bit audio has.
  if (largest == std::ldexp(1.0f, top) && loadOnGrid(window, 15 - top)) return true;
  return loadOnGrid(window, 14 - top);
}

bool IntegerWindow::loadOnGrid(const float* window, int exponent) {
  const double up = std::ldexp(1.0, exponent);
  for (int start = 0; start < windowSize_; start += kCheckStretch) {
    const int end = std::min(start + kCheckStretch, windowSize_);
    int offGrid = 0;
    for (int i = start; i < end; ++i) {
      const double m = static_cast<double>(window[i]) * up;  // a power of two: exact
      const auto v = static_cast<std::int32_t>(m);           // |m| < 2^16 here
      offGrid |= static_cast<int>(static_cast<double>(v) != m) |
                 static_cast<int>(static_cast<std::uint32_t>(v + 32768) > 65535u);
      samples_[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(v);
    }
    if (offGrid != 0) return false;
  }
  // 2^-2k is a normal double for every float grid, and so is each product with it: exact.
  unitValue_ = std::ldexp(1.0, -2 * exponent);
  buildIntegerForms();
  return true;
}

void IntegerWindow::buildIntegerForms() {
  const int n = windowSize_;
  for (int i = 0; i + 1 < n; ++i) {
    pairs_[static_cast<std::size_t>(i)] =
        packPair(samples_[static_cast<std::size_t>(i)], samples_[static_cast<std::size_t>(i + 1)]);
  }
  pairs_[static_cast<std::size_t>(n - 1)] = packPair(samples_[static_cast<std::size_t>(n - 1)], 0);

  const auto high = [](std::int16_t m) { return static_cast<std::int16_t>((m - static_cast<std::int8_t>(m)) / 256); };
  const auto low = [](std::int16_t m) { return static_cast<std::int16_t>(static_cast<std::int8_t>(m)); };
  for (std::size_t p = 0; p < highPairs_.size(); ++p) {
    const std::int16_t first = samples_[2 * p];
    const std::int16_t second = samples_[2 * p + 1];
    highPairs_[p] = packPair(high(first), high(second));
    lowPairs_[p] = packPair(low(first), low(second));
  }

  for (std::size_t i = 0; i < samples_.size(); ++i) {
    const std::int64_t m = samples_[i];
    squaresBefore_[i + 1] = squaresBefore_[i] + m * m;
  }
}


double IntegerWindow::rms() const {
  // Below 2^43 units: the sequential double sum is exact, so it equals this one.
  return std::sqrt(productValue(static_cast<double>(squaresBefore(windowSize_))) / windowSize_);
}

}  // namespace mivo
