/*
 * Turns readings into MIDI messages, one reading at a time. judgeHop passes each reading to
 * judgeNotes, which stores it in a ring of recent readings, weighs that ring against the sounding
 * note and returns at most one note-off and one note-on; judgeHop then puts these and the bends in
 * sending order. start reads the ring too, so the present reading must be remembered before it is
 * called. Without settings, readings are neither judged nor remembered.
 */
#include "engine/live_note_decider.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/note_math.h"
#include "engine/scale.h"
#include "engine/velocity.h"

namespace mivo {

void LiveNoteDecider::remember(const Heard& heard) {
  newest_ = (newest_ + 1) % kMemory;
  heard_[static_cast<std::size_t>(newest_)] = heard;
  heardCount_ = std::min(heardCount_ + 1, kMemory);
}

const LiveNoteDecider::Heard& LiveNoteDecider::ago(int readings) const {
  // Adding kMemory keeps the index from going negative: with newest_ at 1, three readings ago is
  // slot 30.
  return heard_[static_cast<std::size_t>((newest_ - readings + kMemory) % kMemory)];
}

int LiveNoteDecider::readingsNeeded(int note, int span) const {
  int needed = rules_.readingsFromSilence;
  if (sounding_ >= 0) {
    const int interval = std::abs(note - sounding_);
    const int inOctave = interval % 12;
    // Octaves are folded away first: 19 semitones leave 7 and count as a leap, while 6 falls to
    // readingsForOther.
    needed = interval <= 2                                      ? rules_.readingsForStep
             : inOctave == 0 || inOctave == 7 || inOctave == 5 ? rules_.readingsForLeap
                                                                : rules_.readingsForOther;
  }
  for (int i = 0; i < std::min(span, heardCount_); ++i) {
    if (ago(i).attack) return std::max(needed - rules_.attackRelief, 1);
  }
  return needed;
}

LiveNoteDecider::NoteChange LiveNoteDecider::start(int note, double exactMidi, double frequencyHz) {
  const DetectionSettings& s = *settings_;
  NoteChange change;
  change.off = sounding_;
  change.on = note;
  double rms = 0;
  for (int i = 0; i < std::min(rules_.readingsFromSilence, heardCount_); ++i) {
    // Readings that named another note are passed over, so a louder note before this one does not
    // raise its velocity.
    if (ago(i).note == note) rms = std::max(rms, ago(i).rms);
  }
  change.velocity = s.fixedVelocity ? s.fixedVelocityValue : velocityFromRms(rms);
  sounding_ = note;
  soundingHz_ = frequencyHz;
  notePeak_ = ago(0).level;
  noteDip_ = notePeak_;
  notePitchSum_ = exactMidi;
  notePitchCount_ = 1;
  fellSilent_ = false;
  return change;
}

LiveNoteDecider::NoteChange LiveNoteDecider::judgeNotes(const HopReading& reading, double& pitch) {
  NoteChange change;
  if (!settings_) return change;
  const DetectionSettings& s = *settings_;
  Heard heard;
  heard.level = reading.level;
  heard.rms = reading.rms;
  const int span = std::min(rules_.attackSpan, heardCount_);
  double lowest = reading.level;
  for (int i = 0; i < span; ++i) lowest = std::min(lowest, ago(i).level);
  // The present reading is not in the ring yet, so it is compared with earlier ones alone. With a
  // rise of 1.8 and a lowest level of 0.01, it needs 0.018, and the noise gate as well.
  heard.attack = span > 0 && reading.level >= s.noiseGate && reading.level >= rules_.attackRise * lowest;

  if (!reading.voiced) {
    remember(heard);
    noteDip_ = std::min(noteDip_, reading.level);
    if (sounding_ >= 0 && ++silentReadings_ >= rules_.readingsPerHop) fellSilent_ = true;
    // Counted in readings, not hops: with releaseHops at 3 and 4 readings per hop, the twelfth
    // unvoiced reading in a row ends the note.
    if (sounding_ >= 0 && silentReadings_ >= s.releaseHops * rules_.readingsPerHop) {
      change.off = sounding_;
      sounding_ = -1;
      silentReadings_ = 0;
    }
    return change;
  }
  silentReadings_ = 0;
  const double exactMidi = midiNoteFromFrequency(reading.frequencyHz) + s.transposeSemitones;
  pitch = exactMidi;
  const double scaleNote = nearestScaleNote(exactMidi, s.scaleKey, s.scaleType);
  // -1 also stands for silence in sounding_, hence the check for note >= 0 before the two are
  // compared.
  const int note = scaleNote < 0 || scaleNote > 127 ? -1 : static_cast<int>(scaleNote);

  if (note >= 0 && note == sounding_) {
    heard.note = note;
    remember(heard);
    soundingHz_ = reading.frequencyHz;
    notePitchSum_ += exactMidi;
    ++notePitchCount_;
    if (reading.level > notePeak_) {
      notePeak_ = reading.level;
      noteDip_ = reading.level;
    }
    // Struck again: the note fell silent for a hop, its level well below its peak, and rose with an attack.
    const bool restruck = heard.attack && fellSilent_ && noteDip_ < rules_.restrikeDip * notePeak_;
    noteDip_ = std::min(noteDip_, reading.level);
    return restruck ? start(note, exactMidi, reading.frequencyHz) : change;
  }
  noteDip_ = std::min(noteDip_, reading.level);
  // With a mean of 60 and a margin of 0.25, a pitch of 60.7 is still held to be the sounding note,
  // and 60.75 passes.
  const bool awayFromSounding =
      sounding_ < 0 || std::abs(exactMidi - notePitchSum_ / notePitchCount_) >= 0.5 + rules_.changeMargin;
  const bool inTune = std::abs(exactMidi - roundHalfUp(exactMidi)) * 100 <= s.pitchToleranceCents;
  if (note >= 0 && awayFromSounding && inTune) heard.note = note;
  // A reading that names nothing is stored too: it takes up a place in the count below and so uses
  // up one of the allowed misses.
  remember(heard);
  if (heard.note < 0) return change;

  const int needed = readingsNeeded(note, rules_.attackSpan);
  int naming = 0;
  // From silence with the default rules, 6 of the latest 8 readings must name the note, this one
  // included. A need above kMemory could not be met.
  for (int i = 0; i < std::min(needed + rules_.readingsMissed, heardCount_); ++i) naming += ago(i).note == note;
  if (naming >= needed) return start(note, exactMidi, reading.frequencyHz);
  return change;
}

HopDecision LiveNoteDecider::judgeHop(const HopReading& reading) {
  HopDecision decision;
  TrackerMessages& out = decision.messages;
  if (settings_) bend_.follow(settings_->pitchBendRange, settings_->midiChannel, out);
  // Stays NAN when the reading is unvoiced, which holds back the bend below.
  double pitch = NAN;
  const NoteChange change = judgeNotes(reading, pitch);
  // The note-off goes first: for a note struck again both carry the same number, and a later off
  // would end the new note.
  if (change.off >= 0) out.add({MessageKind::Off, change.off, 0});
  if (change.on >= 0) {
    bend_.centre(out);
    out.add({MessageKind::On, change.on, change.velocity});
  }
  if (sounding_ < 0) {
    if (change.off >= 0) bend_.centre(out);
  } else if (bend_.range() > 0 && std::isfinite(pitch)) {
    bend_.bendTo(pitchBendValue(pitch - sounding_, bend_.range()), out);
  }
  return decision;
}

HopDecision LiveNoteDecider::finish() {
  HopDecision decision;
  if (sounding_ >= 0) {
    decision.messages.add({MessageKind::Off, sounding_, 0});
    bend_.centre(decision.messages);
  }
  sounding_ = -1;
  silentReadings_ = 0;
  // Enough to forget the ring, because look-backs stop at heardCount_; start sets the peak, dip
  // and mean anew.
  heardCount_ = 0;
  return decision;
}

TrackerMessages LiveNoteDecider::restartBendStream() {
  TrackerMessages out;
  if (settings_) bend_.restart(settings_->pitchBendRange, settings_->midiChannel, out);
  return out;
}

TrackerMessages LiveNoteDecider::followBendRange() {
  TrackerMessages out;
  if (settings_) bend_.follow(settings_->pitchBendRange, settings_->midiChannel, out);
  return out;
}

}  // namespace mivo
