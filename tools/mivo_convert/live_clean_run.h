// What a MIDI port would get with "Clean Up Notes" on: the stream read in order through the live
// rules, as the live worker runs them, and kept as note events at the hops that sent them.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/live_clean_tracker.h"
#include "engine/note_event.h"
#include "tools/mivo_convert/hop_analysis.h"

namespace mivo {

class LiveCleanRun {
 public:
  LiveCleanRun(const DetectionSettings& settings, double sampleRate, double minFrequencyHz);

  // Reads the stream to its end.
  void run(const MonoReader& read, const ProgressSink& onProgress);

  // Closes a note still sounding at the end of the stream, at its length.
  void finish(std::int64_t length);

  const std::vector<NoteEvent>& events() const { return events_; }

 private:
  void record(const TrackerMessages& messages, std::int64_t position);

  LiveCleanTracker tracker_;
  std::vector<NoteEvent> events_;
};

}  // namespace mivo
