// Mixes channels to mono the way the converter defines it: channel by channel, each sample
// divided by the channel count and added in double, the sum rounded to 32 bits after every
// channel. The rounding order is part of the result, so no other summation order is allowed.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace mivo {

// Adds one channel into mono: samples[i * stride] / channelCount for i < mono.size().
void addChannelToMono(std::span<float> mono, const float* samples, std::size_t stride,
                      int channelCount);

// Planar channels of equal length.
std::vector<float> downmix(std::span<const std::span<const float>> channels);

// Interleaved frames, as audio file readers deliver them, into mono[0 .. frameCount).
void downmixInterleaved(const float* frames, std::size_t frameCount, int channelCount, float* mono);

}  // namespace mivo
