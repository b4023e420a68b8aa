#include "engine/pitch_bend.h"

#include <algorithm>

#include "engine/note_math.h"

namespace mivo {

int pitchBendValue(double semitones, int range) {
  const double steps = roundHalfUp(semitones / range * kBendCentre);
  return static_cast<int>(std::clamp(kBendCentre + steps, 0.0, 16383.0));
}

void PitchBendStream::announce(TrackerMessages& out) {
  // RPN 0 (pitch-bend sensitivity): select it, set the semitones and cents, then deselect, so a
  // later data entry cannot change it by accident.
  for (const auto& [controller, value] : {std::pair{101, 0}, {100, 0}, {6, range_}, {38, 0}, {101, 127}, {100, 127}}) {
    out.add({MessageKind::Control, controller, value});
  }
  // A receiver may reset its bend on a new range: the next bend is sent whatever it is.
  lastSent_ = kUnknown;
}

void PitchBendStream::restart(int range, int channel, TrackerMessages& out) {
  range_ = range;
  channel_ = channel;
  lastSent_ = kUnknown;
  if (range_ > 0) announce(out);
}

void PitchBendStream::follow(int range, int channel, TrackerMessages& out) {
  if (range == range_ && channel == channel_) return;
  if (range > 0) {
    range_ = range;
    channel_ = channel;
    announce(out);
    return;
  }
  if (range_ > 0 && lastSent_ != kUnknown && lastSent_ != kBendCentre) centre(out);
  range_ = 0;
  channel_ = channel;
}

void PitchBendStream::bendTo(int value, TrackerMessages& out) {
  if (range_ == 0 || value == lastSent_) return;
  out.add({MessageKind::Bend, 0, value});
  lastSent_ = value;
}

}  // namespace mivo
