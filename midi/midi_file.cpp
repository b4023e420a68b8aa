#include "midi/midi_file.h"

#include "engine/note_math.h"

namespace mivo {

namespace {

// The largest delta time a variable-length quantity may hold (four bytes), about 77.7 hours.
constexpr double kMaxDelta = (1 << 28) - 1;

void append(Bytes& to, const Bytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

Bytes tempoEvent(double bpm) {
  const auto us = static_cast<std::uint32_t>(microsecondsPerQuarter(bpm));
  return {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(us >> 16), static_cast<std::uint8_t>(us >> 8),
          static_cast<std::uint8_t>(us)};
}

// A metronome click every beat: a quarter in n/4, a dotted quarter in 6/8 (24 MIDI clocks to a
// quarter), and eight 32nd notes to a quarter.
Bytes timeSignatureEvent(const Meter& meter) {
  const std::uint8_t unitPower = meter.unit == 8 ? 3 : 2;
  const std::uint8_t clocksPerClick = meter.unit == 8 ? 36 : 24;
  return {0xFF, 0x58, 0x04, static_cast<std::uint8_t>(meter.beats), unitPower, clocksPerClick, 8};
}

void appendBigEndian32(Bytes& to, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) to.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Every message carries its own status byte: no running status.
void appendMessage(Bytes& track, const NoteEvent& event, std::uint8_t channel) {
  const auto byte = [](int value) { return static_cast<std::uint8_t>(value & 0x7F); };
  switch (event.type) {
    case NoteEventType::On:
      append(track, {static_cast<std::uint8_t>(0x90 | channel), byte(event.note), byte(event.velocity)});
      break;
    case NoteEventType::Off:
      append(track, {static_cast<std::uint8_t>(0x80 | channel), byte(event.note), 0});
      break;
    case NoteEventType::Control:
      append(track, {static_cast<std::uint8_t>(0xB0 | channel), byte(event.note), byte(event.velocity)});
      break;
    case NoteEventType::Bend:  // the 14-bit value, least significant seven bits first
      append(track, {static_cast<std::uint8_t>(0xE0 | channel), byte(event.velocity), byte(event.velocity >> 7)});
      break;
  }
}

}  // namespace

Bytes encodeVarLen(std::uint32_t value) {
  Bytes groups{static_cast<std::uint8_t>(value & 0x7F)};
  while ((value >>= 7) != 0) groups.insert(groups.begin(), static_cast<std::uint8_t>(0x80 | (value & 0x7F)));
  return groups;
}

Bytes strBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

double midiTickOf(std::int64_t sampleIndex, double sampleRate, double ticksPerSecond) {
  // Division first: multiplying first rounds some exact half ticks the other way.
  return roundHalfUp((static_cast<double>(sampleIndex) / sampleRate) * ticksPerSecond);
}

Bytes buildMidiFile(std::span<const NoteEvent> events, double sampleRate,
                    const DetectionSettings& settings, const FileTempo& tempo) {
  const auto channel = static_cast<std::uint8_t>((settings.midiChannel - 1) & 0x0F);
  const double clock = ticksPerSecond(tempo.bpm);

  Bytes track = encodeVarLen(0);
  append(track, tempoEvent(tempo.bpm));
  if (tempo.meter) {
    append(track, encodeVarLen(0));
    append(track, timeSignatureEvent(*tempo.meter));
  }
  double lastTick = 0;
  for (const NoteEvent& event : events) {
    const double tick = midiTickOf(event.sampleIndex, sampleRate, clock);
    double delta = tick > lastTick ? tick - lastTick : 0;
    // A longer gap has no legal delta: it is bridged by restating the tempo, which changes
    // nothing for a player, at most every kMaxDelta ticks.
    for (; delta > kMaxDelta; delta -= kMaxDelta) {
      append(track, encodeVarLen(static_cast<std::uint32_t>(kMaxDelta)));
      append(track, tempoEvent(tempo.bpm));
    }
    append(track, encodeVarLen(static_cast<std::uint32_t>(delta)));
    appendMessage(track, event, channel);
    lastTick = tick;
  }
  append(track, encodeVarLen(0));
  append(track, {0xFF, 0x2F, 0x00});

  Bytes file = strBytes("MThd");
  append(file, {0, 0, 0, 6, 0, 0, 0, 1, kMidiTicksPerQuarter >> 8, kMidiTicksPerQuarter & 0xFF});
  append(file, strBytes("MTrk"));
  appendBigEndian32(file, static_cast<std::uint32_t>(track.size()));
  append(file, track);
  return file;
}

}  // namespace mivo
