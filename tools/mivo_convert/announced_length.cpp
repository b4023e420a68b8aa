#include "tools/mivo_convert/announced_length.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace mivo {

namespace {

// A log entry "key : announced" or "key : announced (should be present)".
struct LogEntry {
  long long announced = -1;
  long long present = -1;  // -1 when the log raised no doubt about the size
};

LogEntry findEntry(std::string_view log, std::string_view key) {
  LogEntry entry;
  std::size_t lineStart = 0;
  while (lineStart < log.size()) {
    std::size_t lineEnd = log.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = log.size();
    std::string_view line = log.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
    line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
    if (!line.starts_with(key)) continue;
    line.remove_prefix(key.size());
    line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
    if (!line.starts_with(':')) continue;
    const std::string rest(line.substr(1));
    if (std::sscanf(rest.c_str(), " %lld (should be %lld)", &entry.announced, &entry.present) >= 1) return entry;
  }
  return entry;
}

// A writer that streams leaves this in a 32-bit size it could not go back to fill in.
constexpr long long kUnfilledSize = 0xFFFFFFFFLL;

}  // namespace

std::optional<AnnouncedLength> announcedLengthOfCutFile(std::string_view log, int format) {
  // Per container: the entry that holds the audio's size, and the bytes of that size that are
  // not audio (AIFF counts its offset and block size).
  LogEntry size;
  long long notAudio = 0;
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_AIFF:
      size = findEntry(log, "SSND");
      notAudio = 8;
      break;
    case SF_FORMAT_AU:
      size = findEntry(log, "Data Size");
      break;
    default:
      return std::nullopt;
  }
  if (size.present < 0 || size.announced == kUnfilledSize || size.announced <= size.present) return std::nullopt;
  return AnnouncedLength{size.announced - notAudio, std::max(size.present - notAudio, 0LL)};
}

int bytesPerFrame(int format, int channels) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
      return channels;
    case SF_FORMAT_PCM_16:
      return 2 * channels;
    case SF_FORMAT_PCM_24:
      return 3 * channels;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
      return 4 * channels;
    case SF_FORMAT_DOUBLE:
      return 8 * channels;
    default:
      return 0;
  }
}

}  // namespace mivo
