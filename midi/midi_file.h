// Standard MIDI File writer: format 0, one track, 480 ticks per quarter note, at 120 bpm unless
// another tempo is given.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/detection_settings.h"
#include "engine/note_event.h"
#include "midi/file_tempo.h"

namespace mivo {

using Bytes = std::vector<std::uint8_t>;

// The variable-length quantity of a delta time: 7-bit groups, most significant first.
Bytes encodeVarLen(std::uint32_t value);

// One byte per character of plain ASCII text.
Bytes strBytes(std::string_view s);

// The tick at which the file places an event at sampleIndex, on a clock of ticksPerSecond.
double midiTickOf(std::int64_t sampleIndex, double sampleRate, double ticksPerSecond = kMidiTicksPerSecond);

// The whole file for events in time order, each message on the channel settings.midiChannel (the
// only field read), at the tempo and time signature given.
Bytes buildMidiFile(std::span<const NoteEvent> events, double sampleRate,
                    const DetectionSettings& settings, const FileTempo& tempo = {});

}  // namespace mivo
