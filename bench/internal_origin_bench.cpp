// The time to answer the page's requests on the internal origin, decompression included.
#include <benchmark/benchmark.h>

#include "shell/embedded_assets.h"
#include "shell/internal_origin.h"

namespace {

// Times whole answers for one address; the byte rate reported beside the time counts the bodies as
// answered.
void BM_AnswerRequest(benchmark::State& state, const char* url) {
  // Fetched before the timed loop, so that any work done on first use stays out of the
  // measurement.
  const mivo::shell::AssetStore& assets = mivo::shell::embeddedAssets();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const mivo::shell::Response response = mivo::shell::answerRequest(assets, url);
    bytes += response.body.size();
    benchmark::DoNotOptimize(response.body.data());
  }
  // Takes the total over all iterations, not the bytes of one answer.
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK_CAPTURE(BM_AnswerRequest, index_html, "http://mivo.localhost/index.html")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AnswerRequest, manifest_json, "http://mivo.localhost/manifest.json")->Unit(benchmark::kMicrosecond);

}  // namespace
