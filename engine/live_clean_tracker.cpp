/*
 * Keeps the newest samples in a ring and, when a reading is due, joins the detector's last hop
 * with the tails analysed from that ring into one reading for the decider. prepare sizes the
 * buffers from the detector's window, so the detector must be prepared first.
 */
#include "engine/live_clean_tracker.h"

#include <algorithm>
#include <cmath>

#include "engine/note_math.h"

namespace mivo {

void LiveCleanTracker::setSettings(const DetectionSettings& settings) {
  settings_ = settings;
  decider_.setSettings(settings);
}

void LiveCleanTracker::prepare(double sampleRate, double minFrequencyHz, const LiveRules& rules) {
  detector_.prepare(sampleRate, minFrequencyHz);
  lastHop_ = {};
  sampleRate_ = sampleRate;
  const int window = detector_.windowSize();
  const auto shortest = static_cast<int>(nextPowerOfTwo(static_cast<std::int64_t>(std::ceil(sampleRate * kShortestTailSeconds))));
  tails_.prepare(window, std::min(shortest, window / 2), rules.tailDipThreshold);
  rules_ = rules;
  decider_.finish();
  decider_.setRules(rules);
  sizes_[0] = window;
  // Slot 0 is the detector's whole window and the tails follow; read() fills results_ in the same
  // order, so that each result meets its own size.
  std::copy(tails_.sizes().begin(), tails_.sizes().end(), sizes_.begin() + 1);
  // Without tails the ring still holds one sample, since pushSamples takes a remainder by its
  // size.
  const std::size_t longestTail = tails_.sizes().empty() ? 1 : static_cast<std::size_t>(tails_.sizes().front());
  recent_.assign(longestTail, 0.0f);
  ordered_.assign(longestTail, 0.0f);
  writePos_ = 0;
  samplesWritten_ = 0;
  readingStep_ = static_cast<std::size_t>(std::max(1, detector_.hopSize() / rules.readingsPerHop));
  samplesSinceReading_ = 0;
  levelSize_ = detector_.hopSize();
}

HopReading LiveCleanTracker::read() {
  const auto oldest = recent_.begin() + static_cast<std::ptrdiff_t>(writePos_);
  // pushSamples calls read() only once the ring is full, so writePos_ then points at the oldest
  // sample.
  std::rotate_copy(recent_.begin(), oldest, recent_.end(), ordered_.begin());
  const std::span<const HopResult> tails = tails_.analyse(ordered_, sampleRate_);
  results_[0] = lastHop_;
  std::copy(tails.begin(), tails.end(), results_.begin() + 1);
  const std::size_t count = tails.size() + 1;
  const HopAnalyses analyses{{results_.data(), count}, {sizes_.data(), count}, levelSize_};
  return readHop(analyses, sampleRate_, settings_, rules_);
}

}  // namespace mivo
