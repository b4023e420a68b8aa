// The hops that a tracker was given, kept for "Clean Up Notes" in eight bytes each: what the
// clean-up reads of a hop, as it was judged with the settings in force at that hop, and where the
// hops stand on the stream's clock, stretch by stretch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "engine/detection_settings.h"
#include "engine/hop_result.h"

namespace mivo {

// The detector's sizing, in samples of the stream's clock: a capture at another rate than the
// clock's gives fractions.
struct HopSizing {
  double hop;     // from one hop to the next
  double window;  // what each hop analyses

  friend bool operator==(const HopSizing&, const HopSizing&) = default;
};

class HopLog {
 public:
  static constexpr int kNoNote = -1;

  // The settings that the hops logged from now on are judged with, as the tracker judges them.
  void setSettings(const DetectionSettings& settings) { settings_ = settings; }

  // position: where the sample that completed the hop stands on the stream's clock, unrounded;
  // sizing: that of the detector that found it. The hop is placed at the position rounded (an
  // exact half upward), which is where the tracker's messages for it go.
  void add(const HopResult& hop, double position, HopSizing sizing);

  std::size_t size() const { return hops_.size(); }

  // The note that hop k names, or kNoNote where the tracker heard it unvoiced; faintNote is the
  // same with the noise gate lowered to a quarter of itself (-12 dB), where the soft start of a
  // note still shows.
  int note(std::size_t k) const { return hops_[k].flags & kVoiced ? hops_[k].note : kNoNote; }
  int faintNote(std::size_t k) const { return hops_[k].flags & kFaint ? hops_[k].note : kNoNote; }
  double level(std::size_t k) const { return hops_[k].level; }
  // How far the pitch heard lies from the note the hop names, in kPitchSteps to the semitone: two
  // hops that name one note are as far apart as these are.
  int pitchOffset(std::size_t k) const { return hops_[k].pitchOffset; }
  static constexpr int kPitchSteps = 4096;
  // Whether the tracker gave its notes the fixed velocity at hop k.
  bool fixedVelocity(std::size_t k) const { return hops_[k].flags & kFixedVelocity; }

  std::int64_t position(std::size_t k) const;
  HopSizing sizing(std::size_t k) const { return stretchOf(k).sizing; }
  // The first hop at or after a position, or size() when none is.
  std::size_t firstAtOrAfter(std::int64_t position) const;

 private:
  enum Flag : std::uint8_t { kVoiced = 1, kFaint = 2, kFixedVelocity = 4 };
  struct Hop {
    float level;
    std::int16_t pitchOffset;  // the named note lies within half a scale's widest step (1.5)
    std::int8_t note;
    std::uint8_t flags;
  };
  static_assert(sizeof(Hop) == 8);

  // Hops evenly spaced: a loss in the stream, a detector started afresh or another sizing begins
  // the next one.
  struct Stretch {
    std::size_t first;  // the index of its first hop
    double start;       // that hop's unrounded position
    HopSizing sizing;
  };
  const Stretch& stretchOf(std::size_t k) const;
  static std::int64_t placed(const Stretch& stretch, std::size_t k);

  DetectionSettings settings_;
  // Grown a block at a time: what is logged is never copied.
  std::deque<Hop> hops_;
  std::vector<Stretch> stretches_;
};

}  // namespace mivo
