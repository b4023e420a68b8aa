// The audio length that an AIFF or AU header announces, read from libsndfile's log of the header.
// libsndfile cuts such a file's length to what the file holds, so a file cut short would otherwise
// pass as a shorter, complete one. WAV files of every kind are judged by the header rules that the
// page shares (conversion/wav_header.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace mivo {

struct AnnouncedLength {
  std::int64_t audioBytes;  // what the header announces
  std::int64_t presentBytes;  // what the file holds of it
};

// Only where the header is cut off from its data; nullopt when the file is whole, or when the
// header gives the size a writer leaves when it cannot go back to fill it in.
std::optional<AnnouncedLength> announcedLengthOfCutFile(std::string_view log, int format);

// Bytes per frame for the plain sample encodings, where frames and bytes are proportional;
// 0 for compressed ones.
int bytesPerFrame(int format, int channels);

}  // namespace mivo
