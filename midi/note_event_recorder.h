// Feeds hop results to a note tracker and keeps what it sends as note events stamped with the
// position of the hop that decided them; a stream with pitch bend on starts with its bend range.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/detection_settings.h"
#include "engine/hop_result.h"
#include "engine/note_tracker.h"
#include "engine/note_event.h"

namespace mivo {

class NoteEventRecorder {
 public:
  explicit NoteEventRecorder(const DetectionSettings& settings);

  void onHop(const HopResult& hop, std::int64_t position);

  // Closes a note still sounding at the end of the stream, at its length.
  void finish(std::int64_t length);

  const std::vector<NoteEvent>& events() const { return events_; }

 private:
  void record(const TrackerMessages& messages, std::int64_t position);

  NoteTracker tracker_;
  std::vector<NoteEvent> events_;
};

}  // namespace mivo
