// Standard MIDI File writer: format 0, one track, 480 ticks per quarter note at 120 bpm.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/detection_settings.h"
#include "engine/note_event.h"

namespace mivo {

using Bytes = std::vector<std::uint8_t>;

// The variable-length quantity of a delta time: 7-bit groups, most significant first.
Bytes encodeVarLen(std::uint32_t value);

// One byte per character of plain ASCII text.
Bytes strBytes(std::string_view s);

// The file's clock.
inline constexpr int kMidiTicksPerQuarter = 480;
inline constexpr int kMidiBpm = 120;
inline constexpr double kMidiTicksPerSecond = kMidiTicksPerQuarter * kMidiBpm / 60.0;

// The tick at which the file places an event at sampleIndex.
double midiTickOf(std::int64_t sampleIndex, double sampleRate);

// The whole file for events in time order, each message on the channel settings.midiChannel (the
// only field read).
Bytes buildMidiFile(std::span<const NoteEvent> events, double sampleRate,
                    const DetectionSettings& settings);

}  // namespace mivo
