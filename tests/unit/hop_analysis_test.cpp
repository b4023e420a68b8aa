#include "tools/mivo_convert/hop_analysis.h"

#include <gtest/gtest.h>

#include <vector>

#include "same_bits.h"
#include "signals.h"

namespace mivo {
namespace {

struct Hop {
  HopResult result;
  std::int64_t position;
};

std::vector<Hop> run(const std::vector<float>& mono, double rate, int threads, std::vector<double>* progress = nullptr) {
  std::vector<Hop> hops;
  analyseHops(
      mono, rate, threads, [&](const HopResult& hop, std::int64_t pos) { hops.push_back({hop, pos}); },
      [&](double fraction) {
        if (progress) progress->push_back(fraction);
      });
  return hops;
}

// Tones, sweeps, noise and silence, long enough for several chunks of the sequential run.
std::vector<float> mixedSignal(double rate) {
  std::vector<float> signal;
  for (const auto& part : {testing::sine(220, rate, 30000), testing::chirp(70, 900, rate, 50000),
                           testing::noise(40000, 0.2), std::vector<float>(20000, 0.0f),
                           testing::square(98, rate, 30000, 1.0)}) {
    signal.insert(signal.end(), part.begin(), part.end());
  }
  return signal;
}

TEST(AnalyseHops, ParallelRunsEqualTheSequentialRunBitForBit) {
  for (const double rate : {44100.0, 96000.0}) {
    const auto signal = mixedSignal(rate);
    std::vector<double> progress;
    const std::vector<Hop> sequential = run(signal, rate, 1, &progress);
    EXPECT_EQ(progress.size(), (signal.size() + 65535) / 65536);
    EXPECT_EQ(progress.back(), 1.0);
    for (const int threads : {2, 3, 7}) {
      const std::vector<Hop> parallel = run(signal, rate, threads);
      ASSERT_EQ(parallel.size(), sequential.size()) << threads;
      for (std::size_t k = 0; k < sequential.size(); ++k) {
        ASSERT_EQ(parallel[k].position, sequential[k].position) << threads << " hop " << k;
        ASSERT_TRUE(testing::sameBits(parallel[k].result, sequential[k].result))
            << threads << " hop " << k;
      }
    }
  }
}

TEST(AnalyseHops, ShorterThanOneWindowGivesNoHop) {
  const auto signal = testing::sine(440, 44100, 2047);
  for (const int threads : {1, 2}) {
    std::vector<double> progress;
    EXPECT_TRUE(run(signal, 44100, threads, &progress).empty());
    EXPECT_EQ(progress.back(), 1.0);
  }
}

}  // namespace
}  // namespace mivo
