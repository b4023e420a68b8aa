// Snap to Grid: note starts moved toward the lines of a grid by a strength, as a musician's
// sequencer quantizes them, without losing, merging or overlapping a note.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/note_event.h"

namespace mivo {

// The grid's step in quarter notes for "1/4", "1/8", "1/16", "1/32", "1/8T" or "1/16T" (a
// triplet: three in the time of two).
std::optional<double> gridStepInQuarters(std::string_view name);

// The events with each note moved toward the grid whose lines lie every stepSamples from the
// stream's start, by strength (0: not at all, 1: onto the lines). A note's start goes to its
// nearest line; two notes never share a line (the later takes the next one); an end that lay
// near a line goes to it, another keeps the note's length; no note ends up shorter than the step
// unless it was already, nor runs past the next note's start. A controller or bend moves with
// the note it belongs to.
std::vector<NoteEvent> snapToGrid(std::span<const NoteEvent> events, double stepSamples, double strength);

}  // namespace mivo
