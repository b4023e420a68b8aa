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
  int noteOff = -1;  // the note to end, or -1
  int noteOn = -1;   // the note to start, or -1
  int velocity = 0;  // with noteOn
  // Everything to send for the hop in order, the notes above included; with pitch bend on, the
  // note-on has the bend centred before it and its own bend after it, and the note-off that
  // ends the last note has the bend centred after it.
  TrackerMessages messages;
};

class NoteTracker {
 public:
  void setSettings(const DetectionSettings& settings) { settings_ = settings; }

  HopDecision judgeHop(const HopResult& hop);

  // onNoteOn(note, velocity), onNoteOff(note); the note-off always comes first.
  template <class OnNoteOn, class OnNoteOff>
  void processHop(const HopResult& hop, OnNoteOn&& onNoteOn, OnNoteOff&& onNoteOff) {
    const HopDecision decision = judgeHop(hop);
    if (decision.noteOff >= 0) onNoteOff(decision.noteOff);
    if (decision.noteOn >= 0) onNoteOn(decision.noteOn, decision.velocity);
  }

  // Ends the sounding note, if any, and resets everything but the settings and the bend stream.
  // noteOff is the note that was sounding (or -1); the messages end its bend too.
  HopDecision finish();
  int endAll() { return finish().noteOff; }

  // The start of a stream (a file, a recording, a newly chosen port): the bend range, when bend
  // is on, by the settings given last.
  TrackerMessages restartBendStream();
  // The bend range after a change of the settings, before the next hop would send it.
  TrackerMessages followBendRange();

  template <class OnNoteOff>
  void allNotesOff(OnNoteOff&& onNoteOff) {
    if (const int note = endAll(); note >= 0) onNoteOff(note);
  }
  void allNotesOff() { endAll(); }

  template <class OnNoteOff>
  void reset(OnNoteOff&& onNoteOff) {
    allNotesOff(onNoteOff);
  }
  void reset() { endAll(); }

  bool noteIsSounding() const { return noteIsSounding_; }
  int currentMidiNote() const { return currentMidiNote_; }
  int candidateNote() const { return candidateNote_; }
  int candidateStableHops() const { return candidateStableHops_; }
  double candidateVelocityRms() const { return candidateVelocityRms_; }
  int silentHops() const { return silentHops_; }

 private:
  bool isVoiced(const HopResult& hop) const;
  void clearCandidate();
  // The notes of a hop; `pitch` becomes the hop's transposed exact note when it has one.
  void judgeNotes(const HopResult& hop, HopDecision& decision, double& pitch);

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
