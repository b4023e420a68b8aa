/*
 * Checks the number helpers behind note detection against tables of exact results, with most rows
 * chosen where rounding, flooring or a logarithm changes behaviour.
 */
#include "engine/note_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mivo {
namespace {

TEST(MidiNoteFromFrequency, OctavesOfA4AreExact) {
  EXPECT_EQ(midiNoteFromFrequency(440), 69.0);
  EXPECT_EQ(midiNoteFromFrequency(880), 81.0);
  EXPECT_EQ(midiNoteFromFrequency(220), 57.0);
  // The logarithm runs to infinity at zero and is NaN below it, so callers must handle both.
  EXPECT_TRUE(std::isinf(midiNoteFromFrequency(0)));
  EXPECT_TRUE(std::isnan(midiNoteFromFrequency(-1)));
}

TEST(RoundHalfUp, HalvesGoTowardPositiveInfinity) {
  const struct {
    double in, out;
  } cases[] = {{2.5, 3},   {68.5, 69}, {-2.5, -2}, {-0.5, 0},  {69.5, 70}, {2.4999999, 2},
               {-2.6, -3}, {0, 0},     {127.49, 127},
               // floor(x + 0.5) gets this one wrong: the addition rounds up to 1.
               {0.49999999999999994, 0}, {-1e300, -1e300}};
  // Zero and minus zero compare equal here, so the sign of a zero result is not checked.
  for (const auto& c : cases) EXPECT_EQ(roundHalfUp(c.in), c.out) << c.in;
  EXPECT_TRUE(std::isinf(roundHalfUp(-INFINITY)));
  EXPECT_TRUE(std::isnan(roundHalfUp(NAN)));
}

TEST(NoteNameFromMidiNote, SharpsAndFlooredOctaves) {
  const struct {
    int note;
    const char* name;
  } cases[] = {{60, "C4"}, {61, "C#4"}, {69, "A4"},  {12, "C0"},  {11, "B-1"},
               {0, "C-1"}, {127, "G9"}, {137, "F10"}, {-1, "B-2"}, {-12, "C-2"}};
  // Octaves floor: note -1 is in octave -1 - 1 = -2, where truncating division would give B-1.
  for (const auto& c : cases) EXPECT_EQ(noteNameFromMidiNote(c.note), c.name) << c.note;
}

TEST(NextPowerOfTwo, SmallestPowerNotBelow) {
  const struct {
    std::int64_t in, out;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {1470, 2048}, {2048, 2048}, {2049, 4096}, {-5, 1}};
  // Zero and negative sizes give 1.
  for (const auto& c : cases) EXPECT_EQ(nextPowerOfTwo(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace mivo
