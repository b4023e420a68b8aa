// The yardstick for mivo-convert's speed: the same pitch method (difference function,
// cumulative-mean normalisation, first dip below 0.15, parabolic refinement) written the plain
// way, in single precision, one lag after another, stopping at the bottom of the first dip.
// It prints one line per hop: the time in seconds and the frequency (0 without pitch).
#include <sndfile.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: plain_float_pitch AUDIOFILE\n");
    return 2;
  }
  SF_INFO info{};
  SNDFILE* file = sf_open(argv[1], SFM_READ, &info);
  if (!file) {
    std::fprintf(stderr, "plain_float_pitch: %s: %s\n", argv[1], sf_strerror(nullptr));
    return 1;
  }
  std::vector<float> frames(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_float(file, frames.data(), info.frames);
  sf_close(file);
  std::vector<float> mono(static_cast<std::size_t>(info.frames));
  for (std::size_t i = 0; i < mono.size(); ++i) {
    float sum = 0;
    for (int c = 0; c < info.channels; ++c) sum += frames[i * static_cast<std::size_t>(info.channels) + static_cast<std::size_t>(c)];
    mono[i] = sum / static_cast<float>(info.channels);
  }

  constexpr std::size_t kWindow = 2048, kHop = 512, kHalf = kWindow / 2;
  constexpr float kThreshold = 0.15f;
  std::vector<float> cmnd(kHalf);
  for (std::size_t end = kWindow; end <= mono.size(); end += kHop) {
    const float* x = mono.data() + (end - kWindow);
    float period = 0;
    float runningSum = 0;
    cmnd[0] = 1;
    for (std::size_t tau = 1; tau < kHalf; ++tau) {
      float diff = 0;
      for (std::size_t j = 0; j < kHalf; ++j) {
        const float d = x[j] - x[j + tau];
        diff += d * d;
      }
      runningSum += diff;
      cmnd[tau] = runningSum > 0 ? diff * static_cast<float>(tau) / runningSum : 1;
      // The bottom of the first dip below the threshold is known one lag after it.
      const std::size_t candidate = tau - 1;
      if (candidate >= 2 && cmnd[candidate] < kThreshold && cmnd[candidate] <= cmnd[tau]) {
        const float a = cmnd[candidate - 1], b = cmnd[candidate], c = cmnd[tau];
        const float curve = a + c - 2 * b;
        period = static_cast<float>(candidate) + (curve > 1e-9f ? 0.5f * (a - c) / curve : 0);
        break;
      }
    }
    std::printf("%.6f %.4f\n", static_cast<double>(end - 1) / info.samplerate,
                period > 0 ? info.samplerate / static_cast<double>(period) : 0.0);
  }
  return 0;
}
