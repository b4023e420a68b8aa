// The suggested name of a converted file: the audio file's name, last extension replaced by .mid.
#pragma once

#include <string>
#include <string_view>

namespace mivo {

// "take1.wav" -> "take1.mid", "voice" -> "voice.mid", "voice." -> "voice..mid".
std::string outputNameFor(std::string_view fileName);

}  // namespace mivo
