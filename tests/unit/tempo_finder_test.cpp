#include "midi/tempo_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace mivo {
namespace {

constexpr double kRate = 44100;

// Note-ons at the given positions in sixteenths, at bpm from firstBeat seconds, each off by up
// to jitter seconds as a detector places them.
std::vector<NoteEvent> played(const std::vector<int>& sixteenths, double bpm, double firstBeat, double jitter,
                              unsigned seed = 1) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> off(-jitter, jitter);
  std::vector<NoteEvent> events;
  for (const int s : sixteenths) {
    const double seconds = firstBeat + s * 15 / bpm + off(random);
    events.push_back({NoteEventType::On, 60, 100, std::llround(seconds * kRate)});
  }
  return events;
}

// Quarters, eighths, a run of sixteenths, dotted notes and rests: a melody's rhythm.
const std::vector<int> kRhythm{0, 4, 8, 10, 12, 16, 22, 24, 25, 26, 27, 28, 32, 36, 38, 40, 44,
                               48, 52, 54, 56, 60, 64, 66, 68, 72, 76, 78, 80, 88};

TEST(FindTempo, ARhythmAtItsTempoOrItsHalfOrDoubleAndItsPlace) {
  struct Case {
    double bpm;
    double firstBeat;
    double jitter;
  };
  const Case cases[] = {{120, 0.3, 0}, {90, 0.1, 0.01}, {100, 0.55, 0.015}, {140, 0.0, 0.01},
                        {160, 0.2, 0.01}, {72.5, 0.7, 0.01}};
  for (const Case& c : cases) {
    const TempoEstimate found = findTempo(played(kRhythm, c.bpm, c.firstBeat, c.jitter), kRate);
    ASSERT_TRUE(found.steady) << c.bpm;
    // Half or double the tempo is as good a reading of the same beat.
    const double ratio = std::exp2(std::round(std::log2(found.bpm / c.bpm)));
    EXPECT_TRUE(ratio == 0.5 || ratio == 1 || ratio == 2) << c.bpm << " found as " << found.bpm;
    EXPECT_NEAR(found.bpm, c.bpm * ratio, c.bpm * ratio * 0.005) << c.bpm;
    // The first beat found is one of the rhythm's beats (or half beats, at double the tempo).
    const double beat = 60 / std::max(found.bpm, c.bpm);
    EXPECT_NEAR(std::remainder(found.firstBeatSeconds - c.firstBeat, beat), 0, 0.012) << c.bpm;
    EXPECT_GT(found.confidence, 0.6) << c.bpm;
  }
}

// A bass line at 140 bpm, rendered by a sound font and its notes found with Clean Up Notes: its
// run of sixteenths lies about 30 ms early and its longer notes up to 40 ms late, so that a grid
// fitted by the onsets' places alone fitted 117 bpm better. The gaps within the run are whole
// sixteenths of 140 all the same.
TEST(FindTempo, ABassLineWhoseRunIsPlacedEarlyAtItsOwnTempo) {
  struct Note {
    std::int64_t on, off;
    int note, velocity;
  };
  const Note notes[] = {
      {13311, 16383, 34, 44}, {16383, 26111, 30, 43}, {31231, 35839, 29, 46}, {37375, 59391, 43, 36},
      {59391, 94207, 40, 46}, {117247, 124927, 33, 38}, {128511, 139775, 31, 46}, {155135, 172543, 33, 49},
      {172543, 191487, 40, 52}, {191487, 196095, 42, 54}, {196095, 200703, 43, 46}, {200703, 205311, 44, 40},
      {205311, 210431, 46, 41}, {210431, 215039, 47, 37}, {215039, 219647, 48, 37}, {219647, 224255, 46, 44},
      {224255, 229375, 44, 50}, {229375, 234495, 42, 40}, {240639, 264703, 35, 42}, {269311, 305663, 35, 44},
      {326655, 360447, 31, 59}, {391679, 394751, 30, 38}, {398335, 399871, 31, 62}, {410623, 426495, 34, 40}};
  std::vector<NoteEvent> events;
  for (const Note& n : notes) {
    events.push_back({NoteEventType::On, n.note, n.velocity, n.on});
    events.push_back({NoteEventType::Off, n.note, 0, n.off});
  }
  std::stable_sort(events.begin(), events.end(), [](auto& a, auto& b) { return a.sampleIndex < b.sampleIndex; });
  const TempoEstimate found = findTempo(events, kRate);
  ASSERT_TRUE(found.steady);
  EXPECT_NEAR(found.bpm, 140, 1.4);
}

// An hour's take: its tempo and first beat as those of its start.
TEST(FindTempo, ALongTakeAtItsTempo) {
  std::vector<int> sixteenths;
  for (int bars = 0; bars < 6 * 300; bars += 6) {
    for (const int s : kRhythm) sixteenths.push_back(bars * 16 + s);
  }
  const TempoEstimate found = findTempo(played(sixteenths, 100, 0.4, 0.01), kRate);
  ASSERT_TRUE(found.steady);
  EXPECT_NEAR(found.bpm, 100, 0.5);
  EXPECT_NEAR(std::remainder(found.firstBeatSeconds - 0.4, 0.6), 0, 0.012);
}

TEST(FindTempo, NoSteadyBeatInOnsetsAtRandomOrTooFew) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> at(0, 20);
  std::vector<NoteEvent> scattered;
  for (int i = 0; i < 40; ++i) scattered.push_back({NoteEventType::On, 60, 100, std::llround(at(random) * kRate)});
  std::sort(scattered.begin(), scattered.end(), [](auto& a, auto& b) { return a.sampleIndex < b.sampleIndex; });
  const TempoEstimate found = findTempo(scattered, kRate);
  EXPECT_FALSE(found.steady) << found.bpm << " bpm, " << found.confidence;
  EXPECT_FALSE(findTempo(played({0, 4, 8, 12, 16}, 120, 0, 0), kRate).steady);
  EXPECT_FALSE(findTempo({}, kRate).steady);
}

TEST(FindTempo, OnlyNoteOnsCount) {
  std::vector<NoteEvent> events = played(kRhythm, 110, 0.2, 0.005);
  std::vector<NoteEvent> withOthers;
  for (const NoteEvent& on : events) {
    withOthers.push_back(on);
    withOthers.push_back({NoteEventType::Bend, 0, 9000, on.sampleIndex + 1234});
    withOthers.push_back({NoteEventType::Off, 60, 0, on.sampleIndex + 3210});
  }
  EXPECT_EQ(findTempo(withOthers, kRate).bpm, findTempo(events, kRate).bpm);
}

}  // namespace
}  // namespace mivo
