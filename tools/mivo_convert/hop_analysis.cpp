#include "tools/mivo_convert/hop_analysis.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "engine/pitch_detector.h"
#include "engine/window_analyser.h"
#include "midi/chunked_hop_run.h"

namespace mivo {

namespace {

void analyseSequentially(std::span<const float> mono, double sampleRate, const HopSink& onHop,
                         const ProgressSink& onProgress) {
  ChunkedHopRun run(mono, sampleRate);
  do {
    const double fraction = run.step(onHop);
    if (onProgress) onProgress(fraction);
  } while (!run.done());
}

// Threads take hops in small batches so that fast (tonal) and slow (noisy) stretches of the
// file spread evenly.
constexpr std::int64_t kHopsPerBatch = 16;

void analyseInParallel(std::span<const float> mono, double sampleRate, int threads,
                       const HopSink& onHop, const ProgressSink& onProgress) {
  const DetectorSizing sizing = detectorSizing(sampleRate);
  const std::int64_t n = static_cast<std::int64_t>(mono.size());
  const std::int64_t window = sizing.windowSize;
  const std::int64_t step = std::max(sizing.hopSize, 1);  // a window under 4 samples hops every sample
  const std::int64_t hopCount = n >= window ? (n - window) / step + 1 : 0;
  auto positionOf = [&](std::int64_t k) { return window - 1 + k * step; };

  std::vector<HopResult> results(static_cast<std::size_t>(hopCount));
  std::atomic<std::int64_t> nextBatch{0};
  std::atomic<std::int64_t> hopsDone{0};
  auto work = [&](bool reportsProgress) {
    WindowAnalyser analyser;
    analyser.prepare(sizing.windowSize);
    for (std::int64_t first; (first = nextBatch.fetch_add(kHopsPerBatch)) < hopCount;) {
      const std::int64_t last = std::min(first + kHopsPerBatch, hopCount);
      for (std::int64_t k = first; k < last; ++k) {
        const float* windowStart = mono.data() + (positionOf(k) - window + 1);
        results[static_cast<std::size_t>(k)] = analyser.analyse(windowStart, sampleRate);
      }
      const std::int64_t done = hopsDone.fetch_add(last - first) + (last - first);
      if (reportsProgress && onProgress) onProgress(static_cast<double>(done) / static_cast<double>(hopCount));
    }
  };
  std::vector<std::jthread> helpers;
  for (int t = 1; t < threads; ++t) helpers.emplace_back(work, false);
  work(true);
  helpers.clear();  // joins

  for (std::int64_t k = 0; k < hopCount; ++k) onHop(results[static_cast<std::size_t>(k)], positionOf(k));
  if (onProgress) onProgress(1.0);
}

}  // namespace

void analyseHops(std::span<const float> mono, double sampleRate, int threads, const HopSink& onHop,
                 const ProgressSink& onProgress) {
  if (threads <= 1) {
    analyseSequentially(mono, sampleRate, onHop, onProgress);
  } else {
    analyseInParallel(mono, sampleRate, threads, onHop, onProgress);
  }
}

}  // namespace mivo
