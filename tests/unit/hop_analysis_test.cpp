/*
 * Runs the hop analysis over one mono signal with different thread counts, read sizes and windows
 * of hops, and demands the positions and result bits of the single-threaded run. The signal goes
 * in through a reader that may return less than it was asked for; hops and progress come back
 * through two callbacks that fill vectors.
 */
#include "tools/mivo_convert/hop_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "same_bits.h"
#include "signals.h"

namespace mivo {
namespace {

struct Hop {
  HopResult result;
  std::int64_t position;
};

// A stream over a buffer that hands out at most `readSize` samples per read, so that reads end
// anywhere inside a window of hops.
MonoReader readerOf(const std::vector<float>& mono, std::size_t readSize) {
  // The read position lives in the callable, hence mutable, and a copy of the reader would carry
  // its own position. The samples are held by reference and must outlive it. Once they are used
  // up, each read returns 0.
  return [&mono, readSize, pos = std::size_t{0}](std::span<float> into) mutable {
    const std::size_t n = std::min({into.size(), readSize, mono.size() - pos});
    std::copy_n(mono.begin() + static_cast<std::ptrdiff_t>(pos), n, into.begin());
    pos += n;
    return n;
  };
}

std::vector<Hop> run(const std::vector<float>& mono, double rate, int threads, std::size_t readSize = 65536,
                     std::int64_t hopsPerWindow = 0, std::vector<std::int64_t>* progress = nullptr) {
  std::vector<Hop> hops;
  analyseHops(
      readerOf(mono, readSize), rate, 60, threads,
      [&](const HopResult& hop, std::int64_t pos) { hops.push_back({hop, pos}); },
      [&](std::int64_t done) {
        if (progress) progress->push_back(done);
      },
      hopsPerWindow);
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

void expectSameHops(const std::vector<Hop>& actual, const std::vector<Hop>& expected, const std::string& what) {
  // The sizes are settled first so that the indexing below stays in range. A failed ASSERT leaves
  // this helper but not the test that called it.
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t k = 0; k < expected.size(); ++k) {
    ASSERT_EQ(actual[k].position, expected[k].position) << what << " hop " << k;
    ASSERT_TRUE(testing::sameBits(actual[k].result, expected[k].result)) << what << " hop " << k;
  }
}

TEST(AnalyseHops, ParallelRunsEqualTheSequentialRunBitForBit) {
  for (const double rate : {44100.0, 96000.0}) {
    const auto signal = mixedSignal(rate);
    std::vector<std::int64_t> progress;
    const std::vector<Hop> sequential = run(signal, rate, 1, 65536, 0, &progress);
    // The signal has 170000 samples, so reads of 65536 give three reports. A length that is an
    // exact multiple is expected to give one more, as its last full read does not yet show the
    // end.
    EXPECT_EQ(progress.size(), (signal.size() + 65535) / 65536 + (signal.size() % 65536 == 0));
    EXPECT_EQ(progress.back(), static_cast<std::int64_t>(signal.size()));
    ASSERT_GT(sequential.size(), 100u);
    for (const int threads : {2, 3, 7}) {
      expectSameHops(run(signal, rate, threads), sequential, std::to_string(threads) + " threads");
    }
  }
}

// Small windows of hops make the stream cross many window ends; reads of odd sizes end inside
// windows, inside hops and inside the samples one window carries over to the next.
TEST(AnalyseHops, StreamedWindowsEqualTheSequentialRunWhereverReadsAndWindowsEnd) {
  const double rate = 44100;
  const auto signal = mixedSignal(rate);
  const std::vector<Hop> sequential = run(signal, rate, 1, 1000);
  struct Case {
    int threads;
    std::size_t readSize;
    std::int64_t hopsPerWindow;
  };
  // Reads of 2047 and 4097 samples are one off the 2048-sample window and its double, so read ends
  // drift against the windows. The last case hands out a single sample at a time.
  const Case cases[] = {{2, 1000, 1}, {2, 4097, 5}, {3, 511, 16}, {7, 65536, 33}, {3, 2047, 0}, {2, 1, 3}};
  for (const Case& c : cases) {
    std::vector<std::int64_t> progress;
    expectSameHops(run(signal, rate, c.threads, c.readSize, c.hopsPerWindow, &progress), sequential,
                   std::to_string(c.threads) + " threads, reads of " + std::to_string(c.readSize) + ", windows of " +
                       std::to_string(c.hopsPerWindow) + " hops");
    // Reports may repeat a position but not go back. Their number is left open here.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), static_cast<std::int64_t>(signal.size()));
  }
}

TEST(AnalyseHops, ShorterThanOneWindowGivesNoHop) {
  // 2047 is one sample short of a window at 44.1 kHz. Even an empty stream must report progress
  // once, since back() needs an element.
  for (const std::size_t length : {0u, 1u, 2047u}) {
    const auto signal = testing::sine(440, 44100, length);
    for (const int threads : {1, 2}) {
      std::vector<std::int64_t> progress;
      EXPECT_TRUE(run(signal, 44100, threads, 65536, 0, &progress).empty());
      EXPECT_EQ(progress.back(), static_cast<std::int64_t>(length));
    }
  }
}

}  // namespace
}  // namespace mivo
