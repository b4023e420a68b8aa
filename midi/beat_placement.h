// How a take's notes are placed on the file's beats: the tempo chosen or found, the rest the
// file opens with so that the beats found fall on its beats, and the grid the notes are snapped
// to. With none of these chosen, the events and the file are as they always were.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/note_event.h"
#include "midi/file_tempo.h"
#include "midi/tempo_finder.h"

namespace mivo {

struct BeatChoice {
  std::optional<double> bpm;  // a tempo typed in; none: the default, or found when findTempo
  bool findTempo = false;
  Meter meter;
  std::optional<double> gridQuarters;  // Snap to Grid's step in quarter notes; none: off
  double strength = 1;                 // 0 to 1
};

struct PlacedEvents {
  std::vector<NoteEvent> events;
  FileTempo tempo;
  // The rest the file opens with, by which every event was moved: the audio's first sample is at
  // this sample of the file.
  std::int64_t restSamples = 0;
  std::optional<TempoEstimate> found;  // what finding the tempo gave, when it was asked for
};

// beatNotes: the notes the tempo is found from, when it is to be found. The cleaned-up notes of a
// take serve best whatever its file holds: a blip, or a note split in two, is an onset off the beat.
PlacedEvents placeOnBeats(std::span<const NoteEvent> events, double sampleRate, const BeatChoice& choice,
                          std::span<const NoteEvent> beatNotes);
// The tempo, if it is to be found, found from the events themselves.
PlacedEvents placeOnBeats(std::span<const NoteEvent> events, double sampleRate, const BeatChoice& choice);

}  // namespace mivo
