#include "conversion/note_cleanup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/pitch_detector.h"
#include "midi/note_event_recorder.h"

namespace mivo {
namespace {

constexpr double kRate = 44100;
constexpr double kRampSamples = 0.005 * kRate;
// An onset within 15 ms of the truth: a hop is 11.6 ms here.
constexpr double kOnsetToleranceSamples = 0.015 * kRate;

// A note of a rendered melody: from `start` to `end` (samples), with its level. Notes that meet
// change pitch without a break in the wave, as a slur does.
struct Played {
  int note;
  std::int64_t start;
  std::int64_t end;
  double amplitude = 0.3;
};

std::int64_t ms(double milliseconds) {
  return std::llround(milliseconds * kRate / 1000);
}

// Three harmonics, a 5 ms rise and fall at each end that does not meet another note.
std::vector<float> render(const std::vector<Played>& melody, std::int64_t length) {
  std::vector<float> out(static_cast<std::size_t>(length));
  double phase = 0;
  for (std::size_t i = 0; i < melody.size(); ++i) {
    const Played& p = melody[i];
    const bool joinedBefore = i > 0 && melody[i - 1].end == p.start;
    const bool joinedAfter = i + 1 < melody.size() && melody[i + 1].start == p.end;
    if (!joinedBefore) phase = 0;
    const double step = 2 * std::numbers::pi * 440 * std::exp2((p.note - 69) / 12.0) / kRate;
    for (std::int64_t t = p.start; t < p.end; ++t) {
      double gain = p.amplitude;
      if (!joinedBefore) gain *= std::min(1.0, static_cast<double>(t - p.start) / kRampSamples);
      if (!joinedAfter) gain *= std::min(1.0, static_cast<double>(p.end - t) / kRampSamples);
      out[static_cast<std::size_t>(t)] = static_cast<float>(
          gain * (std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase)));
      phase += step;
    }
  }
  return out;
}

// The samples through the detector and the tracker as mivo-convert runs them, then cleaned up.
std::vector<NoteEvent> convert(const std::vector<float>& samples,
                               const DetectionSettings& settings = {}) {
  PitchDetector detector;
  detector.prepare(kRate);
  NoteEventRecorder recorder(settings);
  HopLog hops;
  hops.setSettings(settings);
  const HopSizing sizing{static_cast<double>(detector.hopSize()),
                         static_cast<double>(detector.windowSize())};
  detector.pushSamples(samples, [&](const HopResult& hop, std::size_t index) {
    recorder.onHop(hop, static_cast<std::int64_t>(index));
    hops.add(hop, static_cast<double>(index), sizing);
  });
  recorder.finish(static_cast<std::int64_t>(samples.size()));
  return cleanUpNotes(recorder.events(), hops, kRate);
}

struct Onset {
  int note;
  std::int64_t at;
};

std::vector<Onset> onsetsOf(const std::vector<NoteEvent>& events) {
  std::vector<Onset> onsets;
  for (const NoteEvent& e : events) {
    if (e.type == NoteEventType::On) onsets.push_back({e.note, e.sampleIndex});
  }
  return onsets;
}

std::string describe(const std::vector<Onset>& onsets) {
  std::string text;
  for (const Onset& o : onsets)
    text += std::to_string(o.note) + "@" + std::to_string(o.at * 1000 / 44100) + "ms ";
  return text;
}

// Each case's notes as played, and the notes (with their true onsets) that the clean-up must give.
struct Case {
  const char* name;
  std::vector<Played> melody;
  std::vector<Onset> expected;
};

TEST(NoteCleanup, NotesStartWhereTheySound) {
  const std::int64_t a = ms(200);
  const std::vector<Case> cases = {
      {"a clean attack", {{57, a, a + ms(400)}}, {{57, a}}},
      {"a legato change",
       {{60, a, a + ms(300)}, {64, a + ms(300), a + ms(600)}},
       {{60, a}, {64, a + ms(300)}}},
      {"a repeated note after a 50 ms gap",
       {{62, a, a + ms(250)}, {62, a + ms(300), a + ms(550)}},
       {{62, a}, {62, a + ms(300)}}},
      {"a note with a 50 ms octave blip before it",
       {{40, a, a + ms(50)}, {52, a + ms(50), a + ms(400)}},
       {{52, a}}},
      {"a 70 ms note slurred between two held ones",
       {{60, a, a + ms(300)}, {64, a + ms(300), a + ms(370)}, {67, a + ms(370), a + ms(700)}},
       {{60, a}, {64, a + ms(300)}, {67, a + ms(370)}}},
      {"a run of sixteenths at 160 bpm",
       {{67, a, a + ms(94)},
        {69, a + ms(94), a + ms(188)},
        {71, a + ms(188), a + ms(281)},
        {72, a + ms(281), a + ms(375)},
        {74, a + ms(375), a + ms(600)}},
       {{67, a}, {69, a + ms(94)}, {71, a + ms(188)}, {72, a + ms(281)}, {74, a + ms(375)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Onset> onsets =
        onsetsOf(convert(render(c.melody, c.melody.back().end + ms(300))));
    ASSERT_EQ(onsets.size(), c.expected.size()) << describe(onsets);
    for (std::size_t i = 0; i < onsets.size(); ++i) {
      EXPECT_EQ(onsets[i].note, c.expected[i].note) << describe(onsets);
      EXPECT_NEAR(static_cast<double>(onsets[i].at), static_cast<double>(c.expected[i].at),
                  kOnsetToleranceSamples)
          << describe(onsets);
    }
  }
}

// Bends follow their notes; the events stay in time order, every note is ended, and a note ends
// no later than the tracker ended it.
TEST(NoteCleanup, EventsStayInOrderWithTheirBends) {
  DetectionSettings settings;
  settings.pitchBendRange = 2;
  const std::int64_t a = ms(200);
  const std::vector<NoteEvent> cleaned = convert(
      render({{60, a, a + ms(300)}, {64, a + ms(300), a + ms(600)}}, a + ms(900)), settings);
  ASSERT_FALSE(cleaned.empty());
  // The bend range at the stream's start stays first.
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(cleaned[i].type, NoteEventType::Control);
  int sounding = -1;
  std::int64_t last = 0;
  for (const NoteEvent& e : cleaned) {
    EXPECT_GE(e.sampleIndex, last);
    last = e.sampleIndex;
    if (e.type == NoteEventType::On) {
      EXPECT_EQ(sounding, -1);
      sounding = e.note;
    } else if (e.type == NoteEventType::Off) {
      EXPECT_EQ(e.note, sounding);
      sounding = -1;
    } else if (e.type == NoteEventType::Bend && e.velocity != 8192) {
      EXPECT_NE(sounding, -1) << "a bend outside a note at " << e.sampleIndex;
    }
  }
  EXPECT_EQ(sounding, -1);
  EXPECT_EQ(cleaned.back().type, NoteEventType::Bend);  // centred after the last note
}

TEST(NoteCleanup, NothingToCleanUp) {
  EXPECT_TRUE(cleanUpNotes({}, HopLog(), kRate).empty());
  EXPECT_TRUE(convert(std::vector<float>(static_cast<std::size_t>(kRate))).empty());
}

}  // namespace
}  // namespace mivo
