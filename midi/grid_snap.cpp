/*
 * Pairs note-ons with note-offs, sorts the notes by start, places them at full strength, blends
 * that with the old times by strength, and trims each end to the next start. Each event then takes
 * its new time from its own note, or from the note around it, and the events are sorted again.
 * Notes refer to events by index, so the input must stay in its order until the new times are
 * known.
 */
#include "midi/grid_snap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <utility>

namespace mivo {

namespace {

// An end this close to a line (a share of the step) was meant to be on it.
constexpr double kEndNearLine = 0.25;

struct Note {
  std::size_t on;
  std::size_t off;  // events.size() when it never ends
  double start;
  double end;
  double newStart = 0;
  double newEnd = 0;
};

std::vector<Note> notesOf(std::span<const NoteEvent> events) {
  std::vector<Note> notes;
  std::array<std::size_t, 128> open;
  // The maximum marks a pitch with no open note; it fails the index test below, so an unmatched
  // note-off makes no note and is later timed like a controller.
  open.fill(std::numeric_limits<std::size_t>::max());
  for (std::size_t i = 0; i < events.size(); ++i) {
    const NoteEvent& e = events[i];
    const auto pitch = static_cast<std::size_t>(e.note & 0x7F);
    const auto at = static_cast<double>(e.sampleIndex);
    if (e.type == NoteEventType::On) {
      // A repeated note-on takes over the pitch, leaving the earlier note without a note-off and
      // with its end at its start.
      open[pitch] = notes.size();
      notes.push_back({i, events.size(), at, at});
    } else if (e.type == NoteEventType::Off && open[pitch] < notes.size()) {
      notes[open[pitch]].off = i;
      notes[open[pitch]].end = at;
      open[pitch] = std::numeric_limits<std::size_t>::max();
    }
  }
  return notes;
}

// Where each note goes at full strength.
void placeOnGrid(std::vector<Note>& notes, double step) {
  double lastLine = -std::numeric_limits<double>::infinity();
  for (Note& note : notes) {
    double line = std::round(note.start / step);
    if (line <= lastLine) line = lastLine + 1;
    lastLine = line;
    note.newStart = line * step;
    const double endLine = std::round(note.end / step) * step;
    // With a step of 100, a note from 10 to 120 ends within 25 of a line and goes to 100; one from
    // 10 to 130 does not, so it keeps its length and ends at 120.
    note.newEnd = std::abs(note.end - endLine) <= kEndNearLine * step ? endLine : note.end + note.newStart - note.start;
    note.newEnd = std::max(note.newEnd, note.newStart + step);
  }
}

}  // namespace

std::optional<double> gridStepInQuarters(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, double>, 6> kGrids{{
      {"1/4", 1.0}, {"1/8", 0.5}, {"1/16", 0.25}, {"1/32", 0.125}, {"1/8T", 1.0 / 3}, {"1/16T", 1.0 / 6}}};
  for (const auto& [text, quarters] : kGrids) {
    if (text == name) return quarters;
  }
  return std::nullopt;
}

std::vector<NoteEvent> snapToGrid(std::span<const NoteEvent> events, double stepSamples, double strength) {
  std::vector<Note> notes = notesOf(events);
  std::sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.start < b.start; });
  placeOnGrid(notes, stepSamples);
  for (Note& note : notes) {
    // At strength 0.5 a start at 90 bound for 100 goes to 95. For strengths from 0 to 1 the starts
    // stay in order, which the trimming below needs.
    note.newStart = note.start + strength * (note.newStart - note.start);
    note.newEnd = note.end + strength * (note.newEnd - note.end);
  }
  for (std::size_t n = 0; n + 1 < notes.size(); ++n) notes[n].newEnd = std::min(notes[n].newEnd, notes[n + 1].newStart);

  // Every event's new time: a note's own, or that of the note sounding (or last begun) when it
  // was sent, moved as that note's start moved and kept before the next note begins.
  std::vector<double> times(events.size());
  std::size_t current = 0;  // the first note beginning after the event, while walking in order
  // notes.size() marks an event that neither starts nor ends a note, such as a controller or bend.
  std::vector<std::size_t> noteOfEvent(events.size(), notes.size());
  for (std::size_t n = 0; n < notes.size(); ++n) {
    noteOfEvent[notes[n].on] = n;
    if (notes[n].off < events.size()) noteOfEvent[notes[n].off] = n;
  }
  for (std::size_t i = 0; i < events.size(); ++i) {
    const auto at = static_cast<double>(events[i].sampleIndex);
    while (current < notes.size() && notes[current].start <= at && notes[current].on <= i) ++current;
    if (const std::size_t n = noteOfEvent[i]; n < notes.size()) {
      times[i] = i == notes[n].on ? notes[n].newStart : notes[n].newEnd;
    } else if (current == 0) {
      // An event ahead of the first note keeps its time unless that note has moved in front of it.
      times[i] = notes.empty() ? at : std::min(at, notes[0].newStart);
    } else {
      const Note& owner = notes[current - 1];
      const double moved = std::max(at + owner.newStart - owner.start, owner.newStart);
      times[i] = current < notes.size() ? std::min(moved, notes[current].newStart) : moved;
    }
  }

  std::vector<std::size_t> order(events.size());
  std::iota(order.begin(), order.end(), 0);
  // Stable, so events with equal times keep their input order: a bend sent just before its note-on
  // stays before it.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return times[a] < times[b]; });
  std::vector<NoteEvent> snapped;
  snapped.reserve(events.size());
  for (const std::size_t i : order) {
    NoteEvent e = events[i];
    // Rounding after the sort cannot put the events out of order.
    e.sampleIndex = std::llround(times[i]);
    snapped.push_back(e);
  }
  return snapped;
}

}  // namespace mivo
