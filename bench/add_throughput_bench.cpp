// The machine's limit for the difference function: double-precision vector additions per second
// on one core, from enough independent chains to keep every add port busy. A squared difference
// needs two of them, so half this rate is the most squared differences a core can do.
#include <benchmark/benchmark.h>

namespace {

constexpr int kChains = 12;

typedef double Vec2 __attribute__((vector_size(16)));
typedef double Vec4 __attribute__((vector_size(32)));

// Inlined into each caller so that it is compiled for the caller's instruction set.
template <class Vec>
__attribute__((always_inline)) inline double independentAdds(long rounds) {
  Vec acc[kChains];
  for (int c = 0; c < kChains; ++c) acc[c] = Vec{} + c;
  Vec step = Vec{} + 1e-9;
  benchmark::DoNotOptimize(step);
  for (long r = 0; r < rounds; ++r) {
    for (int c = 0; c < kChains; ++c) acc[c] += step;
  }
  double sum = 0;
  for (int c = 0; c < kChains; ++c) sum += acc[c][0];
  return sum;
}

__attribute__((target("avx2"))) double independentAddsAvx2(long rounds) { return independentAdds<Vec4>(rounds); }
double independentAddsSse2(long rounds) { return independentAdds<Vec2>(rounds); }

void BM_AddThroughput(benchmark::State& state) {
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2");
  state.SetLabel(avx2 ? "avx2, 4 lanes" : "sse2, 2 lanes");
  constexpr long kRounds = 1 << 16;
  for (auto _ : state) {
    benchmark::DoNotOptimize(avx2 ? independentAddsAvx2(kRounds) : independentAddsSse2(kRounds));
  }
  const double lanes = avx2 ? 4 : 2;
  const double adds = static_cast<double>(state.iterations()) * kRounds * kChains * lanes;
  state.counters["adds/s"] = benchmark::Counter(adds, benchmark::Counter::kIsRate);
  state.counters["sqdiff_limit/s"] = benchmark::Counter(adds / 2, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AddThroughput)->Unit(benchmark::kMillisecond);

}  // namespace
