/*
 * Folds channels one at a time into a float accumulator that has to start at zero. Planar and
 * interleaved input share the same step, so the same audio rounds to the same samples either way.
 */
#include "conversion/downmix.h"

#include <algorithm>

namespace mivo {

void addChannelToMono(std::span<float> mono, const float* samples, std::size_t stride,
                      int channelCount) {
  for (std::size_t i = 0; i < mono.size(); ++i) {
    // Two channels holding 0.5 and 0.25 take mono from 0 to 0.25, then to 0.375.
    mono[i] = static_cast<float>(static_cast<double>(mono[i]) +
                                 static_cast<double>(samples[i * stride]) / channelCount);
  }
}

std::vector<float> downmix(std::span<const std::span<const float>> channels) {
  if (channels.empty()) return {};
  // One channel is copied as it is.
  if (channels.size() == 1) return {channels[0].begin(), channels[0].end()};
  // The first channel's length decides how many samples are read from each channel.
  std::vector<float> mono(channels[0].size(), 0.0f);
  for (const auto& channel : channels) {
    addChannelToMono(mono, channel.data(), 1, static_cast<int>(channels.size()));
  }
  return mono;
}

void downmixInterleaved(const float* frames, std::size_t frameCount, int channelCount, float* mono) {
  if (channelCount == 1) {
    std::copy(frames, frames + frameCount, mono);
    return;
  }
  const std::span<float> block(mono, frameCount);
  std::fill(block.begin(), block.end(), 0.0f);
  for (int c = 0; c < channelCount; ++c) {
    // Channel c starts c samples in and steps one frame: stereo's second channel reads 1, 3, 5.
    addChannelToMono(block, frames + c, static_cast<std::size_t>(channelCount), channelCount);
  }
}

}  // namespace mivo
