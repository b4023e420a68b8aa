// The evidence the live note rules ask for before a note is sent, which cannot be taken back.
#pragma once

namespace mivo {

struct LiveRules {
  // Readings of the newest samples per detector hop: the counts below are in readings.
  int readingsPerHop = 4;
  // A window's reading stands when it holds this many periods of its pitch.
  double periodsNeeded = 2;
  // A tail holds only the newest few periods, which an attack, a bow or a room's echo of the note
  // before leaves less periodic than the steady note the detector's terms are set for: its dip
  // threshold is looser, and its confidence may fall this far below the one the settings ask of
  // the detector, since the readings that must agree before a note is sent make up the evidence.
  double tailDipThreshold = 0.25;
  double tailConfidenceAllowance = 0.1;
  // Readings that name a note before it is sent: from silence, a step (one or two semitones)
  // from the note that sounds, an octave, fifth or fourth from it (or one of these and octaves),
  // and any other interval.
  int readingsFromSilence = 6;
  int readingsForStep = 6;
  int readingsForLeap = 14;
  int readingsForOther = 10;
  // Readings among the latest that may name something else (a flicker of the window, a reading
  // of a neighbouring window) without breaking the count.
  int readingsMissed = 2;
  // Readings taken off what a note needs when an attack of its own comes with it.
  int attackRelief = 2;
  // An attack: the level of the newest samples at least this many times the lowest of the
  // readings before it (over attackSpan readings).
  double attackRise = 1.8;
  int attackSpan = 8;
  // The same note struck again: its level fell below this share of its peak, then an attack.
  double restrikeDip = 0.15;
  // A note other than the sounding one counts only when its pitch lies this many semitones
  // beyond the midpoint from where the sounding note has been heard, so that a voice held between
  // two notes, or its vibrato, does not flicker between them.
  double changeMargin = 0.25;
};

}  // namespace mivo
