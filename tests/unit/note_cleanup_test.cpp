#include "engine/note_cleanup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "engine/note_tracker.h"
#include "engine/pitch_detector.h"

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

std::vector<float> render(const std::vector<Played>& melody) {
  return render(melody, melody.back().end + ms(300));
}

// A stretch of the stream as a recording gets it: its samples go through the detector, prepared
// afresh when the lowest note changes, and the tracker and the hop log take its settings. Time
// lost just before it moves it and what follows on.
struct Piece {
  std::int64_t length;
  DetectionSettings settings = {};
  double lowestHz = kDefaultMinFrequencyHz;
  std::int64_t lostBefore = 0;
};

// What the tracker sent, and what the clean-up made of it.
struct Converted {
  std::vector<NoteEvent> tracked;
  std::vector<NoteEvent> cleaned;
};

Converted convert(const std::vector<float>& samples, const std::vector<Piece>& pieces) {
  NoteTracker tracker;
  HopLog hops;
  std::vector<NoteEvent> tracked;
  const auto record = [&](const TrackerMessages& messages, std::int64_t position) {
    for (const TrackerMessage& m : messages.view()) {
      tracked.push_back({m.kind, m.number, m.value, position});
    }
  };
  tracker.setSettings(pieces.front().settings);
  record(tracker.restartBendStream(), 0);
  PitchDetector detector;
  double preparedFor = 0;
  std::size_t read = 0;
  std::int64_t clock = 0;
  for (const Piece& piece : pieces) {
    if (piece.lowestHz != preparedFor) {
      detector.prepare(kRate, piece.lowestHz);
      preparedFor = piece.lowestHz;
    }
    tracker.setSettings(piece.settings);
    hops.setSettings(piece.settings);
    clock += piece.lostBefore;
    const std::int64_t start = clock;
    const HopSizing sizing{static_cast<double>(detector.hopSize()),
                           static_cast<double>(detector.windowSize())};
    const auto length = static_cast<std::size_t>(piece.length);
    detector.pushSamples(std::span(samples).subspan(read, length),
                         [&](const HopResult& hop, std::size_t index) {
                           const std::int64_t position = start + static_cast<std::int64_t>(index);
                           record(tracker.judgeHop(hop).messages, position);
                           hops.add(hop, static_cast<double>(position), sizing);
                         });
    read += length;
    clock += piece.length;
  }
  record(tracker.finish().messages, clock);
  return {tracked, cleanUpNotes(tracked, hops, kRate)};
}

// The whole stream with one set of settings, as mivo-convert converts a file.
Converted convert(const std::vector<float>& samples, const DetectionSettings& settings = {}) {
  return convert(samples, {{static_cast<std::int64_t>(samples.size()), settings}});
}

struct Sounded {
  int note;
  std::int64_t on;
  std::int64_t off;
};

std::vector<Sounded> notesOf(const std::vector<NoteEvent>& events) {
  std::vector<Sounded> notes;
  for (const NoteEvent& e : events) {
    if (e.type == NoteEventType::On) notes.push_back({e.note, e.sampleIndex, -1});
    if (e.type == NoteEventType::Off && !notes.empty()) notes.back().off = e.sampleIndex;
  }
  return notes;
}

std::vector<int> pitchesOf(const std::vector<NoteEvent>& events) {
  std::vector<int> pitches;
  for (const Sounded& n : notesOf(events)) pitches.push_back(n.note);
  return pitches;
}

std::string describe(const std::vector<Sounded>& notes) {
  std::string text;
  for (const Sounded& n : notes) {
    text += std::to_string(n.note) + "@" + std::to_string(n.on * 1000 / 44100) + "-" +
            std::to_string(n.off * 1000 / 44100) + "ms ";
  }
  return text;
}

// Each case's notes as played, and the notes (with their true onsets) that the clean-up must give.
struct Onset {
  int note;
  std::int64_t at;
};
struct Case {
  const char* name;
  std::vector<Played> melody;
  std::vector<Onset> expected;
};

void expectOnsets(const std::vector<Sounded>& notes, const std::vector<Onset>& expected) {
  ASSERT_EQ(notes.size(), expected.size()) << describe(notes);
  for (std::size_t i = 0; i < notes.size(); ++i) {
    EXPECT_EQ(notes[i].note, expected[i].note) << describe(notes);
    EXPECT_NEAR(static_cast<double>(notes[i].on), static_cast<double>(expected[i].at),
                kOnsetToleranceSamples)
        << describe(notes);
  }
}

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
    expectOnsets(notesOf(convert(render(c.melody)).cleaned), c.expected);
  }
}

// A rest the tracker heard stays, however soon the next note is found to begin: the note before
// it ends about as long before the next one starts as it did when played.
TEST(NoteCleanup, ShortRestsStay) {
  const std::int64_t a = ms(200);
  const std::vector<std::vector<Played>> melodies = {
      {{60, a, a + ms(300)}, {64, a + ms(350), a + ms(650)}},
      {{64, a, a + ms(300)}, {60, a + ms(350), a + ms(650)}},
      {{62, a, a + ms(250)}, {62, a + ms(300), a + ms(550)}},
  };
  for (const std::vector<Played>& melody : melodies) {
    const std::vector<Sounded> notes = notesOf(convert(render(melody)).cleaned);
    ASSERT_EQ(notes.size(), 2u) << describe(notes);
    EXPECT_NEAR(static_cast<double>(notes[1].on - notes[0].off), static_cast<double>(ms(50)),
                static_cast<double>(ms(25)))
        << describe(notes);
  }
}

// Bends follow their notes; the events stay in time order, every note is ended, and a note ends
// no later than the tracker ended it.
TEST(NoteCleanup, EventsStayInOrderWithTheirBends) {
  DetectionSettings settings;
  settings.pitchBendRange = 2;
  const std::int64_t a = ms(200);
  const Converted converted =
      convert(render({{60, a, a + ms(300)}, {64, a + ms(300), a + ms(600)}}), settings);
  const std::vector<NoteEvent>& cleaned = converted.cleaned;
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
  const std::vector<Sounded> tracked = notesOf(converted.tracked);
  const std::vector<Sounded> placed = notesOf(cleaned);
  ASSERT_EQ(placed.size(), tracked.size()) << describe(placed);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    EXPECT_EQ(placed[i].note, tracked[i].note);
    EXPECT_LE(placed[i].off, tracked[i].off) << describe(placed) << "/ " << describe(tracked);
  }
}

// With no hops to go by, the notes come back as the tracker sent them; silence gives nothing.
TEST(NoteCleanup, NothingToCleanUp) {
  const std::int64_t a = ms(200);
  const std::vector<NoteEvent> tracked =
      convert(render({{60, a, a + ms(300)}, {64, a + ms(350), a + ms(600)}})).tracked;
  ASSERT_EQ(pitchesOf(tracked), (std::vector<int>{60, 64}));
  EXPECT_EQ(cleanUpNotes(tracked, HopLog(), kRate), tracked);
  EXPECT_TRUE(convert(std::vector<float>(static_cast<std::size_t>(kRate))).cleaned.empty());
}

// A recording places the hops after a loss where they were played, later than the hops before
// them by more than a hop: the clean-up goes by the detector's own hop, so the notes only move
// on by the time lost.
TEST(NoteCleanup, ALossInTheStreamOnlyMovesTheNotesOn) {
  const std::int64_t a = ms(200);
  // Octave blips before the first note and at the change, which the clean-up takes out.
  const std::vector<float> samples = render({{40, a, a + ms(50)},
                                             {52, a + ms(50), a + ms(400)},
                                             {64, a + ms(400), a + ms(440)},
                                             {57, a + ms(440), a + ms(800)}});
  const std::vector<NoteEvent> whole = convert(samples).cleaned;
  ASSERT_EQ(pitchesOf(whole), (std::vector<int>{52, 57}));
  // The first hop completes at the end of the first window.
  const int window = detectorSizing(kRate).windowSize;
  const std::int64_t lost = ms(500);
  const std::vector<NoteEvent> afterLoss =
      convert(samples, {{window},
                        {static_cast<std::int64_t>(samples.size()) - window, {}, kDefaultMinFrequencyHz,
                         lost}})
          .cleaned;
  std::vector<NoteEvent> movedOn = whole;
  for (NoteEvent& e : movedOn) e.sampleIndex += lost;
  EXPECT_EQ(afterLoss, movedOn) << describe(notesOf(afterLoss));
}

// A new lowest note during a recording starts the detector afresh with a smaller window and hop:
// the clean-up follows each hop's own, so the notes after the change are placed and weeded by
// them as those before are by theirs.
TEST(NoteCleanup, AChangeOfLowestNoteIsFollowed) {
  const std::int64_t a = ms(200);
  const std::int64_t b = ms(1200);
  const std::vector<float> samples = render({{57, a, a + ms(400)},
                                             {81, b, b + ms(30)},
                                             {69, b + ms(30), b + ms(400)},
                                             {72, b + ms(400), b + ms(700)}});
  const std::int64_t change = ms(1000);
  const std::vector<NoteEvent> cleaned =
      convert(samples, {{change}, {static_cast<std::int64_t>(samples.size()) - change, {}, 392}})
          .cleaned;
  expectOnsets(notesOf(cleaned), {{57, a}, {69, b}, {72, b + ms(400)}});
}

// A setting changed during a recording, in a rest, renames the notes after it for the tracker:
// the clean-up keeps every note under the name its tracker gave it.
TEST(NoteCleanup, ASettingChangedInTheStreamKeepsEveryNote) {
  DetectionSettings transposed;
  transposed.transposeSemitones = 5;
  DetectionSettings inCSharpMajor;
  inCSharpMajor.scaleKey = 1;
  inCSharpMajor.scaleType = ScaleType::Major;
  DetectionSettings gated;
  gated.noiseGate = 0.5;
  const struct {
    const char* name;
    DetectionSettings after;
    std::vector<int> expected;
  } cases[] = {
      {"a transposition", transposed, {69, 71, 74, 76}},
      {"a key and scale", inCSharpMajor, {69, 71, 70, 72}},
      {"a gate above the notes", gated, {69, 71}},
  };
  const std::int64_t a = ms(200);
  const std::vector<Played> melody = {{69, a, a + ms(300)},
                                      {71, a + ms(500), a + ms(800)},
                                      {69, a + ms(1200), a + ms(1500)},
                                      {71, a + ms(1700), a + ms(2000)}};
  const std::vector<float> samples = render(melody);
  const std::int64_t change = a + ms(1000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Converted converted =
        convert(samples, {{change}, {static_cast<std::int64_t>(samples.size()) - change, c.after}});
    ASSERT_EQ(pitchesOf(converted.tracked), c.expected);
    EXPECT_EQ(pitchesOf(converted.cleaned), c.expected);
  }
}

}  // namespace
}  // namespace mivo
