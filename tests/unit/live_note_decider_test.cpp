#include "engine/live_note_decider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace mivo {
namespace {

HopReading heard(double midi, double level = 0.1) {
  return {true, 440 * std::pow(2, (midi - 69) / 12), level, level, 256};
}
HopReading silence(double level = 0.001) { return {false, 0, level, level, 0}; }

LiveNoteDecider decider() {
  LiveNoteDecider d;
  d.setSettings(DetectionSettings{});
  return d;
}

// What the readings sent, each message with the reading that sent it: "6:on69 20:off69" (a
// controller or a bend would read "cc" or "bend" with its number).
std::string feed(LiveNoteDecider& d, const std::vector<HopReading>& readings) {
  const auto name = [](MessageKind kind) {
    switch (kind) {
      case MessageKind::On:
        return "on";
      case MessageKind::Off:
        return "off";
      case MessageKind::Control:
        return "cc";
      case MessageKind::Bend:
        return "bend";
    }
    return "?";
  };
  std::string text;
  int reading = 0;
  for (const HopReading& r : readings) {
    ++reading;
    const HopDecision decision = d.judgeHop(r);
    for (const TrackerMessage& m : decision.messages.view()) {
      if (!text.empty()) text += ' ';
      text += std::to_string(reading) + ":" + name(m.kind) + std::to_string(m.number);
    }
  }
  return text;
}

std::vector<HopReading> times(int n, const HopReading& r) { return std::vector<HopReading>(static_cast<std::size_t>(n), r); }

std::vector<HopReading> operator+(std::vector<HopReading> a, const std::vector<HopReading>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A note held at a steady level, sounding from the readings before those given.
std::vector<HopReading> sounding69() { return times(8, heard(69)); }

TEST(LiveNoteDecider, NamesANoteFromSilenceAndSoonerWithAnAttack) {
  const LiveRules rules;
  LiveNoteDecider steady = decider();
  EXPECT_EQ(feed(steady, times(8, silence(0.1)) + times(8, heard(69))), "14:on69");
  ASSERT_EQ(8 + rules.readingsFromSilence, 14);
  LiveNoteDecider attacked = decider();
  EXPECT_EQ(feed(attacked, times(8, silence()) + times(8, heard(69))), "12:on69");
  ASSERT_EQ(8 + rules.readingsFromSilence - rules.attackRelief, 12);
}

TEST(LiveNoteDecider, ALeapNeedsMoreEvidenceThanAStep) {
  struct Case {
    const char* what;
    double to;
    int readings;
    const char* sent;  // after the sounding note's own on69 at reading 6
  };
  const Case cases[] = {
      {"a step", 71, 6, "6:on69 14:off69 14:on71"},
      {"another interval", 73, 10, "6:on69 18:off69 18:on73"},
      {"an octave", 81, 14, "6:on69 22:off69 22:on81"},
      {"a fifth", 76, 14, "6:on69 22:off69 22:on76"},
      {"an octave blip", 81, 13, "6:on69"},
      {"a fifth below, as blip", 62, 13, "6:on69"},
  };
  for (const Case& c : cases) {
    LiveNoteDecider d = decider();
    EXPECT_EQ(feed(d, sounding69() + times(c.readings, heard(c.to)) + times(4, heard(69))), c.sent) << c.what;
  }
}

TEST(LiveNoteDecider, AFlickerAmongTheReadingsDoesNotBreakTheCount) {
  LiveNoteDecider d = decider();
  EXPECT_EQ(feed(d, sounding69() + times(3, heard(71)) + times(1, heard(69)) + times(3, heard(71))),
            "6:on69 15:off69 15:on71");
  LiveNoteDecider broken = decider();
  EXPECT_EQ(feed(broken, sounding69() + times(3, heard(71)) + times(3, heard(69)) + times(3, heard(71))), "6:on69");
}

TEST(LiveNoteDecider, ANeighbourMustLieWellAwayFromWhereTheNoteWasHeard) {
  // Heard sharp at 69.3: 70.0 is not yet clear of it, but would be of a note heard in tune.
  LiveNoteDecider sharp = decider();
  EXPECT_EQ(feed(sharp, times(8, heard(69.3)) + times(12, heard(70))), "6:on69");
  LiveNoteDecider inTune = decider();
  EXPECT_EQ(feed(inTune, times(8, heard(69)) + times(12, heard(70))), "6:on69 14:off69 14:on70");
}

TEST(LiveNoteDecider, ANoteStruckAgainAfterSilenceIsSentAgain) {
  const LiveRules rules;
  LiveNoteDecider d = decider();
  EXPECT_EQ(feed(d, sounding69() + times(rules.readingsPerHop, silence()) + times(4, heard(69))),
            "6:on69 13:off69 13:on69");
  // A level that dips while the pitch goes on is the same note.
  LiveNoteDecider dipped = decider();
  EXPECT_EQ(feed(dipped, sounding69() + times(4, heard(69, 0.01)) + times(4, heard(69))), "6:on69");
}

TEST(LiveNoteDecider, ReleasesAfterTheTrackersReleaseHopsOfSilence) {
  const LiveRules rules;
  const int release = DetectionSettings{}.releaseHops * rules.readingsPerHop;
  LiveNoteDecider d = decider();
  EXPECT_EQ(feed(d, sounding69() + times(release, silence())), "6:on69 24:off69");
  ASSERT_EQ(8 + release, 24);
  EXPECT_EQ(d.currentMidiNote(), -1);
}

}  // namespace
}  // namespace mivo
