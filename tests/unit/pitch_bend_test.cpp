// The pitch-bend stream as the note tracker sends it: the bend range, the bends around the notes,
// and every message in the order a port gets it.
#include "engine/pitch_bend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/note_math.h"
#include "engine/note_tracker.h"
#include "tracker_text.h"

namespace mivo {
namespace {

TEST(PitchBendValue, ShareOfTheRangeRoundedHalfUpAndClamped) {
  EXPECT_EQ(pitchBendValue(0, 2), 8192);
  EXPECT_EQ(pitchBendValue(0.3, 2), 9421);   // 1228.8 steps
  EXPECT_EQ(pitchBendValue(-0.3, 2), 6963);
  EXPECT_EQ(pitchBendValue(1.0 / 12, 1), 8875);  // 682.67 steps
  EXPECT_EQ(pitchBendValue(0.5 / 8192, 1), 8193);   // an exact half step goes up
  EXPECT_EQ(pitchBendValue(-0.5 / 8192, 1), 8192);
  EXPECT_EQ(pitchBendValue(2, 2), 16383);  // the top of the range is one step short of 16384
  EXPECT_EQ(pitchBendValue(-2, 2), 0);
  EXPECT_EQ(pitchBendValue(30, 12), 16383);
  EXPECT_EQ(pitchBendValue(-30, 24), 0);
}

// A frequency `cents` away from note n.
double at(int n, double cents = 0) { return A4_FREQ * std::exp2((n + cents / 100 - A4_MIDI) / 12); }

HopResult pitched(double frequencyHz, double rms = 0.10) { return {true, frequencyHz, 0.99, rms}; }
const HopResult kSilent{false, 0, 0.5, 0.001};

using testing::trackerText;

std::string range(int semitones) {
  return "cc101=0 cc100=0 cc6=" + std::to_string(semitones) + " cc38=0 cc101=127 cc100=127";
}

DetectionSettings bendOf(int semitones) {
  DetectionSettings settings;
  settings.pitchBendRange = semitones;
  return settings;
}

struct Step {
  HopResult hop;
  std::string messages;
};

void run(NoteTracker& tracker, std::initializer_list<Step> steps) {
  int hop = 1;
  for (const Step& s : steps) {
    SCOPED_TRACE("hop " + std::to_string(hop++));
    EXPECT_EQ(trackerText(tracker.judgeHop(s.hop).messages), s.messages);
  }
}

TEST(PitchBendStream, BendsAroundANoteFromOnsetToRelease) {
  NoteTracker tracker;
  tracker.setSettings(bendOf(2));
  EXPECT_EQ(trackerText(tracker.restartBendStream()), range(2));
  run(tracker, {
                   {pitched(at(69)), ""},                          // a candidate bends nothing
                   {pitched(at(69)), "bend8192 on69/64"},          // centred before; on the note: no bend after
                   {pitched(at(69, 25)), "bend9216"},              // a quarter of a semitone of two
                   {pitched(at(69, 25)), ""},                      // the same bend is not sent again
                   {pitched(at(69, -30)), "bend6963"},
                   {kSilent, ""},                                  // unvoiced: the bend stays
                   {kSilent, ""},
                   {kSilent, ""},
                   {kSilent, "off69 bend8192"},                    // centred after the last note ends
                   {pitched(at(69)), ""},
                   {pitched(at(69)), "on69/64"},                   // already centred
               });
  EXPECT_EQ(trackerText(tracker.finish().messages), "off69");
  EXPECT_EQ(trackerText(tracker.finish().messages), "");
}

TEST(PitchBendStream, LegatoCentresBetweenTheNotesAndTheRangeClamps) {
  NoteTracker tracker;
  tracker.setSettings(bendOf(2));
  tracker.restartBendStream();
  run(tracker, {
                   {pitched(at(69, 10)), ""},
                   {pitched(at(69, 10)), "bend8192 on69/64 bend8602"},  // the onset's own bend follows its note-on
                   {pitched(at(71)), "bend16383"},                      // two semitones up: the range's top
                   {pitched(at(71)), "off69 bend8192 on71/64"},
                   {pitched(at(67, -1)), "bend0"},                      // beyond the range below
               });
  EXPECT_EQ(trackerText(tracker.finish().messages), "off71 bend8192");
}

TEST(PitchBendStream, TheFirstNoteOfAStreamIsCentredAndARangeChangeIsAnnounced) {
  NoteTracker tracker;
  tracker.setSettings(bendOf(2));
  // Without a restart, the first hop announces the range it finds.
  run(tracker, {
                   {pitched(at(60)), range(2)},
                   {pitched(at(60)), "bend8192 on60/64"},
               });
  tracker.setSettings(bendOf(12));
  // A new range: announced first in the hop, and the bend sent afresh even where it is the same.
  run(tracker, {{pitched(at(60)), range(12) + " bend8192"}, {pitched(at(60, 40)), "bend8465"}});
  DetectionSettings otherChannel = bendOf(12);
  otherChannel.midiChannel = 2;
  tracker.setSettings(otherChannel);
  run(tracker, {{pitched(at(60, 40)), range(12) + " bend8465"}});
  // Turned off: a bend left standing is centred, and nothing more is sent but notes.
  tracker.setSettings(DetectionSettings{});
  EXPECT_EQ(trackerText(tracker.followBendRange()), "bend8192");
  run(tracker, {{pitched(at(60, 20)), ""}, {kSilent, ""}, {kSilent, ""}, {kSilent, ""}, {kSilent, "off60"}});
}

TEST(PitchBendStream, OffByDefaultTheMessagesAreTheNotesAlone) {
  NoteTracker tracker;
  tracker.setSettings(DetectionSettings{});
  EXPECT_EQ(trackerText(tracker.restartBendStream()), "");
  run(tracker, {
                   {pitched(at(69, 20)), ""},
                   {pitched(at(69, 20)), "on69/64"},
                   {pitched(at(71)), ""},
                   {pitched(at(71)), "off69 on71/64"},
                   {pitched(at(71, 40)), ""},
                   {kSilent, ""}, {kSilent, ""}, {kSilent, ""}, {kSilent, "off71"},
               });
}

TEST(PitchBendStream, HeldToTheScaleTheBendIsMeasuredFromTheSentNote) {
  DetectionSettings settings = bendOf(2);
  settings.scaleType = ScaleType::Major;
  NoteTracker tracker;
  tracker.setSettings(settings);
  tracker.restartBendStream();
  run(tracker, {
                   {pitched(at(61, -30)), ""},
                   {pitched(at(61, -30)), "bend8192 on60/64 bend11059"},  // a flat C# held to C bends up from C
               });
}

}  // namespace
}  // namespace mivo
