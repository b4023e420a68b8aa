#include "engine/note_tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/note_math.h"

namespace mivo {
namespace {

HopResult pitched(double frequencyHz, double rms, double confidence = 0.99) {
  return {true, frequencyHz, confidence, rms};
}
HopResult unpitched(double rms) { return {false, 0, 0.5, rms}; }

// Messages as text, in the order they are sent: "off69 on71/94".
std::string text(const HopDecision& decision) {
  std::string events;
  for (const TrackerMessage& m : decision.messages.view()) {
    if (!events.empty()) events += ' ';
    events += m.kind == MessageKind::On ? "on" + std::to_string(m.number) + "/" + std::to_string(m.value)
                                        : "off" + std::to_string(m.number);
  }
  return events;
}

std::string feed(NoteTracker& tracker, const HopResult& hop) { return text(tracker.judgeHop(hop)); }

struct Step {
  HopResult hop;
  const char* events;
  int sounding;   // currentMidiNote after the hop
  int candidate;  // candidateNote after the hop
  int count;      // candidateStableHops after the hop
  int silent;     // silentHops after the hop
};

void runSteps(NoteTracker& tracker, std::initializer_list<Step> steps) {
  int hop = 1;
  for (const Step& s : steps) {
    SCOPED_TRACE("hop " + std::to_string(hop++));
    EXPECT_EQ(feed(tracker, s.hop), s.events);
    EXPECT_EQ(tracker.currentMidiNote(), s.sounding);
    EXPECT_EQ(tracker.noteIsSounding(), s.sounding >= 0);
    EXPECT_EQ(tracker.candidateNote(), s.candidate);
    EXPECT_EQ(tracker.candidateStableHops(), s.count);
    EXPECT_EQ(tracker.silentHops(), s.silent);
  }
}

NoteTracker trackerWith(const DetectionSettings& settings = {}) {
  NoteTracker tracker;
  tracker.setSettings(settings);
  return tracker;
}

TEST(NoteTracker, OnsetHoldLegatoChangeAndRelease) {
  NoteTracker tracker = trackerWith();
  runSteps(tracker, {
                        {unpitched(0.002), "", -1, -1, 0, 0},
                        {pitched(440, 0.10), "", -1, 69, 1, 0},
                        {pitched(441, 0.20), "on69/83", 69, -1, 0, 0},
                        {pitched(439, 0.15), "", 69, -1, 0, 0},
                        {pitched(452, 0.15), "", 69, -1, 0, 0},  // held at +46.6 cents
                        {pitched(493.9, 0.30), "", 69, 71, 1, 0},
                        {unpitched(0.30), "", 69, -1, 0, 1},
                        {pitched(493.9, 0.30), "", 69, 71, 1, 0},
                        {pitched(493.9, 0.25), "off69 on71/94", 71, -1, 0, 0},
                        {unpitched(0.001), "", 71, -1, 0, 1},
                        {unpitched(0.001), "", 71, -1, 0, 2},
                        {pitched(493.9, 0.005), "", 71, -1, 0, 3},  // below the gate
                        {unpitched(0.001), "off71", -1, -1, 0, 0},
                    });
}

TEST(NoteTracker, UnsteadyHopRestartsCountButKeepsNoteAndPeak) {
  NoteTracker tracker = trackerWith();
  runSteps(tracker, {
                        {pitched(440, 0.30), "", -1, 69, 1, 0},
                        {pitched(452, 0.05), "", -1, 69, 0, 0},
                        {pitched(440, 0.10), "", -1, 69, 1, 0},
                        {pitched(440, 0.10), "on69/94", 69, -1, 0, 0},  // velocity of the 0.30 peak
                    });
}

TEST(NoteTracker, SlowAttackAndTranspositionOutOfRange) {
  DetectionControls controls;
  controls.sensitivity = 0.3;
  NoteTracker slow = trackerWith(settingsFromControls(controls));
  runSteps(slow, {
                     {pitched(440, 0.10), "", -1, 69, 1, 0},
                     {pitched(440, 0.10), "", -1, 69, 2, 0},
                     {pitched(440, 0.10), "", -1, 69, 3, 0},
                     {pitched(440, 0.10), "on69/64", 69, -1, 0, 0},
                 });

  DetectionSettings up24;
  up24.transposeSemitones = 24;
  NoteTracker transposed = trackerWith(up24);
  runSteps(transposed, {
                           {pitched(440, 0.10), "", -1, 93, 1, 0},
                           {pitched(440, 0.10), "on93/64", 93, -1, 0, 0},
                           {unpitched(0.001), "", 93, -1, 0, 1},
                           {unpitched(0.001), "", 93, -1, 0, 2},
                           {pitched(4186, 0.10), "", 93, -1, 0, 0},  // note 132: dropped, release restarts
                       });
}

TEST(NoteTracker, OutOfRangeHopLeavesCandidateUntouched) {
  DetectionSettings down;
  down.transposeSemitones = -24;
  NoteTracker tracker = trackerWith(down);
  runSteps(tracker, {
                        {pitched(440, 0.10), "", -1, 45, 1, 0},
                        {pitched(10, 0.10), "", -1, 45, 1, 0},  // below note 0 after transposition
                        {pitched(440, 0.10), "on45/64", 45, -1, 0, 0},
                    });
}

TEST(NoteTracker, ReleaseNeedsConsecutiveUnvoicedHops) {
  NoteTracker tracker = trackerWith();
  feed(tracker, pitched(440, 0.1));
  feed(tracker, pitched(440, 0.1));
  ASSERT_TRUE(tracker.noteIsSounding());
  // Any voiced hop restarts the count: a held one, an unsteady one on another note.
  for (const HopResult& interruption : {pitched(440, 0.1), pitched(452 * 2, 0.1)}) {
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
  const struct {
    HopResult hop;
    bool voiced;
  } cases[] = {{pitched(440, 0.05, 0.9), true},
               {pitched(440, std::nextafter(0.05, 0.0), 0.9), false},
               {pitched(440, 0.05, std::nextafter(0.9, 0.0)), false},
               {{false, 440, 0.99, 0.5}, false}};
  for (const auto& c : cases) {
    NoteTracker tracker = trackerWith(s);
    feed(tracker, c.hop);
    EXPECT_EQ(tracker.candidateNote() == 69, c.voiced) << c.hop.rms << " " << c.hop.confidence;
  }
}

TEST(NoteTracker, DeviationEqualToToleranceIsStable) {
  const double frequency = 452;
  const double cents = (midiNoteFromFrequency(frequency) - 69) * 100;
  for (const bool atTolerance : {true, false}) {
    DetectionSettings s;
    s.pitchToleranceCents = atTolerance ? cents : std::nextafter(cents, 0.0);
    NoteTracker tracker = trackerWith(s);
    feed(tracker, pitched(frequency, 0.1));
    EXPECT_EQ(tracker.candidateStableHops(), atTolerance ? 1 : 0);
  }
}

TEST(NoteTracker, VelocityFromLoudestStableHopOrFixed) {
  NoteTracker fromLevel = trackerWith();
  feed(fromLevel, pitched(440, 0.5));
  EXPECT_EQ(feed(fromLevel, pitched(440, 0.1)), "on69/108");

  DetectionSettings fixed;
  fixed.fixedVelocity = true;
  fixed.fixedVelocityValue = 17;
  NoteTracker fixedTracker = trackerWith(fixed);
  feed(fixedTracker, pitched(440, 1.0));
  EXPECT_EQ(feed(fixedTracker, pitched(440, 1.0)), "on69/17");
}

TEST(NoteTracker, FinishEndsTheSoundingNoteAndForgetsTheCandidate) {
  NoteTracker idle = trackerWith();
  feed(idle, pitched(440, 0.1));
  EXPECT_EQ(text(idle.finish()), "");
  EXPECT_EQ(idle.candidateNote(), -1);
  EXPECT_EQ(feed(idle, pitched(440, 0.1)), "");  // the pending candidate was discarded

  NoteTracker sounding = trackerWith();
  feed(sounding, pitched(440, 0.1));
  feed(sounding, pitched(440, 0.1));
  EXPECT_EQ(text(sounding.finish()), "off69");
  EXPECT_FALSE(sounding.noteIsSounding());
  EXPECT_EQ(sounding.currentMidiNote(), -1);
  EXPECT_EQ(text(sounding.finish()), "");  // nothing left to end
  // The settings survive.
  feed(sounding, pitched(440, 0.1));
  EXPECT_EQ(feed(sounding, pitched(440, 0.1)), "on69/64");
}

TEST(NoteTracker, SettingsApplyFromTheNextHop) {
  DetectionControls slowControls;
  slowControls.sensitivity = 0;
  NoteTracker tracker = trackerWith(settingsFromControls(slowControls));
  feed(tracker, pitched(440, 0.1));
  tracker.setSettings({});  // attack 4 -> 2
  EXPECT_EQ(feed(tracker, pitched(440, 0.1)), "on69/64");

  DetectionSettings up;
  up.transposeSemitones = 1;
  tracker.setSettings(up);
  EXPECT_EQ(feed(tracker, pitched(440, 0.1)), "");
  EXPECT_EQ(feed(tracker, pitched(440, 0.1)), "off69 on70/64");
}

TEST(NoteTracker, NoSettingsMeansEveryHopIsUnvoiced) {
  NoteTracker tracker;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(feed(tracker, pitched(440, 0.5)), "");
  EXPECT_EQ(tracker.candidateNote(), -1);
}

TEST(NoteTracker, FrequencyWithoutANoteNeitherStartsNorEndsNotes) {
  const double bad[] = {0, -440, std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN()};
  for (const double frequency : bad) {
    SCOPED_TRACE(frequency);
    NoteTracker tracker = trackerWith();
    feed(tracker, pitched(440, 0.1));
    EXPECT_EQ(feed(tracker, pitched(frequency, 0.1)), "");
    EXPECT_EQ(tracker.candidateNote(), 69);  // left as it was
    EXPECT_EQ(feed(tracker, pitched(440, 0.1)), "on69/64");
    for (int i = 0; i < 3; ++i) feed(tracker, unpitched(0));
    EXPECT_EQ(feed(tracker, pitched(frequency, 0.1)), "");  // restarts the release count
    for (int i = 0; i < 3; ++i) EXPECT_EQ(feed(tracker, unpitched(0)), "");
    EXPECT_EQ(feed(tracker, unpitched(0)), "off69");
  }
}

}  // namespace
}  // namespace mivo
