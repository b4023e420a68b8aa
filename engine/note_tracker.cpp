#include "engine/note_tracker.h"

#include <cmath>

#include "engine/note_math.h"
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

HopDecision NoteTracker::judgeHop(const HopResult& hop) {
  HopDecision decision;
  if (!isVoiced(hop)) {
    clearCandidate();
    // A note only sounds once settings exist, so they are there whenever one has to end.
    if (noteIsSounding_ && ++silentHops_ >= settings_->releaseHops) {
      decision.noteOff = currentMidiNote_;
      noteIsSounding_ = false;
      currentMidiNote_ = -1;
      silentHops_ = 0;
    }
    return decision;
  }
  const DetectionSettings& s = *settings_;
  silentHops_ = 0;

  // A frequency that is not positive and finite has no note: treated like a note out of range,
  // it neither starts nor ends anything.
  if (!(hop.frequencyHz > 0 && std::isfinite(hop.frequencyHz))) return decision;
  const double exactMidi = midiNoteFromFrequency(hop.frequencyHz) + s.transposeSemitones;
  const double nearest = roundHalfUp(exactMidi);
  if (nearest < 0 || nearest > 127) return decision;
  const int nearestNote = static_cast<int>(nearest);

  if (noteIsSounding_ && nearestNote == currentMidiNote_) {
    clearCandidate();
    return decision;
  }
  const double centsFromNearest = (exactMidi - nearest) * 100;
  if (std::abs(centsFromNearest) > s.pitchToleranceCents) {
    candidateStableHops_ = 0;
    return decision;
  }
  if (nearestNote == candidateNote_) {
    ++candidateStableHops_;
    candidateVelocityRms_ = std::max(candidateVelocityRms_, hop.rms);
  } else {
    candidateNote_ = nearestNote;
    candidateStableHops_ = 1;
    candidateVelocityRms_ = hop.rms;
  }
  if (candidateStableHops_ >= s.attackHops) {
    if (noteIsSounding_) decision.noteOff = currentMidiNote_;
    decision.noteOn = candidateNote_;
    decision.velocity = s.fixedVelocity ? s.fixedVelocityValue : velocityFromRms(candidateVelocityRms_);
    noteIsSounding_ = true;
    currentMidiNote_ = candidateNote_;
    clearCandidate();
    candidateVelocityRms_ = 0;
  }
  return decision;
}

int NoteTracker::endAll() {
  const int sounding = noteIsSounding_ ? currentMidiNote_ : -1;
  noteIsSounding_ = false;
  currentMidiNote_ = -1;
  silentHops_ = 0;
  clearCandidate();
  candidateVelocityRms_ = 0;
  return sounding;
}

}  // namespace mivo
