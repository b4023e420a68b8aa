// A note-on or note-off at a position in a sample stream, as the producers of MIDI files collect
// them from a note tracker.
#pragma once

#include <cstdint>

namespace mivo {

enum class NoteEventType { On, Off };

struct NoteEvent {
  NoteEventType type;
  int note;
  int velocity;               // "on" events only; 0 on "off" events
  std::int64_t sampleIndex;   // samples from the start of the stream

  friend bool operator==(const NoteEvent&, const NoteEvent&) = default;
};

}  // namespace mivo
