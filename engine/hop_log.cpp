/*
 * Judges each hop once, by the settings in force when it arrives, and packs the outcome into a
 * small record. Positions are not stored per hop: add opens a stretch where the even spacing
 * breaks, and lookups compute a position from the stretch holding the index.
 */
#include "engine/hop_log.h"

#include <algorithm>
#include <cmath>
#include <ranges>

#include "engine/note_math.h"
#include "engine/scale.h"

namespace mivo {

namespace {

// The gate of faintNote, under the noise gate.
constexpr double kFaintGateShare = 0.25;

}  // namespace

void HopLog::add(const HopResult& hop, double position, HopSizing sizing) {
  const std::size_t k = hops_.size();
  // The expected place is reckoned from the stretch's start, so rounding never accumulates: from
  // 1000 with hop 512.5, the third hop after it belongs at 2538.
  if (stretches_.empty() || stretches_.back().sizing != sizing ||
      placed(stretches_.back(), k) != static_cast<std::int64_t>(roundHalfUp(position))) {
    stretches_.push_back({k, position, sizing});
  }
  const DetectionSettings& s = settings_;
  Hop logged{static_cast<float>(hop.rms), 0, kNoNote, 0};
  // The note is named as the tracker names it (note_tracker.cpp).
  if (hop.hasPitch && hop.confidence >= s.minConfidence && hop.frequencyHz > 0 &&
      std::isfinite(hop.frequencyHz)) {
    const double exact = midiNoteFromFrequency(hop.frequencyHz) + s.transposeSemitones;
    const double note = nearestScaleNote(exact, s.scaleKey, s.scaleType);
    if (note >= 0 && note <= 127) {
      logged.note = static_cast<std::int8_t>(note);
      // An exact pitch of 60.25 named 60 stores 1024.
      logged.pitchOffset = static_cast<std::int16_t>(std::lround((exact - note) * kPitchSteps));
    }
  }
  // Set by level alone; a loud hop without pitch still reads as kNoNote through its note.
  if (hop.rms >= s.noiseGate) logged.flags |= kVoiced;
  if (hop.rms >= kFaintGateShare * s.noiseGate) logged.flags |= kFaint;
  if (s.fixedVelocity) logged.flags |= kFixedVelocity;
  hops_.push_back(logged);
}

const HopLog::Stretch& HopLog::stretchOf(std::size_t k) const {
  // The first stretch begins at index 0, so a predecessor exists for every logged hop.
  return *std::prev(std::ranges::upper_bound(stretches_, k, {}, &Stretch::first));
}

std::int64_t HopLog::placed(const Stretch& stretch, std::size_t k) {
  return static_cast<std::int64_t>(
      roundHalfUp(stretch.start + static_cast<double>(k - stretch.first) * stretch.sizing.hop));
}

std::int64_t HopLog::position(std::size_t k) const { return placed(stretchOf(k), k); }

std::size_t HopLog::firstAtOrAfter(std::int64_t position) const {
  const auto indices = std::views::iota(std::size_t{0}, size());
  // The bisection needs positions that never decrease, so hops must be added in clock order.
  const auto first = std::ranges::partition_point(
      indices, [&](std::size_t k) { return this->position(k) < position; });
  return static_cast<std::size_t>(first - indices.begin());
}

}  // namespace mivo
