// A message at a position in a sample stream, as the producers of MIDI files collect them from a
// note tracker: note-ons and note-offs, and with pitch bend on, the bend range's controllers and
// the bends.
#pragma once

#include <cstdint>

#include "engine/tracker_message.h"

namespace mivo {

using NoteEventType = MessageKind;

struct NoteEvent {
  NoteEventType type;
  int note;                   // the note; for a controller, its number; 0 for a bend
  int velocity;               // "on": the velocity; a controller's value; a bend's 14-bit value; 0 on "off"
  std::int64_t sampleIndex;   // samples from the start of the stream

  friend bool operator==(const NoteEvent&, const NoteEvent&) = default;
};

}  // namespace mivo
