#include "midi/midi_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace mivo {
namespace {

// Bytes as "4D 54 ..." so that a mismatch shows where the files part.
std::string hex(const Bytes& bytes) {
  std::string text;
  for (const std::uint8_t b : bytes) {
    char two[4];
    std::snprintf(two, sizeof two, "%02X ", b);
    text += two;
  }
  if (!text.empty()) text.pop_back();
  return text;
}

DetectionSettings onChannel(int channel) {
  DetectionSettings settings;
  settings.midiChannel = channel;
  return settings;
}

NoteEvent on(int note, int velocity, std::int64_t sample) {
  return {NoteEventType::On, note, velocity, sample};
}
NoteEvent off(int note, std::int64_t sample) { return {NoteEventType::Off, note, 0, sample}; }

constexpr std::size_t kHeaderBytes = 22;  // MThd chunk, then "MTrk" and its length
constexpr std::size_t kTempoBytes = 7;
constexpr std::size_t kEndOfTrackBytes = 4;

// The note events of a file, between the tempo event and the end of the track.
std::string eventsOf(const Bytes& file) {
  if (file.size() < kHeaderBytes + kTempoBytes + kEndOfTrackBytes) return "(file too short)";
  return hex(Bytes(file.begin() + kHeaderBytes + kTempoBytes, file.end() - kEndOfTrackBytes));
}

// At this rate a sample index is its tick, so the positions below read as ticks.
constexpr double kOneTickPerSample = 960;

TEST(EncodeVarLen, GroupsSevenBitsMostSignificantFirst) {
  struct Case {
    std::uint32_t value;
    const char* bytes;
  };
  const Case cases[] = {
      {0, "00"},          {127, "7F"},          {128, "81 00"},          {960, "87 40"},
      {16383, "FF 7F"},   {16384, "81 80 00"},  {2097151, "FF FF 7F"},   {2097152, "81 80 80 00"},
      {268435455, "FF FF FF 7F"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(encodeVarLen(c.value)), c.bytes) << "value " << c.value;
  }
}

TEST(StrBytes, OneBytePerCharacter) { EXPECT_EQ(hex(strBytes("MThd")), "4D 54 68 64"); }

TEST(BuildMidiFile, EmptyListGivesHeaderTempoAndEndOfTrack) {
  EXPECT_EQ(hex(buildMidiFile({}, 44100, onChannel(1))),
            "4D 54 68 64 00 00 00 06 00 00 00 01 01 E0 "
            "4D 54 72 6B 00 00 00 0B "
            "00 FF 51 03 07 A1 20 "
            "00 FF 2F 00");
}

TEST(BuildMidiFile, TwoNotesAt44100) {
  const std::vector<NoteEvent> events{on(60, 100, 44100), off(60, 66150), on(62, 80, 66150),
                                      off(62, 88200)};
  EXPECT_EQ(hex(buildMidiFile(events, 44100, onChannel(1))),
            "4D 54 68 64 00 00 00 06 00 00 00 01 01 E0 "
            "4D 54 72 6B 00 00 00 1E "
            "00 FF 51 03 07 A1 20 "
            "87 40 90 3C 64 "
            "83 60 80 3C 00 "
            "00 90 3E 50 "
            "83 60 80 3E 00 "
            "00 FF 2F 00");
}

TEST(BuildMidiFile, TicksRoundHalfUpAfterDividingByTheRate) {
  // Sample 25 at 48 kHz is exactly half a tick. Sample 3075 is 61.5 ticks when multiplied first,
  // but 61.49999999999999 when divided first, which is how the position is defined.
  const std::vector<NoteEvent> events{on(60, 100, 25), off(60, 3075)};
  EXPECT_EQ(eventsOf(buildMidiFile(events, 48000, onChannel(1))), "01 90 3C 64 3C 80 3C 00");
}

TEST(BuildMidiFile, ChannelSetsTheLowNibbleOfTheStatus) {
  struct Case {
    int channel;
    const char* events;
  };
  const Case cases[] = {
      {1, "00 90 3C 64 00 80 3C 00"},
      {10, "00 99 3C 64 00 89 3C 00"},
      {16, "00 9F 3C 64 00 8F 3C 00"},
  };
  const std::vector<NoteEvent> events{on(60, 100, 0), off(60, 0)};
  for (const Case& c : cases) {
    EXPECT_EQ(eventsOf(buildMidiFile(events, 44100, onChannel(c.channel))), c.events)
        << "channel " << c.channel;
  }
}

TEST(BuildMidiFile, ControllersAndBendsEachWithItsOwnStatusInListOrder) {
  const auto control = [](int controller, int value) { return NoteEvent{NoteEventType::Control, controller, value, 0}; };
  const auto bend = [](int value, std::int64_t sample) { return NoteEvent{NoteEventType::Bend, 0, value, sample}; };
  // The bend range of two semitones, then a note with its bends, as a tracker sends them.
  const std::vector<NoteEvent> events{
      control(101, 0), control(100, 0), control(6, 2), control(38, 0), control(101, 127), control(100, 127),
      bend(8192, 10), on(69, 64, 10), bend(9421, 10), bend(16383, 20), bend(0, 30), off(69, 40), bend(8192, 40),
  };
  const std::string rpn = "00 B0 65 00 00 B0 64 00 00 B0 06 02 00 B0 26 00 00 B0 65 7F 00 B0 64 7F";
  EXPECT_EQ(eventsOf(buildMidiFile(events, kOneTickPerSample, onChannel(1))),
            rpn + " 0A E0 00 40 00 90 45 40 00 E0 4D 49 0A E0 7F 7F 0A E0 00 00 0A 80 45 00 00 E0 00 40");
  // Channel 16, and every message keeps its status byte: no running status.
  EXPECT_EQ(eventsOf(buildMidiFile({{control(6, 12), bend(8192, 0), bend(9421, 0)}}, kOneTickPerSample, onChannel(16))),
            "00 BF 06 0C 00 EF 00 40 00 EF 4D 49");
}

TEST(BuildMidiFile, OffHasZeroVelocityAndDataBytesKeepSevenBits) {
  const std::vector<NoteEvent> events{
      {NoteEventType::Off, 60, 90, 0},  // a stray velocity on an "off" is not written
      on(128 + 60, 128 + 100, 0),
      {NoteEventType::Off, 255, 255, 0},
  };
  EXPECT_EQ(eventsOf(buildMidiFile(events, 44100, onChannel(1))),
            "00 80 3C 00 00 90 3C 64 00 80 7F 00");
}

TEST(BuildMidiFile, DeltasFollowListOrderAndNeverGoNegative) {
  const std::vector<NoteEvent> events{
      on(60, 1, 0),      // right after the tempo event
      off(60, 100),      // 100
      on(61, 2, 100),    // same position: 0, list order kept
      off(61, 100),      // 0
      on(62, 3, 1000),   // 900 = 87 04
      off(62, 400),      // backwards: 0
      on(63, 4, 640),    // counted from 400: 240 = 81 70
  };
  EXPECT_EQ(eventsOf(buildMidiFile(events, kOneTickPerSample, onChannel(1))),
            "00 90 3C 01 "
            "64 80 3C 00 "
            "00 90 3D 02 "
            "00 80 3D 00 "
            "87 04 90 3E 03 "
            "00 80 3E 00 "
            "81 70 90 3F 04");
}

TEST(BuildMidiFile, LengthFieldCountsEveryEventWithItsDelta) {
  // Deltas whose quantities take one, two, three and four bytes, and a backward step.
  const std::vector<std::int64_t> ticks{0, 127, 255, 16638, 16639, 2113790, 2113790 + 268435455, 5};
  const std::vector<std::int64_t> deltas{0, 127, 128, 16383, 1, 2097151, 268435455, 0};
  auto varLenSize = [](std::int64_t d) { return d < (1 << 7) ? 1u : d < (1 << 14) ? 2u : d < (1 << 21) ? 3u : 4u; };

  std::vector<NoteEvent> events;
  std::size_t expectedLength = kTempoBytes + kEndOfTrackBytes;
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    events.push_back(on(60, 100, ticks[i]));
    expectedLength += 3 + varLenSize(deltas[i]);
  }
  const Bytes file = buildMidiFile(events, kOneTickPerSample, onChannel(1));
  ASSERT_GE(file.size(), kHeaderBytes);
  const std::size_t lengthField = std::size_t{file[18]} << 24 | std::size_t{file[19]} << 16 |
                                  std::size_t{file[20]} << 8 | std::size_t{file[21]};
  EXPECT_EQ(lengthField, expectedLength);
  EXPECT_EQ(file.size(), kHeaderBytes + expectedLength);
}

TEST(BuildMidiFile, GapsBeyondTheLargestDeltaAreBridgedByRestatingTheTempo) {
  // 2^28 - 1 ticks (FF FF FF 7F) is the most one delta can hold; a longer gap gets a tempo event
  // (the file's own tempo again) every 2^28 - 1 ticks, and the rest as the note's delta.
  constexpr std::int64_t kMax = (1 << 28) - 1;
  struct Case {
    std::int64_t gap;
    const char* events;
  };
  const Case cases[] = {
      {kMax, "90 3C 64 FF FF FF 7F 80 3C 00"},
      {kMax + 1, "90 3C 64 FF FF FF 7F FF 51 03 07 A1 20 01 80 3C 00"},
      {2 * kMax + 5, "90 3C 64 FF FF FF 7F FF 51 03 07 A1 20 FF FF FF 7F FF 51 03 07 A1 20 05 80 3C 00"},
  };
  for (const Case& c : cases) {
    const std::vector<NoteEvent> events{on(60, 100, 0), off(60, c.gap)};
    const Bytes file = buildMidiFile(events, kOneTickPerSample, onChannel(1));
    EXPECT_EQ(eventsOf(file), std::string("00 ") + c.events) << "gap " << c.gap;
    const std::size_t lengthField = std::size_t{file[18]} << 24 | std::size_t{file[19]} << 16 |
                                    std::size_t{file[20]} << 8 | std::size_t{file[21]};
    EXPECT_EQ(lengthField, file.size() - kHeaderBytes) << "gap " << c.gap;
  }
}

TEST(BuildMidiFile, AtATempoEachEventKeepsItsTimeInSeconds) {
  // A note-on at 1 s and its off at 1.5 s, at 44.1 kHz; a beat is 480 ticks at any tempo.
  struct Case {
    FileTempo tempo;
    const char* start;  // the tempo event and, if any, the time signature's
    const char* notes;
  };
  const Case cases[] = {
      {{}, "00 FF 51 03 07 A1 20", "87 40 90 3C 64 83 60 80 3C 00"},                  // 120: 960 ticks a second
      {{120, Meter{4, 4}}, "00 FF 51 03 07 A1 20 00 FF 58 04 04 02 18 08", "87 40 90 3C 64 83 60 80 3C 00"},
      {{90, Meter{3, 4}}, "00 FF 51 03 0A 2C 2B 00 FF 58 04 03 02 18 08", "85 50 90 3C 64 82 68 80 3C 00"},
      {{60, Meter{6, 8}}, "00 FF 51 03 0F 42 40 00 FF 58 04 06 03 24 08", "83 60 90 3C 64 81 70 80 3C 00"},
      {{300, Meter{2, 4}}, "00 FF 51 03 03 0D 40 00 FF 58 04 02 02 18 08", "92 60 90 3C 64 89 30 80 3C 00"},
      // 666666.67 us a beat is stated as 666667: the ticks follow what the file says.
      {{90, std::nullopt}, "00 FF 51 03 0A 2C 2B", "85 50 90 3C 64 82 68 80 3C 00"},
  };
  const std::vector<NoteEvent> events{on(60, 100, 44100), off(60, 66150)};
  for (const Case& c : cases) {
    const Bytes file = buildMidiFile(events, 44100, onChannel(1), c.tempo);
    const std::string all = hex(Bytes(file.begin() + kHeaderBytes, file.end() - kEndOfTrackBytes));
    EXPECT_EQ(all, std::string(c.start) + " " + c.notes) << c.tempo.bpm;
  }
}

TEST(MidiTickOf, AtTheDefaultTempoIsTheFilesClock) {
  for (const std::int64_t sample : {0, 25, 3075, 44100, 123457}) {
    EXPECT_EQ(midiTickOf(sample, 48000), midiTickOf(sample, 48000, ticksPerSecond(kMidiBpm)));
  }
  EXPECT_EQ(ticksPerSecond(kMidiBpm), kMidiTicksPerSecond);
}

}  // namespace
}  // namespace mivo
