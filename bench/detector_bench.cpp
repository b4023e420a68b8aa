// Detector throughput: hops per second and squared differences per second, beside this machine's
// floating-point add throughput, which bounds the wide difference kernel (each squared difference
// costs a subtraction and an addition on the add ports, and a multiplication). The exact integer
// path for integer samples is not bound by it; its figures count the definition's squared
// differences all the same, so that the two read side by side.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/difference_function.h"
#include "engine/exact_difference.h"
#include "engine/integer_window.h"
#include "engine/lagged_products.h"
#include "engine/pitch_detector.h"
#include "engine/window_analyser.h"
#include "signals.h"

namespace {

using namespace mivo;
using testing::noise;
using testing::quantised;
using testing::sine;

// Pushes one second of signal through a detector; counts hops and the lags actually computed.
void runDetector(benchmark::State& state, const std::vector<float>& signal, double rate,
                 const LaggedProductKernel* integerKernel = fastestLaggedProductKernel()) {
  PitchDetector detector;
  double hops = 0;
  double squaredDifferences = 0;
  for (auto _ : state) {
    detector.prepare(rate, 60, fastestDifferenceKernel(), integerKernel);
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

// 16-bit samples as a file gives them, with the integer path (second argument 1) and without it.
void BM_Detector16BitNoise(benchmark::State& state) {
  const auto rate = static_cast<double>(state.range(0));
  const bool integer = state.range(1) != 0;
  state.SetLabel(integer ? "integer path" : "wide kernel");
  runDetector(state, quantised(noise(static_cast<std::size_t>(rate), 0.9), 16), rate,
              integer ? fastestLaggedProductKernel() : nullptr);
}
void BM_Detector16BitTone440(benchmark::State& state) {
  const auto rate = static_cast<double>(state.range(0));
  const bool integer = state.range(1) != 0;
  state.SetLabel(integer ? "integer path" : "wide kernel");
  runDetector(state, quantised(sine(440, rate, static_cast<std::size_t>(rate)), 16), rate,
              integer ? fastestLaggedProductKernel() : nullptr);
}
BENCHMARK(BM_Detector16BitNoise)->ArgsProduct({{44100, 48000, 96000}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Detector16BitTone440)->ArgsProduct({{44100}, {1, 0}})->Unit(benchmark::kMillisecond);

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

// The same window in 16-bit samples through each integer kernel, every lag over the whole summed
// range: the lagged products, the energies and the assembly, without the work shared between hops.
void BM_LaggedProductKernel(benchmark::State& state) {
  const LaggedProductKernel& kernel =
      availableLaggedProductKernels()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(kernel.name);
  constexpr int kTauMax = 1024;
  const std::vector<float> samples = quantised(noise(2 * kTauMax, 0.9), 16);
  IntegerWindow window;
  window.prepare(2 * kTauMax);
  window.load(samples.data());
  ExactDifference exact;
  exact.prepare(2 * kTauMax, kernel);
  std::vector<double> sums(kMaxBlockLags);
  for (auto _ : state) {
    exact.begin(window);  // the same samples again: no shift, so nothing is reused
    for (int first = 1; first < kTauMax; first += kernel.blockLags) {
      exact.computeBlock(first, sums.data());
      benchmark::DoNotOptimize(sums.data());
    }
  }
  state.counters["sqdiff/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * (kTauMax - 1) * kTauMax, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LaggedProductKernel)
    ->DenseRange(0, static_cast<int>(availableLaggedProductKernels().size()) - 1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
