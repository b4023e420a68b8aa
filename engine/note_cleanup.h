// "Clean Up Notes": moves a file's or a recording's notes from the hops that decided them to where
// they sound, and takes out the stray short notes a change of note leaves behind.
#pragma once

#include <span>
#include <vector>

#include "engine/hop_log.h"
#include "engine/note_event.h"

namespace mivo {

// events: what a tracker sent for the logged hops, each judged with the settings that the log
// judged it with (in order, positions increasing), the stream's end included; positions are in
// samples at sampleRate. Returns the same notes, stray ones taken out, each note-on at its onset
// and each note-off where its note ends; the bend range stays where it was, and bends stay with
// their notes.
std::vector<NoteEvent> cleanUpNotes(std::span<const NoteEvent> events, const HopLog& hops,
                                    double sampleRate);

}  // namespace mivo
