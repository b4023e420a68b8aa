// The time to answer the page's requests on the internal origin, decompression included, with
// nothing but the standard library, so the same program runs natively and as mivo.exe's code
// under wine: bench/windows/compare_answer_time.sh runs the two side by side.
// Prints, for each address, the median time of one answer over many rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "shell/embedded_assets.h"
#include "shell/internal_origin.h"

namespace {

double medianMicroseconds(const char* url) {
  constexpr int kRounds = 31;
  constexpr int kAnswersPerRound = 200;
  const mivo::shell::AssetStore& assets = mivo::shell::embeddedAssets();
  std::vector<double> rounds;
  std::size_t bytes = 0;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kAnswersPerRound; ++i) bytes += mivo::shell::answerRequest(assets, url).body.size();
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    rounds.push_back(elapsed.count() / kAnswersPerRound);
  }
  if (bytes == 0) std::puts("no bytes answered");
  std::nth_element(rounds.begin(), rounds.begin() + kRounds / 2, rounds.end());
  return rounds[kRounds / 2];
}

}  // namespace

int main() {
  for (const char* url : {"http://mivo.localhost/index.html", "http://mivo.localhost/manifest.json"}) {
    std::printf("%-40s %8.1f us\n", url, medianMicroseconds(url));
  }
}
