// Bit-for-bit comparison of hop results (the struct has padding, so memcmp will not do).
#pragma once

#include <bit>
#include <cstdint>

#include "engine/hop_result.h"

namespace mivo::testing {

inline bool sameBits(const HopResult& a, const HopResult& b) {
  const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  return a.hasPitch == b.hasPitch && bits(a.frequencyHz) == bits(b.frequencyHz) &&
         bits(a.confidence) == bits(b.confidence) && bits(a.rms) == bits(b.rms);
}

}  // namespace mivo::testing
