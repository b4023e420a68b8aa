/*
 * Drives the snapping of note events to a time grid with short event lists and compares the
 * outcome as text. Small builders make the events, which go in with a step in samples and a
 * strength from 0 to 1, and the result is rendered as kind, number and position. The names of the
 * grids are checked separately, as lengths in quarter notes.
 */
#include "midi/grid_snap.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace mivo {
namespace {

NoteEvent on(int note, std::int64_t at) { return {NoteEventType::On, note, 100, at}; }
NoteEvent off(int note, std::int64_t at) { return {NoteEventType::Off, note, 0, at}; }
// A bend keeps its value in the velocity field and leaves note at 0, which is why shown prints
// velocity for bends and note for the rest.
NoteEvent bend(int value, std::int64_t at) { return {NoteEventType::Bend, 0, value, at}; }
NoteEvent control(int number, std::int64_t at) { return {NoteEventType::Control, number, 0, at}; }

// "on60@100 off60@200 ..." so that a mismatch shows which event went where.
std::string shown(const std::vector<NoteEvent>& events) {
  std::ostringstream text;
  for (const NoteEvent& e : events) {
    const char* kind = e.type == NoteEventType::On ? "on" : e.type == NoteEventType::Off ? "off"
                       : e.type == NoteEventType::Bend ? "bend" : "cc";
    text << kind << (e.type == NoteEventType::Bend ? e.velocity : e.note) << "@" << e.sampleIndex << " ";
  }
  std::string s = text.str();
  // Drops the space after the last entry. An empty list leaves an empty string, on which pop_back
  // would be undefined.
  if (!s.empty()) s.pop_back();
  return s;
}

TEST(GridStepInQuarters, NamesOfTheGrids) {
  // An empty optional compares unequal to a number, so an unknown name fails here without being
  // dereferenced.
  EXPECT_EQ(gridStepInQuarters("1/4"), 1.0);
  EXPECT_EQ(gridStepInQuarters("1/8"), 0.5);
  EXPECT_EQ(gridStepInQuarters("1/16"), 0.25);
  EXPECT_EQ(gridStepInQuarters("1/32"), 0.125);
  // A triplet puts three notes in the time of two: 0.5 * 2 / 3 is 1/3 of a quarter.
  EXPECT_DOUBLE_EQ(*gridStepInQuarters("1/8T"), 1.0 / 3);
  EXPECT_DOUBLE_EQ(*gridStepInQuarters("1/16T"), 1.0 / 6);
  for (const char* bad : {"", "1/2", "1/64", "1/8t", "1/16 triplet", "off"}) EXPECT_FALSE(gridStepInQuarters(bad)) << bad;
}

TEST(SnapToGrid, NotesOnAGridOfAHundredSamples) {
  struct Case {
    const char* what;
    std::vector<NoteEvent> events;
    double strength;
    const char* snapped;
  };
  // Bends take the shift of their note's start. With a start moved from 130 to 100, a bend at 150
  // goes to 120. In the case of the bend after a note's end, the start moves by +10 and takes the
  // bend from 185 to 195, while the end goes from 180 to 200, so the two change places in the
  // output.
  const Case cases[] = {
      {"a start goes to the nearest line; an end far from one keeps the length",
       {on(60, 130), off(60, 340)}, 1, "on60@100 off60@310"},
      {"an end near a line goes onto it", {on(60, 130), off(60, 390)}, 1, "on60@100 off60@400"},
      {"no note shorter than the step", {on(60, 95), off(60, 120)}, 1, "on60@100 off60@200"},
      {"the later of two notes nearest one line takes the next",
       {on(60, 90), off(60, 140), on(62, 140), off(62, 300)}, 1, "on60@100 off60@200 on62@200 off62@300"},
      {"three notes nearest one line take three",
       {on(60, 95), off(60, 105), on(62, 105), off(62, 110), on(64, 110), off(64, 150)}, 1,
       "on60@100 off60@200 on62@200 off62@300 on64@300 off64@400"},
      {"an end moved later stops at the next start",
       {on(60, 60), off(60, 236), on(62, 240), off(62, 400)}, 1, "on60@100 off60@200 on62@200 off62@400"},
      {"half strength moves half way", {on(60, 130), off(60, 390)}, 0.5, "on60@115 off60@395"},
      {"no strength moves nothing",
       {control(101, 0), on(60, 90), off(60, 140), on(62, 140), bend(9000, 150), off(62, 333)}, 0,
       "cc101@0 on60@90 off60@140 on62@140 bend9000@150 off62@333"},
      {"a bend moves with its note; a controller before the first note stays",
       {control(101, 0), on(60, 130), bend(9000, 150), bend(8192, 380), off(60, 390)}, 1,
       "cc101@0 on60@100 bend9000@120 bend8192@350 off60@400"},
      {"a bend after a note's end moves with it and stays before the next note",
       {on(60, 90), off(60, 180), bend(9000, 185), on(62, 190), off(62, 300)}, 1,
       "on60@100 bend9000@195 off60@200 on62@200 off62@300"},
      {"a note that never ends keeps its start moved", {on(60, 130)}, 1, "on60@100"},
      {"nothing", {}, 1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(snapToGrid(c.events, 100, c.strength)), c.snapped) << c.what;
}

TEST(SnapToGrid, AFractionalStepLandsOnTheNearestSample) {
  // A sixteenth-note triplet at 90 bpm and 44.1 kHz is 4900 samples; an eighth-note triplet at
  // 100 bpm is 8820; at 110 bpm a sixteenth is 6013.636...
  const std::vector<NoteEvent> events{on(60, 6000), off(60, 12100), on(62, 18100), off(62, 24000)};
  // Each line is a multiple of the exact step and is rounded last: 4 * 6013.636 is 24054.5, which
  // gives 24055. Rounding the step to 6014 first would drift to 24056.
  EXPECT_EQ(shown(snapToGrid(events, 6013.636363636364, 1)), "on60@6014 off60@12027 on62@18041 off62@24055");
}

}  // namespace
}  // namespace mivo
