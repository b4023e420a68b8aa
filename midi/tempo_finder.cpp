#include "midi/tempo_finder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

#include "midi/file_tempo.h"

namespace mivo {

namespace {

// The tempi searched, each this ratio above the last: close enough that the least-squares fit
// that follows starts from lines that drift less than half a sixteenth over a minute's take.
constexpr double kSlowest = 40;
constexpr double kFastest = 240;
constexpr double kTempoRatio = 1.001;
constexpr int kPhases = 48;
constexpr int kBins = 96;  // places within a beat

// How far an onset lies from its line as the detector places it, in seconds.
constexpr double kOnsetSpread = 0.02;

// A beat counts more than its eighths, which count more than its sixteenths.
constexpr double kBeatWeight = 1.0;
constexpr double kEighthWeight = 0.8;
constexpr double kSixteenthWeight = 0.5;

// Tempi far from a moderate one are less likely for the same fit (in octaves from it).
constexpr double kLikeliestBpm = 100;
constexpr double kTempoSpreadOctaves = 2;

// A gap between onsets this near (in seconds) to a whole number of sixteenths is one, for the
// confidence.
constexpr double kOnLine = 0.03;
// A steady beat needs a few onsets, a fit well beyond chance and gaps that are whole sixteenths
// beyond chance too: onsets at random pass neither, and each alone let through tempi that were
// wrong, as measured.
constexpr int kFewestOnsets = 6;
constexpr double kLeastFit = 0.2;
constexpr double kLeastConfidence = 0.15;

struct Onset {
  double seconds;
  double weight;
};

// How well the onsets keep to a grid of period seconds at each of kPhases phases, beyond what
// onsets placed at random would: the onsets' places within the beat, gathered in bins, against
// a bump at each line.
std::array<double, kPhases> fits(const std::vector<Onset>& onsets, double period, double weightSum) {
  std::array<double, kBins> within{};
  for (const Onset& onset : onsets) {
    const double beats = onset.seconds / period;
    within[static_cast<std::size_t>((beats - std::floor(beats)) * kBins) % kBins] += onset.weight;
  }
  const double spreadBeats = kOnsetSpread / period;
  std::array<double, kBins> bump{};  // by the distance in bins after a beat's line
  for (int b = 0; b < kBins; ++b) {
    for (int line = 0; line < 4; ++line) {
      const double weight = line == 0 ? kBeatWeight : line == 2 ? kEighthWeight : kSixteenthWeight;
      const double off = std::remainder((b + 0.5) / kBins - line / 4.0, 1.0) / spreadBeats;
      bump[static_cast<std::size_t>(b)] += weight * std::exp(-0.5 * off * off);
    }
  }
  const double chance = std::accumulate(bump.begin(), bump.end(), 0.0) / kBins;
  std::array<double, kPhases> scores{};
  for (int p = 0; p < kPhases; ++p) {
    const int shift = p * kBins / kPhases;
    double score = 0;
    for (int b = 0; b < kBins; ++b) score += within[static_cast<std::size_t>(b)] * bump[static_cast<std::size_t>((b - shift + kBins) % kBins)];
    scores[static_cast<std::size_t>(p)] = score / weightSum - chance;
  }
  return scores;
}

// Fits the period and phase to the sixteenth lines the onsets are nearest to (least squares),
// leaving out onsets far from any.
void refine(const std::vector<Onset>& onsets, double& period, double& phase) {
  for (int round = 0; round < 4; ++round) {
    double sw = 0, sk = 0, st = 0, skk = 0, skt = 0;
    const double step = period / 4;
    for (const Onset& onset : onsets) {
      const double k = std::round((onset.seconds - phase) / step);
      if (std::abs(onset.seconds - phase - k * step) > step / 3) continue;
      sw += onset.weight;
      sk += onset.weight * k;
      st += onset.weight * onset.seconds;
      skk += onset.weight * k * k;
      skt += onset.weight * k * onset.seconds;
    }
    const double determinant = sw * skk - sk * sk;
    if (determinant <= 0) return;
    const double slope = (sw * skt - sk * st) / determinant;
    if (slope <= 0) return;
    phase = (st - slope * sk) / sw;
    period = slope * 4;
  }
}

// The share of the gaps between one onset and the next that are a whole number of sixteenths,
// beyond the share that gaps at random would be: unlike the fit, this owes nothing to the tempo
// and phase having been chosen for these onsets, so onsets at random score near nothing.
double confidenceOf(const std::vector<Onset>& onsets, double period) {
  const double step = period / 4;
  const double tolerance = std::min(kOnLine, step / 5);
  double on = 0, all = 0;
  for (std::size_t i = 1; i < onsets.size(); ++i) {
    const double gap = (onsets[i].seconds - onsets[i - 1].seconds) / step;
    const double weight = std::min(onsets[i].weight, onsets[i - 1].weight);
    if (std::abs(gap - std::round(gap)) * step <= tolerance) on += weight;
    all += weight;
  }
  const double chance = 2 * tolerance / step;
  return std::clamp((on / all - chance) / (1 - chance), 0.0, 1.0);
}

}  // namespace

TempoEstimate findTempo(std::span<const NoteEvent> events, double sampleRate) {
  std::vector<Onset> onsets;
  double weightSum = 0;
  for (const NoteEvent& event : events) {
    if (event.type != NoteEventType::On) continue;
    // A louder onset is more likely a beat's.
    const double weight = 0.5 + event.velocity / 254.0;
    onsets.push_back({static_cast<double>(event.sampleIndex) / sampleRate, weight});
    weightSum += weight;
  }
  if (static_cast<int>(onsets.size()) < kFewestOnsets) return {};

  double bestScore = -1e300, period = 0, phase = 0;
  for (double bpm = kSlowest; bpm <= kFastest; bpm *= kTempoRatio) {
    const double p = 60 / bpm;
    const double octaves = std::log2(bpm / kLikeliestBpm) / kTempoSpreadOctaves;
    const double likelihood = std::exp(-0.5 * octaves * octaves);
    const std::array<double, kPhases> scores = fits(onsets, p, weightSum);
    for (int i = 0; i < kPhases; ++i) {
      const double score = scores[static_cast<std::size_t>(i)] * likelihood;
      if (score > bestScore) {
        bestScore = score;
        period = p;
        phase = p * i / kPhases;
      }
    }
  }
  refine(onsets, period, phase);
  TempoEstimate found;
  found.bpm = 60 / period;
  found.firstBeatSeconds = phase - std::floor(phase / period) * period;
  found.confidence = confidenceOf(onsets, period);
  found.steady = bestScore >= kLeastFit && found.confidence >= kLeastConfidence && found.bpm >= kLowestBpm &&
                 found.bpm <= kHighestBpm;
  return found;
}

}  // namespace mivo
