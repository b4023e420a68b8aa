// Test signals, generated in double and stored as 32-bit samples.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace mivo::testing {

inline std::vector<float> sine(double freq, double rate, std::size_t count, double amplitude = 0.5) {
  std::vector<float> s(count);
  for (std::size_t i = 0; i < count; ++i) {
    s[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * freq * static_cast<double>(i) / rate));
  }
  return s;
}

// A sweep from f0 to f1 over the whole length.
inline std::vector<float> chirp(double f0, double f1, double rate, std::size_t count,
                                double amplitude = 0.5) {
  std::vector<float> s(count);
  const double seconds = static_cast<double>(count) / rate;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double phase = 2 * std::numbers::pi * (f0 * t + (f1 - f0) * t * t / (2 * seconds));
    s[i] = static_cast<float>(amplitude * std::sin(phase));
  }
  return s;
}

// Deterministic white noise in [-amplitude, amplitude].
inline std::vector<float> noise(std::size_t count, double amplitude = 0.5, std::uint64_t seed = 1) {
  std::vector<float> s(count);
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (auto& v : s) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    v = static_cast<float>(amplitude * (static_cast<double>(x >> 11) / 0x1p53 * 2 - 1));
  }
  return s;
}

// The signal as a converter reads a file of `bits`-bit integer samples: rounded to the grid
// 2^-(bits-1) and held within [-1, 1 - 2^-(bits-1)].
inline std::vector<float> quantised(std::vector<float> s, int bits) {
  const double steps = std::ldexp(1.0, bits - 1);
  for (auto& v : s) v = static_cast<float>(std::clamp(std::round(v * steps), -steps, steps - 1) / steps);
  return s;
}

inline std::vector<float> square(double freq, double rate, std::size_t count, double amplitude = 1.0) {
  std::vector<float> s(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double cycles = freq * static_cast<double>(i) / rate;
    s[i] = static_cast<float>(cycles - std::floor(cycles) < 0.5 ? amplitude : -amplitude);
  }
  return s;
}

}  // namespace mivo::testing
