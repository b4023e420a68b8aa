// The note tracker, seen only through what it sends: each hop's messages, and those that end the
// notes.
#include "engine/note_tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/note_math.h"
#include "tracker_text.h"

namespace mivo {
namespace {

using testing::trackerText;

// The fields are filled by position: pitched flag, frequency, confidence, level. The default
// confidence is high enough to count as voiced, so most tests vary only pitch and level.
HopResult pitched(double frequencyHz, double rms, double confidence = 0.99) {
  return {true, frequencyHz, confidence, rms};
}
// The false flag alone makes the hop unvoiced, however loud it is.
HopResult unpitched(double rms) { return {false, 0, 0.5, rms}; }

// Judging a hop moves the tracker's counts on, so every call is one more hop in sequence, even
// where the returned text is ignored.
std::string feed(NoteTracker& tracker, const HopResult& hop) { return trackerText(tracker.judgeHop(hop).messages); }

struct Step {
  HopResult hop;
  const char* messages;
};

// Hops are numbered from 1 in the failure trace, afresh for each call, while the tracker keeps its
// state between calls.
void runSteps(NoteTracker& tracker, std::initializer_list<Step> steps) {
  int hop = 1;
  for (const Step& s : steps) {
    SCOPED_TRACE("hop " + std::to_string(hop++));
    EXPECT_EQ(feed(tracker, s.hop), s.messages);
  }
}

// Settings must be given before the first hop, because a tracker without them treats every hop as
// unvoiced. With the defaults, two steady hops start a note and four unvoiced hops in a row end
// it.
NoteTracker trackerWith(const DetectionSettings& settings = {}) {
  NoteTracker tracker;
  tracker.setSettings(settings);
  return tracker;
}

TEST(NoteTracker, OnsetHoldLegatoChangeAndRelease) {
  NoteTracker tracker = trackerWith();
  // The onset takes the louder of its two hops, 0.20, for velocity 83. The first 493.9 Hz hop
  // makes note 71 a candidate, but the unpitched hop after it clears the count, so two more are
  // needed before the change. Note 69 sounds until then, and its note-off goes out just before the
  // new note-on in the same hop. The last four hops are all unvoiced, the third by its level
  // although it has a pitch, and the fourth of them ends note 71.
  runSteps(tracker, {
                        {unpitched(0.002), ""},
                        {pitched(440, 0.10), ""},
                        {pitched(441, 0.20), "on69/83"},
                        {pitched(439, 0.15), ""},
                        {pitched(452, 0.15), ""},  // held at +46.6 cents
                        {pitched(493.9, 0.30), ""},
                        {unpitched(0.30), ""},
                        {pitched(493.9, 0.30), ""},
                        {pitched(493.9, 0.25), "off69 on71/94"},
                        {unpitched(0.001), ""},
                        {unpitched(0.001), ""},
                        {pitched(493.9, 0.005), ""},  // below the gate
                        {unpitched(0.001), "off71"},
                    });
}

TEST(NoteTracker, UnsteadyHopRestartsCountButKeepsNoteAndPeak) {
  NoteTracker tracker = trackerWith();
  // 452 Hz still rounds to note 69 but lies 46.6 cents off, too far to be steady. It sets the
  // count back to zero, so the third hop counts as the first and the fourth starts the note. The
  // peak of 0.30 from before the interruption is kept, hence 94 rather than the 64 that a level of
  // 0.10 gives.
  runSteps(tracker, {
                        {pitched(440, 0.30), ""},
                        {pitched(452, 0.05), ""},
                        {pitched(440, 0.10), ""},
                        {pitched(440, 0.10), "on69/94"},  // velocity of the 0.30 peak
                    });
}

TEST(NoteTracker, SlowAttackAndTranspositionOutOfRange) {
  DetectionControls controls;
  // At this sensitivity a note takes four steady hops instead of two.
  controls.sensitivity = 0.3;
  NoteTracker slow = trackerWith(settingsFromControls(controls));
  runSteps(slow, {
                     {pitched(440, 0.10), ""},
                     {pitched(440, 0.10), ""},
                     {pitched(440, 0.10), ""},
                     {pitched(440, 0.10), "on69/64"},
                 });

  DetectionSettings up24;
  // 440 Hz is note 69, sent as 93. The range check applies to the transposed note: 4186 Hz is note
  // 108, in range by itself, but 132 after the shift.
  up24.transposeSemitones = 24;
  NoteTracker transposed = trackerWith(up24);
  runSteps(transposed, {
                           {pitched(440, 0.10), ""},
                           {pitched(440, 0.10), "on93/64"},
                           {unpitched(0.001), ""},
                           {unpitched(0.001), ""},
                           {pitched(4186, 0.10), ""},  // note 132: dropped, release restarts
                       });
}

TEST(NoteTracker, OutOfRangeHopLeavesCandidateUntouched) {
  DetectionSettings down;
  down.transposeSemitones = -24;
  NoteTracker tracker = trackerWith(down);
  // 10 Hz is about note 3.5, which the shift takes to about -20.5. Had that hop reset the count,
  // the third hop would be only the first steady one and would send nothing.
  runSteps(tracker, {
                        {pitched(440, 0.10), ""},
                        {pitched(10, 0.10), ""},  // below note 0 after transposition
                        {pitched(440, 0.10), "on45/64"},
                    });
}

TEST(NoteTracker, ReleaseNeedsConsecutiveUnvoicedHops) {
  NoteTracker tracker = trackerWith();
  feed(tracker, pitched(440, 0.1));
  ASSERT_EQ(feed(tracker, pitched(440, 0.1)), "on69/64");
  // Any voiced hop restarts the count: a held one, an unsteady one on another note.
  for (const HopResult& interruption : {pitched(440, 0.1), pitched(452 * 2, 0.1)}) {
    // Three hops are one short of the release. If an interruption did not restart the count, the
    // first unvoiced hop of the next round would already end the note.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(feed(tracker, unpitched(0)), "");
    EXPECT_EQ(feed(tracker, interruption), "");
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(feed(tracker, unpitched(0)), "");
  EXPECT_EQ(feed(tracker, unpitched(0)), "off69");
}

TEST(NoteTracker, VoicingThresholdsAreInclusive) {
  DetectionSettings s;
  s.minConfidence = 0.9;
  s.noiseGate = 0.05;
  // std::nextafter gives the closest double below a threshold, so the rows differ from the
  // accepted one by the smallest possible step. The last row has ample level and confidence and
  // fails on its flag alone.
  const struct {
    HopResult hop;
    bool voiced;
  } cases[] = {{pitched(440, 0.05, 0.9), true},
               {pitched(440, std::nextafter(0.05, 0.0), 0.9), false},
               {pitched(440, 0.05, std::nextafter(0.9, 0.0)), false},
               {{false, 440, 0.99, 0.5}, false}};
  // A voiced hop is the first of the two steady hops that start a note.
  for (const auto& c : cases) {
    // A fresh tracker per row keeps counts from leaking between cases. The second hop is voiced in
    // every row, so a note-on here shows that the first hop counted too.
    NoteTracker tracker = trackerWith(s);
    feed(tracker, c.hop);
    EXPECT_EQ(feed(tracker, pitched(440, 0.5)), c.voiced ? "on69/108" : "") << c.hop.rms << " " << c.hop.confidence;
  }
}

TEST(NoteTracker, DeviationEqualToToleranceIsStable) {
  const double frequency = 452;
  // The deviation is computed with the library's own function and comes to about 46.6 cents. A
  // rounded literal would not equal the tracker's value to the last bit, and equality is what is
  // tested.
  const double cents = (midiNoteFromFrequency(frequency) - 69) * 100;
  for (const bool atTolerance : {true, false}) {
    DetectionSettings s;
    // One step below the deviation makes the first hop unsteady, which leaves the 440 Hz hop as
    // the first steady one and so without a note-on.
    s.pitchToleranceCents = atTolerance ? cents : std::nextafter(cents, 0.0);
    NoteTracker tracker = trackerWith(s);
    feed(tracker, pitched(frequency, 0.1));
    EXPECT_EQ(feed(tracker, pitched(440, 0.1)), atTolerance ? "on69/64" : "");
  }
}

TEST(NoteTracker, VelocityFromLoudestStableHopOrFixed) {
  NoteTracker fromLevel = trackerWith();
  feed(fromLevel, pitched(440, 0.5));
  // The hop that completes the attack is the quieter one, yet the velocity is that of the earlier
  // 0.5.
  EXPECT_EQ(feed(fromLevel, pitched(440, 0.1)), "on69/108");

  DetectionSettings fixed;
  fixed.fixedVelocity = true;
  fixed.fixedVelocityValue = 17;
  NoteTracker fixedTracker = trackerWith(fixed);
  feed(fixedTracker, pitched(440, 1.0));
  // Full level would give a high velocity, but the fixed value replaces it.
  EXPECT_EQ(feed(fixedTracker, pitched(440, 1.0)), "on69/17");
}

TEST(NoteTracker, FinishEndsTheSoundingNoteAndForgetsTheCandidate) {
  NoteTracker idle = trackerWith();
  feed(idle, pitched(440, 0.1));
  EXPECT_EQ(trackerText(idle.finish().messages), "");
  // Had the candidate outlived finish(), this hop would be its second and start the note.
  EXPECT_EQ(feed(idle, pitched(440, 0.1)), "");  // the pending candidate was discarded

  NoteTracker sounding = trackerWith();
  feed(sounding, pitched(440, 0.1));
  feed(sounding, pitched(440, 0.1));
  EXPECT_EQ(trackerText(sounding.finish().messages), "off69");
  EXPECT_EQ(trackerText(sounding.finish().messages), "");  // nothing left to end
  // The settings survive, and the note starts afresh.
  feed(sounding, pitched(440, 0.1));
  EXPECT_EQ(feed(sounding, pitched(440, 0.1)), "on69/64");
}

TEST(NoteTracker, SettingsApplyFromTheNextHop) {
  DetectionControls slowControls;
  slowControls.sensitivity = 0;
  NoteTracker tracker = trackerWith(settingsFromControls(slowControls));
  feed(tracker, pitched(440, 0.1));
  // The hop already counted survives the change of settings, so one more meets the new attack of
  // two.
  tracker.setSettings({});  // attack 4 -> 2
  EXPECT_EQ(feed(tracker, pitched(440, 0.1)), "on69/64");

  DetectionSettings up;
  up.transposeSemitones = 1;
  tracker.setSettings(up);
  // The same 440 Hz now maps to note 70. New settings do not end the sounding note 69: it goes on
  // until 70 has had its own two steady hops, then changes as in any legato.
  EXPECT_EQ(feed(tracker, pitched(440, 0.1)), "");
  EXPECT_EQ(feed(tracker, pitched(440, 0.1)), "off69 on70/64");
}

TEST(NoteTracker, NoSettingsMeansEveryHopIsUnvoiced) {
  NoteTracker tracker;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(feed(tracker, pitched(440, 0.5)), "");
  // Nothing was counted meanwhile: a note takes its two steady hops once there are settings.
  tracker.setSettings({});
  EXPECT_EQ(feed(tracker, pitched(440, 0.5)), "");
  EXPECT_EQ(feed(tracker, pitched(440, 0.5)), "on69/108");
}

TEST(NoteTracker, FrequencyWithoutANoteNeitherStartsNorEndsNotes) {
  // Zero and negative frequencies turn into an infinity and NaN as note numbers, so neither these
  // nor the last two values can be rounded to a note.
  const double bad[] = {0, -440, std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN()};
  for (const double frequency : bad) {
    SCOPED_TRACE(frequency);
    NoteTracker tracker = trackerWith();
    feed(tracker, pitched(440, 0.1));
    EXPECT_EQ(feed(tracker, pitched(frequency, 0.1)), "");
    EXPECT_EQ(feed(tracker, pitched(440, 0.1)), "on69/64");  // the candidate was left as it was
    // The hop counts as voiced although it names no note. Without the restart, the first unvoiced
    // hop after it would be the fourth and end the note too early.
    for (int i = 0; i < 3; ++i) feed(tracker, unpitched(0));
    EXPECT_EQ(feed(tracker, pitched(frequency, 0.1)), "");  // restarts the release count
    for (int i = 0; i < 3; ++i) EXPECT_EQ(feed(tracker, unpitched(0)), "");
    EXPECT_EQ(feed(tracker, unpitched(0)), "off69");
  }
}

// The most one hop sends fills the list exactly: the controllers of a bend range whose setting
// changed, then a legato change's note-off, the bend centred, the note-on and its bend.
TEST(TrackerMessages, TheMostAHopSendsFillsTheList) {
  DetectionSettings bends;
  bends.pitchBendRange = 2;
  NoteTracker tracker = trackerWith(bends);
  const double b4Sharp = A4_FREQ * std::exp2((2 + 0.1) / 12);  // B4 and 10 cents
  // Controllers 101 and 100 select the bend range parameter, 6 and 38 set it in semitones and
  // cents, and 127 in both deselects it, so later data entry cannot alter it. They go out once, on
  // the first hop. The third hop is 2.1 semitones above the sounding note 69, beyond the range of
  // 2, so the bend stops at its maximum, 16383.
  runSteps(tracker, {{pitched(440, 0.1), "cc101=0 cc100=0 cc6=2 cc38=0 cc101=127 cc100=127"},
                     {pitched(440, 0.1), "bend8192 on69/64"},
                     {pitched(b4Sharp, 0.1), "bend16383"}});
  bends.pitchBendRange = 12;
  tracker.setSettings(bends);
  // This is the second steady hop of note 71 and also the first under the new range, which brings
  // both groups of messages into one hop. The bend is now measured from note 71: 0.1 of 12
  // semitones is 0.1 / 12 * 8192, about 68 above the centre of 8192.
  const TrackerMessages most = tracker.judgeHop(pitched(b4Sharp, 0.1)).messages;
  EXPECT_EQ(trackerText(most), "cc101=0 cc100=0 cc6=12 cc38=0 cc101=127 cc100=127 off69 bend8192 on71/64 bend8260");
  EXPECT_EQ(most.view().size(), TrackerMessages::kCapacity);
}

// One more would be a message lost, perhaps a note-off: the program ends rather than drop it.
TEST(TrackerMessagesDeathTest, AMessagePastTheCapacityEndsTheProgram) {
  TrackerMessages full;
  for (std::size_t i = 0; i < TrackerMessages::kCapacity; ++i) full.add({MessageKind::Bend, 0, kBendCentre});
  EXPECT_EQ(full.view().size(), TrackerMessages::kCapacity);
  // The death test runs the extra add in a child process, so the test program itself goes on.
  EXPECT_DEATH(full.add({MessageKind::Off, 69, 0}), "");
}

}  // namespace
}  // namespace mivo
