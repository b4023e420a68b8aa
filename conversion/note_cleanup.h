// "Clean Up Notes": moves a file's or a recording's notes from the hops that decided them to where
// they sound, and takes out the stray short notes a change of note leaves behind.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/detection_settings.h"
#include "engine/hop_result.h"
#include "midi/note_event.h"

namespace mivo {

// A hop and the stream position of the sample that completed it, as the tracker was given it.
struct PlacedHop {
  HopResult hop;
  std::int64_t position;
};

// events: what a tracker with these settings sent for these hops (in order, positions
// increasing), the stream's end included. windowSize: the detector's window, in samples at
// sampleRate. Returns the same
// notes, stray ones taken out, each note-on at its onset and each note-off where its note ends;
// the bend range stays where it was, and bends stay with their notes.
std::vector<NoteEvent> cleanUpNotes(std::span<const NoteEvent> events,
                                    std::span<const PlacedHop> hops,
                                    const DetectionSettings& settings, int windowSize,
                                    double sampleRate);

}  // namespace mivo
