/*
 * Stamps every message of a batch with one position. The constructor gives the tracker its
 * settings before restarting the bend stream, whose messages go first, at 0; finish belongs after
 * the last hop.
 */
#include "midi/note_event_recorder.h"

namespace mivo {

NoteEventRecorder::NoteEventRecorder(const DetectionSettings& settings) {
  tracker_.setSettings(settings);
  record(tracker_.restartBendStream(), 0);
}

void NoteEventRecorder::record(const TrackerMessages& messages, std::int64_t position) {
  // Number and value go into note and velocity whatever the kind.
  for (const TrackerMessage& m : messages.view()) events_.push_back({m.kind, m.number, m.value, position});
}

void NoteEventRecorder::onHop(const HopResult& hop, std::int64_t position) {
  record(tracker_.judgeHop(hop).messages, position);
}

void NoteEventRecorder::finish(std::int64_t length) { record(tracker_.finish().messages, length); }

}  // namespace mivo
