#include "midi/note_event_recorder.h"

namespace mivo {

void NoteEventRecorder::onHop(const HopResult& hop, std::int64_t position) {
  tracker_.processHop(
      hop,
      [&](int note, int velocity) {
        events_.push_back({NoteEventType::On, note, velocity, position});
      },
      [&](int note) { events_.push_back({NoteEventType::Off, note, 0, position}); });
}

void NoteEventRecorder::finish(std::int64_t length) {
  tracker_.allNotesOff([&](int note) { events_.push_back({NoteEventType::Off, note, 0, length}); });
}

}  // namespace mivo
