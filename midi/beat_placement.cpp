/*
 * Copies the events, settles the tempo, shifts every event by one rest and then snaps. The order
 * matters: the grid step comes from the tempo, and grid lines count from the file's start, so the
 * shift has to line up the beats first.
 */
#include "midi/beat_placement.h"

#include <cmath>
#include <cstdint>

#include "midi/grid_snap.h"

namespace mivo {

PlacedEvents placeOnBeats(std::span<const NoteEvent> events, double sampleRate, const BeatChoice& choice,
                          std::span<const NoteEvent> beatNotes) {
  PlacedEvents placed{{events.begin(), events.end()}, {}, 0, std::nullopt};
  std::int64_t& rest = placed.restSamples;
  if (choice.findTempo) {
    placed.found = findTempo(beatNotes, sampleRate);
    // An unsteady estimate is still returned in found, but the tempo stays at its default, even if
    // choice.bpm is set.
    if (placed.found->steady) {
      placed.tempo.bpm = placed.found->bpm;
      const double beat = 60 / placed.found->bpm;
      // The first beat found goes onto the file's next beat; notes before it (a pickup) keep
      // their place before it.
      const double first = placed.found->firstBeatSeconds;
      // At 120 bpm a first beat at 0.2 s gives a rest of 0.3 s, or 14,400 samples at 48 kHz.
      rest = first > 0 ? std::llround((beat - first) * sampleRate) : 0;
    }
  } else if (choice.bpm) {
    placed.tempo.bpm = *choice.bpm;
  }
  for (NoteEvent& event : placed.events) event.sampleIndex += rest;

  if (choice.gridQuarters) {
    const double stepSamples = *choice.gridQuarters * 60 / placed.tempo.bpm * sampleRate;
    placed.events = snapToGrid(placed.events, stepSamples, choice.strength);
  }
  if (placed.tempo.bpm != kMidiBpm || choice.gridQuarters) placed.tempo.meter = choice.meter;
  return placed;
}

PlacedEvents placeOnBeats(std::span<const NoteEvent> events, double sampleRate, const BeatChoice& choice) {
  return placeOnBeats(events, sampleRate, choice, events);
}

}  // namespace mivo
