#include "engine/note_tracker.h"

#include <cmath>

#include "engine/note_math.h"
#include "engine/scale.h"
#include "engine/velocity.h"

namespace mivo {

bool NoteTracker::isVoiced(const HopResult& hop) const {
  return settings_ && hop.hasPitch && hop.confidence >= settings_->minConfidence &&
         hop.rms >= settings_->noiseGate;
}

void NoteTracker::clearCandidate() {
  candidateNote_ = -1;
  candidateStableHops_ = 0;
}

NoteTracker::NoteChange NoteTracker::judgeNotes(const HopResult& hop, double& pitch) {
  NoteChange change;
  if (!isVoiced(hop)) {
    clearCandidate();
    // A note only sounds once settings exist, so they are there whenever one has to end.
    if (noteIsSounding_ && ++silentHops_ >= settings_->releaseHops) {
      change.off = currentMidiNote_;
      noteIsSounding_ = false;
      currentMidiNote_ = -1;
      silentHops_ = 0;
    }
    return change;
  }
  const DetectionSettings& s = *settings_;
  silentHops_ = 0;

  // A frequency that is not positive and finite has no note: treated like a note out of range,
  // it neither starts nor ends anything.
  if (!(hop.frequencyHz > 0 && std::isfinite(hop.frequencyHz))) return change;
  const double exactMidi = midiNoteFromFrequency(hop.frequencyHz) + s.transposeSemitones;
  pitch = exactMidi;
  // Steadiness is judged on the nearest semitone; the scale names the note that is sent, so a
  // pitch that wanders within one scale note's reach holds that note.
  const double nearest = roundHalfUp(exactMidi);
  const double scaleNote = nearestScaleNote(exactMidi, s.scaleKey, s.scaleType);
  if (scaleNote < 0 || scaleNote > 127) return change;
  const int note = static_cast<int>(scaleNote);

  if (noteIsSounding_ && note == currentMidiNote_) {
    clearCandidate();
    return change;
  }
  const double centsFromNearest = (exactMidi - nearest) * 100;
  if (std::abs(centsFromNearest) > s.pitchToleranceCents) {
    candidateStableHops_ = 0;
    return change;
  }
  if (note == candidateNote_) {
    ++candidateStableHops_;
    candidateVelocityRms_ = std::max(candidateVelocityRms_, hop.rms);
  } else {
    candidateNote_ = note;
    candidateStableHops_ = 1;
    candidateVelocityRms_ = hop.rms;
  }
  if (candidateStableHops_ >= s.attackHops) {
    if (noteIsSounding_) change.off = currentMidiNote_;
    change.on = candidateNote_;
    change.velocity =
        s.fixedVelocity ? s.fixedVelocityValue : velocityFromRms(candidateVelocityRms_);
    noteIsSounding_ = true;
    currentMidiNote_ = candidateNote_;
    clearCandidate();
    candidateVelocityRms_ = 0;
  }
  return change;
}

HopDecision NoteTracker::judgeHop(const HopResult& hop) {
  HopDecision decision;
  TrackerMessages& out = decision.messages;
  if (settings_) bend_.follow(settings_->pitchBendRange, settings_->midiChannel, out);
  double pitch = NAN;
  const NoteChange change = judgeNotes(hop, pitch);

  if (change.off >= 0) out.add({MessageKind::Off, change.off, 0});
  if (change.on >= 0) {
    bend_.centre(out);
    out.add({MessageKind::On, change.on, change.velocity});
  }
  if (!noteIsSounding_) {
    if (change.off >= 0) bend_.centre(out);
  } else if (bend_.range() > 0 && std::isfinite(pitch)) {
    // Measured from the note that is sent, so a pitch held to a scale note bends from it.
    bend_.bendTo(pitchBendValue(pitch - currentMidiNote_, bend_.range()), out);
  }
  return decision;
}

HopDecision NoteTracker::finish() {
  HopDecision decision;
  if (noteIsSounding_) {
    decision.messages.add({MessageKind::Off, currentMidiNote_, 0});
    bend_.centre(decision.messages);
  }
  noteIsSounding_ = false;
  currentMidiNote_ = -1;
  silentHops_ = 0;
  clearCandidate();
  candidateVelocityRms_ = 0;
  return decision;
}

TrackerMessages NoteTracker::restartBendStream() {
  TrackerMessages out;
  if (settings_) bend_.restart(settings_->pitchBendRange, settings_->midiChannel, out);
  return out;
}

TrackerMessages NoteTracker::followBendRange() {
  TrackerMessages out;
  if (settings_) bend_.follow(settings_->pitchBendRange, settings_->midiChannel, out);
  return out;
}

}  // namespace mivo
