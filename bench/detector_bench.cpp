// Detector throughput: hops per second and squared differences per second, beside this machine's
// floating-point add throughput, which bounds the difference function (each squared difference
// costs a subtraction and an addition on the add ports, and a multiplication).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/difference_function.h"
#include "engine/pitch_detector.h"
#include "engine/window_analyser.h"
#include "signals.h"

namespace {

using namespace mivo;
using testing::noise;
using testing::sine;

// Pushes one second of signal through a detector; counts hops and the lags actually computed.
void runDetector(benchmark::State& state, const std::vector<float>& signal, double rate) {
  PitchDetector detector;
  double hops = 0;
  double squaredDifferences = 0;
  for (auto _ : state) {
    detector.prepare(rate);
    detector.pushSamples(signal, [&](const HopResult& hop, std::size_t) {
      benchmark::DoNotOptimize(hop);
      hops += 1;
      const WindowAnalyser& a = detector.analyser();
      squaredDifferences += static_cast<double>(std::max(a.computedLags() - 1, 0)) * a.tauMax();
    });
  }
  state.counters["hops/s"] = benchmark::Counter(hops, benchmark::Counter::kIsRate);
  state.counters["sqdiff/s"] = benchmark::Counter(squaredDifferences, benchmark::Counter::kIsRate);
  state.counters["realtime_x"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(signal.size()) / rate,
                         benchmark::Counter::kIsRate);
}

void BM_DetectorNoise(benchmark::State& state) {
  const auto rate = static_cast<double>(state.range(0));
  runDetector(state, noise(static_cast<std::size_t>(rate)), rate);
}
void BM_DetectorTone440(benchmark::State& state) {
  const auto rate = static_cast<double>(state.range(0));
  runDetector(state, sine(440, rate, static_cast<std::size_t>(rate)), rate);
}
BENCHMARK(BM_DetectorNoise)->Arg(44100)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectorTone440)->Arg(44100)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

// The full difference function of one 2048-sample window (1023 lags x 1024 terms) per kernel.
void BM_DifferenceKernel(benchmark::State& state) {
  const DifferenceKernel& kernel = availableDifferenceKernels()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(kernel.name);
  constexpr int kTauMax = 1024;
  const std::vector<float> samples = noise(2 * kTauMax);
  std::vector<double> window(samples.begin(), samples.end());
  window.resize(window.size() + kMaxBlockLags, 0.0);
  std::vector<double> sums(kMaxBlockLags);
  for (auto _ : state) {
    for (int first = 1; first < kTauMax; first += kernel.blockLags) {
      kernel.computeBlock(window.data(), kTauMax, first, sums.data());
      benchmark::DoNotOptimize(sums.data());
    }
  }
  state.counters["sqdiff/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * (kTauMax - 1) * kTauMax, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DifferenceKernel)
    ->DenseRange(0, static_cast<int>(availableDifferenceKernels().size()) - 1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
