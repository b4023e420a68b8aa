// Finds a take's tempo, and where its beats fall, from the onsets of its notes: the beat whose
// lines (and their eighths and sixteenths) the onsets keep to best, more than chance would.
#pragma once

#include <span>

#include "engine/note_event.h"

namespace mivo {

struct TempoEstimate {
  bool steady = false;        // false: no steady beat found, and the rest says nothing
  double bpm = 0;
  double firstBeatSeconds = 0;  // the first beat at or after the stream's start
  double confidence = 0;        // 0 to 1: the share of onsets on the found grid beyond chance
};

TempoEstimate findTempo(std::span<const NoteEvent> events, double sampleRate);

}  // namespace mivo
