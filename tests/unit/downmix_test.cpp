/*
 * Checks that the planar and the interleaved downmix give the same mono samples, compared as bit
 * patterns where rounding or the sign of zero matters. Channels are built as separate vectors; one
 * route hands them over as spans, the other interleaves them into frames and mixes block by block
 * behind samples already in the output. The expected values for three channels come from a scalar
 * model that rounds to float after each channel.
 */
#include "conversion/downmix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace mivo {
namespace {

// Comparing bit patterns tells 0.0f from -0.0f, which == calls equal.
std::vector<std::uint32_t> bitsOf(const std::vector<float>& values) {
  std::vector<std::uint32_t> bits;
  for (const float v : values) bits.push_back(std::bit_cast<std::uint32_t>(v));
  return bits;
}

std::vector<float> downmixPlanar(const std::vector<std::vector<float>>& channels) {
  std::vector<std::span<const float>> spans(channels.begin(), channels.end());
  return downmix(spans);
}

// Frame order, so {1, 2} and {3, 4} give 1, 3, 2, 4. The length comes from channel 0, so there
// must be at least one channel and none may be shorter than the first.
std::vector<float> interleave(const std::vector<std::vector<float>>& channels) {
  std::vector<float> frames;
  for (std::size_t i = 0; i < channels[0].size(); ++i) {
    for (const auto& channel : channels) frames.push_back(channel[i]);
  }
  return frames;
}

// Mixes in uneven blocks after what the vector already holds, as a file reader does.
std::vector<float> downmixInBlocks(const std::vector<std::vector<float>>& channels,
                                   const std::vector<float>& alreadyThere) {
  const int channelCount = static_cast<int>(channels.size());
  const std::vector<float> frames = interleave(channels);
  const std::size_t frameCount = channels[0].size();
  std::vector<float> mono = alreadyThere;
  mono.resize(alreadyThere.size() + frameCount, 1.0f);  // the mix must not add to what is there
  std::size_t done = 0;
  // Block sizes run 1, 3, 5 and so on, the last cut to what is left: 7 frames go as 1, 3 and 3.
  for (std::size_t block = 1; done < frameCount; block += 2) {
    const std::size_t n = std::min(block, frameCount - done);
    // The input advances by whole frames, the output by one sample a frame.
    downmixInterleaved(frames.data() + done * channels.size(), n, channelCount,
                       mono.data() + alreadyThere.size() + done);
    done += n;
  }
  return mono;
}

// Rounding the running sum to float after each channel makes the result depend on the order of a,
// b and c.
float stepByStep(float a, float b, float c) {
  float sum = 0;
  for (const float x : {a, b, c}) sum = static_cast<float>(static_cast<double>(sum) + static_cast<double>(x) / 3);
  return sum;
}

// Deterministic floats over several binades, both signs.
std::vector<float> testValues(std::size_t count) {
  std::vector<float> values;
  // The state must not be zero, since shifts and xors would keep it there.
  std::uint64_t x = 0x2545F4914F6CDD1Dull;
  for (std::size_t i = 0; i < count; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // The top 53 bits fit a double exactly; dividing by 2^53 gives [0, 1), which is then stretched
    // to [-1, 1).
    const double unit = static_cast<double>(x >> 11) / 0x1p53 * 2 - 1;
    values.push_back(static_cast<float>(unit * static_cast<double>(1u << (i % 5))));
  }
  return values;
}

TEST(Downmix, OneChannelIsCopiedBitForBit) {
  // The -0.0f matters most: added to a sum that starts at 0 it would come out as +0.0f.
  const std::vector<float> channel{0.0f, -0.0f, 1.0f / 3, -0.75f, std::numeric_limits<float>::denorm_min(),
                                   -std::numeric_limits<float>::infinity(), 3.0e38f};
  EXPECT_EQ(bitsOf(downmixPlanar({channel})), bitsOf(channel));
  EXPECT_EQ(bitsOf(downmixInBlocks({channel}, {})), bitsOf(channel));
}

TEST(Downmix, OppositeChannelsCancel) {
  // Three times the smallest denormal halves to 1.5 units, which rounds to 2 in float; adding -1.5
  // leaves 0.5, a tie that rounds to 0.
  const std::vector<float> left{0.5f, -1.0f, 1.0f / 3, 3.0e38f, std::numeric_limits<float>::denorm_min(),
                                3 * std::numeric_limits<float>::denorm_min(), 0.1f};
  std::vector<float> right;
  for (const float v : left) right.push_back(-v);
  for (const float v : downmixPlanar({left, right})) EXPECT_EQ(v, 0.0f);
  for (const float v : downmixInBlocks({left, right}, {})) EXPECT_EQ(v, 0.0f);
}

TEST(Downmix, ThreeChannelsRoundToFloatAfterEachChannel) {
  // Keep only the frames where a single double sum or the reverse channel order gives another
  // float, so that each of those orders fails here.
  const std::vector<float> pool = testValues(30000);
  std::vector<std::vector<float>> channels(3);
  std::vector<float> expected;
  int differsFromDoubleSum = 0;
  int differsFromReverse = 0;
  for (std::size_t i = 0; i + 2 < pool.size(); i += 3) {
    const float a = pool[i], b = pool[i + 1], c = pool[i + 2];
    const float want = stepByStep(a, b, c);
    const bool vsDouble = want != static_cast<float>(static_cast<double>(a) / 3 + static_cast<double>(b) / 3 +
                                                     static_cast<double>(c) / 3);
    const bool vsReverse = want != stepByStep(c, b, a);
    if (!vsDouble && !vsReverse) continue;
    differsFromDoubleSum += vsDouble;
    differsFromReverse += vsReverse;
    channels[0].push_back(a);
    channels[1].push_back(b);
    channels[2].push_back(c);
    expected.push_back(want);
  }
  // With too few kept frames the comparisons below could pass without telling the orders apart.
  ASSERT_GE(differsFromDoubleSum, 10);
  ASSERT_GE(differsFromReverse, 10);

  EXPECT_EQ(bitsOf(downmixPlanar(channels)), bitsOf(expected));

  const std::vector<float> alreadyThere{0.25f, -2.0f};
  std::vector<float> appended = alreadyThere;
  appended.insert(appended.end(), expected.begin(), expected.end());
  EXPECT_EQ(bitsOf(downmixInBlocks(channels, alreadyThere)), bitsOf(appended));
}

TEST(Downmix, NoChannelsGiveNothing) { EXPECT_TRUE(downmix({}).empty()); }

}  // namespace
}  // namespace mivo
