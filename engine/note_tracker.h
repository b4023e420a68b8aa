// Turns hop results into debounced note-on and note-off events for one monophonic voice.
#pragma once

#include <optional>

#include "engine/detection_settings.h"
#include "engine/hop_result.h"
#include "engine/pitch_bend.h"
#include "engine/tracker_message.h"

namespace mivo {

// What one hop decided: at most one note-off, then at most one note-on.
struct HopDecision {
  // Everything to send for the hop in order; with pitch bend on, the note-on has the bend
  // centred before it and its own bend after it, and the note-off that ends the last note has
  // the bend centred after it.
  TrackerMessages messages;
};

class NoteTracker {
 public:
  void setSettings(const DetectionSettings& settings) { settings_ = settings; }

  HopDecision judgeHop(const HopResult& hop);

  // Ends the sounding note, if any, and resets everything but the settings and the bend stream;
  // the messages end its bend too.
  HopDecision finish();

  // The start of a stream (a file, a recording, a newly chosen port): the bend range, when bend
  // is on, by the settings given last.
  TrackerMessages restartBendStream();
  // The bend range after a change of the settings, before the next hop would send it.
  TrackerMessages followBendRange();

 private:
  // The notes a hop ends and starts (-1 for none), and the velocity of the one it starts.
  struct NoteChange {
    int off = -1;
    int on = -1;
    int velocity = 0;
  };

  bool isVoiced(const HopResult& hop) const;
  void clearCandidate();
  // The notes of a hop; `pitch` becomes the hop's transposed exact note when it has one.
  NoteChange judgeNotes(const HopResult& hop, double& pitch);

  std::optional<DetectionSettings> settings_;
  bool noteIsSounding_ = false;
  int currentMidiNote_ = -1;
  int silentHops_ = 0;
  int candidateNote_ = -1;
  int candidateStableHops_ = 0;
  double candidateVelocityRms_ = 0;
  PitchBendStream bend_;
};

}  // namespace mivo
