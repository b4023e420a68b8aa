#include "engine/scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/note_math.h"

namespace mivo {
namespace {

TEST(ScaleKeyFromName, SharpsAndFlatsInAnyCase) {
  const std::pair<const char*, int> keys[] = {
      {"C", 0},  {"c#", 1}, {"Db", 1},  {"DB", 1}, {"d", 2},   {"Eb", 3}, {"E", 4},  {"E#", 5},
      {"Fb", 4}, {"F#", 6}, {"Gb", 6},  {"g", 7},  {"G#", 8},  {"Ab", 8}, {"A", 9},  {"Bb", 10},
      {"bb", 10}, {"a#", 10}, {"B", 11}, {"Cb", 11}, {"B#", 0},
  };
  for (const auto& [name, key] : keys) EXPECT_EQ(scaleKeyFromName(name), key) << name;
  for (const char* bad : {"", "H", "C##", "Cx", "C ", " C", "#", "bbb", "10", "Do"}) {
    EXPECT_EQ(scaleKeyFromName(bad), std::nullopt) << '"' << bad << '"';
  }
}

TEST(ScaleTypeFromName, TheSevenNamesInAnyCase) {
  EXPECT_EQ(scaleTypeFromName("chromatic"), ScaleType::Chromatic);
  EXPECT_EQ(scaleTypeFromName("Major"), ScaleType::Major);
  EXPECT_EQ(scaleTypeFromName("MINOR"), ScaleType::Minor);
  EXPECT_EQ(scaleTypeFromName("Harmonic-Minor"), ScaleType::HarmonicMinor);
  EXPECT_EQ(scaleTypeFromName("pentatonic-major"), ScaleType::PentatonicMajor);
  EXPECT_EQ(scaleTypeFromName("pentatonic-minor"), ScaleType::PentatonicMinor);
  EXPECT_EQ(scaleTypeFromName("blues"), ScaleType::Blues);
  for (const char* bad : {"", "dorian", "harmonic minor", "pentatonic", "major "}) {
    EXPECT_EQ(scaleTypeFromName(bad), std::nullopt) << '"' << bad << '"';
  }
}

TEST(NearestScaleNote, ChromaticIsTheNearestNote) {
  for (const double x : {69.0, 69.5, 69.49, -0.5, -0.51, 127.4}) {
    EXPECT_EQ(nearestScaleNote(x, 0, ScaleType::Chromatic), roundHalfUp(x)) << x;
    EXPECT_EQ(nearestScaleNote(x, 7, ScaleType::Chromatic), roundHalfUp(x)) << x;
  }
}

TEST(NearestScaleNote, HeldToTheScaleAndAnExactTieGoesUp) {
  const int c = 0;
  const int a = 9;
  struct Case {
    double exactMidi;
    int key;
    ScaleType type;
    double expected;
  };
  const Case cases[] = {
      {60.7, c, ScaleType::Major, 60},           // C#4 30 cents flat: C
      {66.3, c, ScaleType::Major, 67},           // F#4 30 cents sharp: G
      {60.7, a, ScaleType::Minor, 60},           // the same notes in A minor
      {66.3, a, ScaleType::Minor, 67},
      {61.0, c, ScaleType::Major, 62},           // C#4 lies midway between C and D: D
      {66.0, c, ScaleType::Major, 67},           // F#4 midway between F and G: G
      {59.5, c, ScaleType::Major, 60},           // midway between B and C, both in the scale: C
      {65.5, c, ScaleType::PentatonicMajor, 67}, // midway between E and G: G
      {65.4, c, ScaleType::PentatonicMajor, 64},
      {66.5, a, ScaleType::HarmonicMinor, 68},   // midway between F and G#: G#
      {63.0, a, ScaleType::Blues, 63},           // the blue note D#
      {68.0, a, ScaleType::Blues, 69},           // midway between G and A: A
      {-0.7, c, ScaleType::Major, -1},           // below note 0: B-2
  };
  for (const Case& k : cases) {
    EXPECT_EQ(nearestScaleNote(k.exactMidi, k.key, k.type), k.expected)
        << k.exactMidi << " key " << k.key << " scale " << static_cast<int>(k.type);
  }
}

// Over every key and scale and pitches a sixteenth of a semitone apart: the note is in the
// scale, no note of the scale is nearer, and of two equally near ones it is the upper.
TEST(NearestScaleNote, NoScaleNoteIsNearerInAnyKey) {
  for (int t = 0; t <= static_cast<int>(ScaleType::Blues); ++t) {
    const auto type = static_cast<ScaleType>(t);
    for (int key = 0; key < 12; ++key) {
      const auto inScale = [&](double note) { return nearestScaleNote(note, key, type) == note; };
      for (double x = -2; x < 130; x += 1.0 / 16) {
        const double note = nearestScaleNote(x, key, type);
        ASSERT_TRUE(inScale(note)) << x;
        const double distance = std::abs(x - note);
        for (double other = std::floor(x) - 3; other <= std::floor(x) + 4; ++other) {
          if (!inScale(other) || other == note) continue;
          ASSERT_TRUE(std::abs(x - other) > distance || (std::abs(x - other) == distance && other < note))
              << "pitch " << x << " key " << key << " scale " << t << ": " << other << " beats " << note;
        }
      }
    }
  }
}

}  // namespace
}  // namespace mivo
