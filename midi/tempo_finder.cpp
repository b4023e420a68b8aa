#include "midi/tempo_finder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "midi/file_tempo.h"

namespace mivo {

namespace {

// The tempi searched, each this ratio above the last: close enough that the least-squares fit
// that follows starts from lines that drift less than half a sixteenth over a minute's take.
constexpr double kSlowest = 40;
constexpr double kFastest = 240;
constexpr double kTempoRatio = 1.001;
constexpr int kBins = 96;  // places within a beat, and the phases tried

// How far a detected onset lies from its line, in seconds: each tempo is tried with each, and
// keeps the one its onsets fit best, since a clean attack and a slow one (a choir, a bowed
// string) scatter by several times as much.
constexpr std::array<double, 3> kOnsetSpreads{0.015, 0.025, 0.04};

// Of the onsets on a grid, the share on its beats, its eighths and each of its two other
// sixteenths: a melody's notes start on beats more often than off them. A take with sixteenths
// then fits its own tempo clearly better than half of it, where they fall between lines.
constexpr double kBeatShare = 0.45;
constexpr double kEighthShare = 0.3;
constexpr double kSixteenthShare = (1 - kBeatShare - kEighthShare) / 2;
// The share of onsets that keep to no line (a blip, a note found twice): without it, a single
// stray onset would rule a tempo out.
constexpr double kStray = 0.2;

// Tempi far from a moderate one are less likely: half a nat per onset at an octave from it. A
// sparser grid always fits the same onsets a little better (a take of plain eighths fits as
// sixteenths at half its tempo), by a share of each onset's fit, so the prior weighs per onset
// too, or it would lose to that in every long take.
constexpr double kLikeliestBpm = 110;
constexpr double kTempoSpreadOctaves = 1;

// The gaps from each onset to the next two are whole numbers of sixteenths too, and a gap is
// measured between two notes only: it is not moved by a detector that places every note of a run
// late, which throws the whole grid's fit off. Gaps are counted up to this many seconds, between
// the shortest gap a detector leaves and the longest that still says something about the grid.
constexpr double kShortestGap = 0.03;
constexpr double kLongestGap = 2;
constexpr int kGapReach = 2;
constexpr double kSkippingGapWeight = 0.5;  // a gap over a note says less than one between two
constexpr int kLongestGapSixteenths = 16;

// Notes shorter than this are often blips or a note's pitch found twice; louder notes are more
// likely a beat's.
constexpr double kShortNote = 0.06;

// A gap between onsets this near (in seconds, or nearer than 1.5 spreads of the onsets found) to
// a whole number of sixteenths is one, for the confidence.
constexpr double kOnLine = 0.03;
constexpr double kOnLineSpreads = 1.5;
// A steady beat needs a few onsets, a fit well beyond chance and gaps that are whole sixteenths
// beyond chance too: each alone let through tempi that were wrong, as measured. The fit of the
// gaps gains a little by chance with every onset, as the tempo is chosen for them, so the least
// fit grows with the onsets: with these, about one take of random onsets in twenty passes both,
// half as many as the finder let through when it fitted the onsets' places alone.
constexpr int kFewestOnsets = 6;
constexpr double kLeastFit = 6;  // nats
constexpr double kLeastFitPerOnset = 0.15;
constexpr double kLeastConfidence = 0.1;
// The tempo is found from a take's first onsets, a few minutes of playing: a steady beat shows
// well within them, and the fit's cost grows with the onsets while the page waits for it (an
// hour's take took seconds).
constexpr std::size_t kMostOnsets = 512;

struct Onset {
  double seconds;
  double weight;
};

double gaussian(double off, double spread) {
  const double z = off / spread;
  return std::exp(-0.5 * z * z) / (spread * std::sqrt(2 * std::numbers::pi));
}

// The log of how much likelier an onset is at each place within the beat (by bin after a beat's
// line) if the take keeps to the grid than if its onsets fell anywhere: a log-likelihood rather
// than a count of onsets near lines, so that an onset far from every line counts against a
// tempo, and a denser grid (a faster tempo) gains nothing from lying near everything.
std::array<double, kBins> lineKernel(double period, double spread) {
  const double spreadBeats = spread / period;
  std::array<double, kBins> kernel{};
  for (int b = 0; b < kBins; ++b) {
    double density = 0;  // per beat, where onsets at random have 1
    for (int line = 0; line < 4; ++line) {
      const double share = line == 0 ? kBeatShare : line == 2 ? kEighthShare : kSixteenthShare;
      density += share * gaussian(std::remainder((b + 0.5) / kBins - line / 4.0, 1.0), spreadBeats);
    }
    kernel[static_cast<std::size_t>(b)] = std::log(kStray + (1 - kStray) * density);
  }
  return kernel;
}

// How often a gap of k sixteenths is played: a beat's more often than an eighth's, an eighth's
// more often than an odd sixteenth's, and short ones more often than long ones (which measured
// better than shares that fall more slowly with the gap).
std::array<double, kLongestGapSixteenths + 1> gapShares() {
  std::array<double, kLongestGapSixteenths + 1> shares{};
  double sum = 0;
  for (int k = 1; k <= kLongestGapSixteenths; ++k) {
    const double level = k % 4 == 0 ? 1.0 : k % 2 == 0 ? 0.8 : 0.5;
    shares[static_cast<std::size_t>(k)] = level / k;
    sum += shares[static_cast<std::size_t>(k)];
  }
  for (double& share : shares) share /= sum;
  return shares;
}

// The log-likelihood of the gaps between near onsets if they are whole numbers of sixteenths
// against gaps spread evenly over their logarithm.
double gapFit(const std::vector<Onset>& onsets, double period, double spread) {
  static const std::array<double, kLongestGapSixteenths + 1> shares = gapShares();
  const double step = period / 4;
  double total = 0;
  for (std::size_t i = 0; i < onsets.size(); ++i) {
    for (std::size_t j = i + 1; j < onsets.size() && j <= i + kGapReach; ++j) {
      const double gap = onsets[j].seconds - onsets[i].seconds;
      if (gap > kLongestGap) break;
      if (gap < kShortestGap) continue;
      const double evenly = 1 / (gap * std::log(kLongestGap / kShortestGap));
      const int nearest = static_cast<int>(std::lround(gap / step));
      double density = 0;
      for (int k = std::max(1, nearest - 1); k <= std::min(kLongestGapSixteenths, nearest + 1); ++k) {
        density += shares[static_cast<std::size_t>(k)] * gaussian(gap - k * step, spread);
      }
      const double weight = std::min(onsets[i].weight, onsets[j].weight) * (j == i + 1 ? 1 : kSkippingGapWeight);
      total += weight * std::log(kStray + (1 - kStray) * density / evenly);
    }
  }
  return total;
}

struct Fit {
  double score = -1e300;  // nats
  double phase = 0;
  double spread = 0;
};

// The phase and onset spread that the onsets fit best at a grid of period seconds.
Fit bestFit(const std::vector<Onset>& onsets, double period) {
  std::array<double, kBins> within{};
  for (const Onset& onset : onsets) {
    const double beats = onset.seconds / period;
    within[static_cast<std::size_t>((beats - std::floor(beats)) * kBins) % kBins] += onset.weight;
  }
  // A take has far fewer onsets than bins: only the bins that hold one are summed.
  std::array<int, kBins> used{};
  std::size_t usedCount = 0;
  for (int b = 0; b < kBins; ++b) {
    if (within[static_cast<std::size_t>(b)] != 0) used[usedCount++] = b;
  }
  Fit best;
  for (const double spread : kOnsetSpreads) {
    const double gaps = gapFit(onsets, period, spread);
    const std::array<double, kBins> kernel = lineKernel(period, spread);
    for (int p = 0; p < kBins; ++p) {
      double score = gaps;
      for (const int b : std::span(used).first(usedCount)) {
        score += within[static_cast<std::size_t>(b)] * kernel[static_cast<std::size_t>((b - p + kBins) % kBins)];
      }
      if (score > best.score) best = {score, period * p / kBins, spread};
    }
  }
  return best;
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
// and phase having been chosen for these onsets, so onsets at random score near nothing. The
// tolerance grows with the spread the onsets fit best, or a choir's gaps would never count.
double confidenceOf(const std::vector<Onset>& onsets, double period, double spread) {
  const double step = period / 4;
  const double tolerance = std::min(std::max(kOnLine, kOnLineSpreads * spread), step / 5);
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

// Each note-on, weighed by how likely it is a note's own start rather than a blip.
std::vector<Onset> onsetsOf(std::span<const NoteEvent> events, double sampleRate) {
  std::vector<Onset> onsets;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const NoteEvent& event = events[i];
    if (event.type != NoteEventType::On) continue;
    if (onsets.size() == kMostOnsets) break;
    // A note lasts until its note-off or the next note-on, whichever comes first.
    std::int64_t end = event.sampleIndex + static_cast<std::int64_t>(sampleRate);
    for (std::size_t j = i + 1; j < events.size(); ++j) {
      const NoteEvent& later = events[j];
      if (later.type == NoteEventType::On || (later.type == NoteEventType::Off && later.note == event.note)) {
        end = later.sampleIndex;
        break;
      }
    }
    const double seconds = static_cast<double>(end - event.sampleIndex) / sampleRate;
    const double weight = (0.5 + event.velocity / 254.0) * std::min(1.0, seconds / kShortNote);
    onsets.push_back({static_cast<double>(event.sampleIndex) / sampleRate, weight});
  }
  // Weights average 1, so that the fit is in nats of onsets and the tempo prior weighs the same
  // against any take.
  double sum = 0;
  for (const Onset& onset : onsets) sum += onset.weight;
  if (sum > 0) {
    for (Onset& onset : onsets) onset.weight *= static_cast<double>(onsets.size()) / sum;
  }
  return onsets;
}

}  // namespace

TempoEstimate findTempo(std::span<const NoteEvent> events, double sampleRate) {
  const std::vector<Onset> onsets = onsetsOf(events, sampleRate);
  if (static_cast<int>(onsets.size()) < kFewestOnsets) return {};

  double bestScore = -1e300, period = 0;
  Fit chosen;
  for (double bpm = kSlowest; bpm <= kFastest; bpm *= kTempoRatio) {
    const double p = 60 / bpm;
    const double octaves = std::log2(bpm / kLikeliestBpm) / kTempoSpreadOctaves;
    const Fit fit = bestFit(onsets, p);
    const double score = fit.score - 0.5 * octaves * octaves * static_cast<double>(onsets.size());
    if (score > bestScore) {
      bestScore = score;
      period = p;
      chosen = fit;
    }
  }
  double phase = chosen.phase;
  refine(onsets, period, phase);
  TempoEstimate found;
  found.bpm = 60 / period;
  found.firstBeatSeconds = phase - std::floor(phase / period) * period;
  found.confidence = confidenceOf(onsets, period, chosen.spread);
  const double leastFit = kLeastFit + kLeastFitPerOnset * static_cast<double>(onsets.size());
  found.steady = bestScore >= leastFit && found.confidence >= kLeastConfidence && found.bpm >= kLowestBpm &&
                 found.bpm <= kHighestBpm;
  return found;
}

}  // namespace mivo
