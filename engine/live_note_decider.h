// The live note rules behind "Clean Up Notes" for a MIDI port: they turn each reading of the
// newest samples into note-ons and note-offs from what has been heard alone, since nothing sent
// can be taken back. A note is sent once enough of the latest readings name it; a leap from the
// sounding note, which a window straddling two notes often reads wrongly, needs more of them
// than a step; an attack of its own lets a note through sooner; a pitch must move well away
// from where the sounding note has been heard to count as another note; and a note struck again
// at its own pitch is sent again.
#pragma once

#include <array>
#include <optional>

#include "engine/detection_settings.h"
#include "engine/hop_reading.h"
#include "engine/live_rules.h"
#include "engine/note_tracker.h"
#include "engine/pitch_bend.h"

namespace mivo {

class LiveNoteDecider {
 public:
  // The most readings the rules look back over.
  static constexpr int kMemory = 32;

  void setSettings(const DetectionSettings& settings) { settings_ = settings; }
  void setRules(const LiveRules& rules) { rules_ = rules; }

  // Messages in the order a port gets them, bends as the note tracker sends them.
  HopDecision judgeHop(const HopReading& reading);

  // Ends the sounding note, if any, and forgets all but the settings, the rules and the bends.
  HopDecision finish();

  TrackerMessages restartBendStream();
  TrackerMessages followBendRange();

  int currentMidiNote() const { return sounding_; }
  // The frequency of the newest reading that named the sounding note, or 0 while none sounds.
  double soundingHz() const { return sounding_ < 0 ? 0 : soundingHz_; }

 private:
  struct NoteChange {
    int off = -1;
    int on = -1;
    int velocity = 0;
  };
  // What one reading named, kept for the readings after it.
  struct Heard {
    int note = -1;  // -1: nothing that could start a note
    double level = 0;
    double rms = 0;
    bool attack = false;
  };

  NoteChange judgeNotes(const HopReading& reading, double& pitch);
  void remember(const Heard& heard);
  const Heard& ago(int readings) const;
  int readingsNeeded(int note, int span) const;
  NoteChange start(int note, double exactMidi, double frequencyHz);

  std::optional<DetectionSettings> settings_;
  LiveRules rules_;
  int sounding_ = -1;
  double soundingHz_ = 0;
  int silentReadings_ = 0;
  std::array<Heard, kMemory> heard_{};
  int heardCount_ = 0;  // readings since the start, up to kMemory
  int newest_ = kMemory - 1;
  // The sounding note's highest level, and its lowest since then.
  double notePeak_ = 0;
  double noteDip_ = 0;
  bool fellSilent_ = false;  // a hop's readings unvoiced in a row since the note was sent
  // Where the sounding note has been heard: the mean of its exact pitches.
  double notePitchSum_ = 0;
  int notePitchCount_ = 0;
  PitchBendStream bend_;
};

}  // namespace mivo
