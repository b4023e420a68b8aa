// The pitch-bend stream of one voice: the bend range announced by RPN 0 and the 14-bit bends,
// each sent only when it differs from the last one sent.
#pragma once

#include "engine/tracker_message.h"

namespace mivo {

inline constexpr int kBendCentre = 8192;

// The bend for a deviation in semitones with a range of `range` semitones (1 or more): the centre
// plus the deviation's share of the range in steps of 1/8192 (an exact half upward), clamped to
// 0 to 16383.
int pitchBendValue(double semitones, int range);

class PitchBendStream {
 public:
  // Starts the stream afresh, as at the start of a file or when a port is chosen: announces the
  // range when it is on, and forgets which bend the receiver holds.
  void restart(int range, int channel, TrackerMessages& out);

  // Brings the stream in line with the settings: a new range, or the same range on a new
  // channel, is announced; a range turned off centres a bend left standing.
  void follow(int range, int channel, TrackerMessages& out);

  // The bend, when the range is on and the receiver may hold another.
  void bendTo(int value, TrackerMessages& out);
  void centre(TrackerMessages& out) { bendTo(kBendCentre, out); }

  int range() const { return range_; }

 private:
  static constexpr int kUnknown = -1;

  void announce(TrackerMessages& out);

  int range_ = 0;  // semitones; 0 is off
  int channel_ = 0;
  int lastSent_ = kUnknown;
};

}  // namespace mivo
