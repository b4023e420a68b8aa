#include "midi/beat_placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace mivo {
namespace {

constexpr double kRate = 44100;

NoteEvent on(int note, std::int64_t at) { return {NoteEventType::On, note, 100, at}; }
NoteEvent off(int note, std::int64_t at) { return {NoteEventType::Off, note, 0, at}; }

BeatChoice chosen(std::optional<double> bpm, bool findTempo, std::optional<double> gridQuarters = std::nullopt) {
  BeatChoice choice;
  choice.bpm = bpm;
  choice.findTempo = findTempo;
  choice.meter = {3, 4};
  choice.gridQuarters = gridQuarters;
  return choice;
}

// A melody at 100 bpm whose beats fall 0.25 s after the start, each onset a little early or
// late: on beats, eighths and sixteenths, with a pickup an eighth before the first beat.
std::vector<NoteEvent> melodyAt100() {
  const int sixteenths[] = {-2, 0, 4, 6, 8, 12, 13, 14, 15, 16, 20, 24, 26, 28, 32, 34, 36, 40, 44, 48, 50, 52};
  std::vector<NoteEvent> events;
  int wobble = 0;
  for (const int s : sixteenths) {
    const double seconds = 0.25 + s * 0.15 + 0.006 * ((wobble++ % 3) - 1);
    events.push_back(on(60 + s % 5, std::llround(seconds * kRate)));
    events.push_back(off(60 + s % 5, std::llround((seconds + 0.1) * kRate)));
  }
  return events;
}

TEST(PlaceOnBeats, NothingChosenChangesNothing) {
  const std::vector<NoteEvent> events = melodyAt100();
  const PlacedEvents placed = placeOnBeats(events, kRate, {});
  EXPECT_EQ(placed.events, events);
  EXPECT_EQ(placed.tempo.bpm, kMidiBpm);
  EXPECT_FALSE(placed.tempo.meter);
  EXPECT_EQ(placed.restSamples, 0);
  EXPECT_FALSE(placed.found);
}

TEST(PlaceOnBeats, TheTimeSignatureIsWrittenWithATempoOrAGrid) {
  const std::vector<NoteEvent> events = melodyAt100();
  struct Case {
    BeatChoice choice;
    bool meter;
  };
  const Case cases[] = {
      {chosen(120, false), false},
      {chosen(std::nullopt, false), false},
      {chosen(100, false), true},
      {chosen(std::nullopt, false, 0.25), true},
      {chosen(std::nullopt, true), true},
  };
  for (const Case& c : cases) {
    const PlacedEvents placed = placeOnBeats(events, kRate, c.choice);
    EXPECT_EQ(placed.tempo.meter.has_value(), c.meter);
    if (c.meter) {
      EXPECT_EQ(*placed.tempo.meter, (Meter{3, 4}));
    }
  }
}

TEST(PlaceOnBeats, ATypedTempoKeepsTheFirstSampleOnBeatOne) {
  const std::vector<NoteEvent> events = melodyAt100();
  const PlacedEvents placed = placeOnBeats(events, kRate, chosen(100, false));
  EXPECT_EQ(placed.events, events);
  EXPECT_EQ(placed.tempo.bpm, 100);
}

TEST(PlaceOnBeats, TheTempoFoundPutsItsBeatsOnTheFilesBeatsAndTheGridOnThem) {
  const std::vector<NoteEvent> events = melodyAt100();
  const PlacedEvents found = placeOnBeats(events, kRate, chosen(std::nullopt, true));
  ASSERT_TRUE(found.found && found.found->steady);
  EXPECT_NEAR(found.tempo.bpm, 100, 0.3);
  // The rest moves every event by the same amount, so that the beat at 0.25 s (or the one an
  // eighth later than the pickup at 0.1 s) lands on a beat of the file: no note lost or moved.
  ASSERT_EQ(found.events.size(), events.size());
  const std::int64_t rest = found.events[0].sampleIndex - events[0].sampleIndex;
  EXPECT_EQ(found.restSamples, rest);
  for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(found.events[i].sampleIndex - events[i].sampleIndex, rest);
  const double beat = 60 / found.tempo.bpm;
  const double firstBeat = (0.25 * kRate + static_cast<double>(rest)) / kRate;
  EXPECT_NEAR(std::remainder(firstBeat, beat), 0, 0.01);

  // On a grid of sixteenths each note starts on its own sixteenth of the file.
  const PlacedEvents snapped = placeOnBeats(events, kRate, chosen(std::nullopt, true, 0.25));
  const double sixteenth = beat / 4 * kRate;
  for (std::size_t i = 0; i < events.size(); i += 2) {
    const double written = (static_cast<double>(events[i].sampleIndex + rest)) / sixteenth;
    EXPECT_NEAR(static_cast<double>(snapped.events[i].sampleIndex), std::round(written) * sixteenth, 1) << i;
  }
}

TEST(PlaceOnBeats, TheTempoIsFoundFromTheBeatNotesAndTheFileHoldsTheEvents) {
  // The take's own events at another tempo: the file holds them as they are, moved by the rest
  // that puts the beat notes' beats on the file's.
  std::vector<NoteEvent> events;
  for (int i = 0; i < 16; ++i) {
    const std::int64_t at = std::llround((0.3 + 0.8 * i) * kRate);
    events.push_back(on(70, at));
    events.push_back(off(70, at + 20000));
  }
  const PlacedEvents alone = placeOnBeats(events, kRate, chosen(std::nullopt, true));
  ASSERT_TRUE(alone.found->steady);
  EXPECT_GT(std::abs(alone.tempo.bpm - 100), 10);
  const std::vector<NoteEvent> beatNotes = melodyAt100();
  const PlacedEvents placed = placeOnBeats(events, kRate, chosen(std::nullopt, true), beatNotes);
  ASSERT_TRUE(placed.found && placed.found->steady);
  EXPECT_NEAR(placed.tempo.bpm, 100, 0.3);
  EXPECT_EQ(placed.restSamples, placeOnBeats(beatNotes, kRate, chosen(std::nullopt, true)).restSamples);
  ASSERT_EQ(placed.events.size(), events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(placed.events[i].sampleIndex, events[i].sampleIndex + placed.restSamples);
    EXPECT_EQ(placed.events[i].note, events[i].note);
  }
}

}  // namespace
}  // namespace mivo
