// Samples to what a MIDI port gets with "Clean Up Notes" on: the detector's hops, the tails of
// the newest samples read several times a hop, and the live note rules, in one piece that the
// live worker and mivo-convert both run.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "engine/hop_reading.h"
#include "engine/live_note_decider.h"
#include "engine/pitch_detector.h"
#include "engine/window_tails.h"

namespace mivo {

// The shortest tail: about 5 ms, a few periods of the highest notes sung or played.
inline constexpr double kShortestTailSeconds = 0.005;

class LiveCleanTracker {
 public:
  // The settings count from the next reading on.
  void setSettings(const DetectionSettings& settings);

  // Starts the stream afresh at this rate and lowest note; allocates, so call it before the
  // stream starts. A note still sounding is forgotten without a note-off, since whoever starts
  // the stream afresh has ended it on the port; the bends carry on from what the port holds.
  void prepare(double sampleRate, double minFrequencyHz, const LiveRules& rules = {});

  // Calls onHop(const HopResult&, std::size_t indexInBlock) for every hop of the detector and
  // onMessages(const TrackerMessages&, std::size_t indexInBlock) for every reading that a sample
  // of the block completes, before the next sample is stored.
  template <class OnHop, class OnMessages>
  void pushSamples(std::span<const float> samples, OnHop&& onHop, OnMessages&& onMessages) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
      detector_.pushSamples(samples.subspan(i, 1), [&](const HopResult& hop, std::size_t) {
        lastHop_ = hop;
        onHop(hop, i);
      });
      recent_[writePos_] = samples[i];
      writePos_ = (writePos_ + 1) % recent_.size();
      if (samplesWritten_ < recent_.size()) ++samplesWritten_;
      if (++samplesSinceReading_ >= readingStep_ && samplesWritten_ >= recent_.size()) {
        samplesSinceReading_ = 0;
        onMessages(decider_.judgeHop(read()).messages, i);
      }
    }
  }

  HopDecision finish() { return decider_.finish(); }
  TrackerMessages restartBendStream() { return decider_.restartBendStream(); }
  TrackerMessages followBendRange() { return decider_.followBendRange(); }

  // The frequency of the newest reading that named the sounding note, or 0 while none sounds:
  // what a readout of the port's note shows.
  double soundingHz() const { return decider_.soundingHz(); }

  const PitchDetector& detector() const { return detector_; }

  // Samples between readings.
  std::size_t readingStep() const { return readingStep_; }

 private:
  HopReading read();

  PitchDetector detector_;
  HopResult lastHop_{};  // the detector's newest hop: nothing before its first
  WindowTails tails_;
  LiveNoteDecider decider_;
  DetectionSettings settings_;
  LiveRules rules_;
  double sampleRate_ = 0;
  // The newest samples, as long as the longest tail, in a ring, and laid out oldest first.
  std::vector<float> recent_;
  std::vector<float> ordered_;
  std::size_t writePos_ = 0;
  std::size_t samplesWritten_ = 0;
  std::size_t readingStep_ = 1;
  std::size_t samplesSinceReading_ = 0;
  int levelSize_ = 0;
  std::array<HopResult, WindowTails::kMaxTails + 1> results_{};
  std::array<int, WindowTails::kMaxTails + 1> sizes_{};
};

}  // namespace mivo
