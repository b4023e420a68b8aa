#include "shell/content_type.h"

#include <algorithm>
#include <utility>

namespace mivo::shell {
namespace {

using namespace std::string_view_literals;
using Bytes = std::span<const std::uint8_t>;

bool hasAt(Bytes bytes, std::size_t offset, std::string_view pattern) {
  return bytes.size() >= offset + pattern.size() &&
         std::equal(pattern.begin(), pattern.end(),
                    bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                    [](char expected, std::uint8_t actual) {
                      return static_cast<std::uint8_t>(expected) == actual;
                    });
}

bool startsWith(Bytes bytes, std::string_view pattern) {
  return hasAt(bytes, 0, pattern);
}

std::uint32_t littleEndian32At(Bytes bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) |
         static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

bool isRiff(Bytes bytes, std::string_view form) {
  return startsWith(bytes, "RIFF") && hasAt(bytes, 8, form);
}

bool isFtyp(Bytes bytes, std::string_view brand) {
  return hasAt(bytes, 4, "ftyp") && hasAt(bytes, 8, brand);
}

// "BM" alone starts too much ordinary text, so the size of the header that follows must be one
// that a bitmap really has.
bool isBitmap(Bytes bytes) {
  if (!startsWith(bytes, "BM") || bytes.size() < 18) return false;
  const std::uint32_t headerSize = littleEndian32At(bytes, 14);
  return headerSize == 12 || headerSize == 40 || headerSize == 52 || headerSize == 56 ||
         headerSize == 108 || headerSize == 124;
}

// Likewise "MZ": only the PE header that the DOS stub points at makes it a Windows program.
bool isPortableExecutable(Bytes bytes) {
  if (!startsWith(bytes, "MZ") || bytes.size() < 0x40) return false;
  return hasAt(bytes, littleEndian32At(bytes, 0x3C), "PE\0\0"sv);
}

// An MPEG audio frame header without a reserved or forbidden field; eleven set bits alone are
// too weak a sign.
bool isMpegAudioFrame(Bytes bytes) {
  if (bytes.size() < 3 || bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0) return false;
  const int version = (bytes[1] >> 3) & 3;
  const int layer = (bytes[1] >> 1) & 3;
  const int bitrate = bytes[2] >> 4;
  const int sampleRate = (bytes[2] >> 2) & 3;
  return version != 1 && layer != 0 && bitrate != 15 && sampleRate != 3;
}

bool isAdtsFrame(Bytes bytes) {
  return bytes.size() >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xF6) == 0xF0;
}

// Matroska names its flavour in the DocType element near the start of the header.
bool isWebm(Bytes bytes) {
  if (!startsWith(bytes, "\x1A\x45\xDF\xA3")) return false;
  const Bytes head = bytes.first(std::min<std::size_t>(bytes.size(), 64));
  const std::string_view docType = "webm";
  return std::search(head.begin(), head.end(), docType.begin(), docType.end(),
                     [](std::uint8_t actual, char expected) {
                       return actual == static_cast<std::uint8_t>(expected);
                     }) != head.end();
}

// An OpenDocument file or an EPUB is a ZIP whose first entry, stored uncompressed, is named
// "mimetype" and holds the file's type.
bool isZipOfType(Bytes bytes, std::string_view type) {
  return startsWith(bytes, "PK\3\4") && hasAt(bytes, 30, "mimetype") && hasAt(bytes, 38, type);
}

struct Signature {
  std::string_view type;
  bool (*matches)(Bytes);
};

// The more specific of two overlapping signatures comes first.
constexpr Signature kSignatures[] = {
    // text, which the extension describes better
    {"text/plain", [](Bytes b) { return startsWith(b, "\xEF\xBB\xBF"); }},
    {"text/plain", [](Bytes b) { return startsWith(b, "\xFF\xFE") || startsWith(b, "\xFE\xFF"); }},
    // images
    {"image/png", [](Bytes b) { return startsWith(b, "\x89PNG\r\n\x1A\n"); }},
    {"image/jpeg", [](Bytes b) { return startsWith(b, "\xFF\xD8\xFF"); }},
    {"image/gif", [](Bytes b) { return startsWith(b, "GIF87a") || startsWith(b, "GIF89a"); }},
    {"image/webp", [](Bytes b) { return isRiff(b, "WEBP"); }},
    {"image/bmp", isBitmap},
    {"image/vnd.microsoft.icon", [](Bytes b) { return startsWith(b, "\0\0\1\0"sv); }},
    {"image/tiff", [](Bytes b) { return startsWith(b, "II*\0"sv) || startsWith(b, "MM\0*"sv); }},
    {"image/vnd.adobe.photoshop", [](Bytes b) { return startsWith(b, "8BPS"); }},
    {"image/avif", [](Bytes b) { return isFtyp(b, "avif") || isFtyp(b, "avis"); }},
    {"image/heic",
     [](Bytes b) { return isFtyp(b, "heic") || isFtyp(b, "heix") || isFtyp(b, "mif1"); }},
    // audio
    {"audio/wav", [](Bytes b) { return isRiff(b, "WAVE"); }},
    {"audio/aiff",
     [](Bytes b) { return startsWith(b, "FORM") && (hasAt(b, 8, "AIFF") || hasAt(b, 8, "AIFC")); }},
    {"audio/flac", [](Bytes b) { return startsWith(b, "fLaC"); }},
    {"audio/ogg", [](Bytes b) { return startsWith(b, "OggS"); }},
    {"audio/midi", [](Bytes b) { return startsWith(b, "MThd"); }},
    {"audio/mp4", [](Bytes b) { return isFtyp(b, "M4A "); }},
    {"audio/mpeg", [](Bytes b) { return startsWith(b, "ID3"); }},
    {"audio/mpeg", isMpegAudioFrame},
    {"audio/aac", isAdtsFrame},
    {"audio/amr", [](Bytes b) { return startsWith(b, "#!AMR"); }},
    // video
    {"video/quicktime", [](Bytes b) { return isFtyp(b, "qt  "); }},
    {"video/3gpp", [](Bytes b) { return isFtyp(b, "3gp"); }},
    {"video/mp4", [](Bytes b) { return hasAt(b, 4, "ftyp"); }},
    {"video/x-msvideo", [](Bytes b) { return isRiff(b, "AVI "); }},
    {"video/webm", isWebm},
    {"video/x-matroska", [](Bytes b) { return startsWith(b, "\x1A\x45\xDF\xA3"); }},
    {"video/x-flv", [](Bytes b) { return startsWith(b, "FLV\x01"); }},
    {"video/mpeg",
     [](Bytes b) { return startsWith(b, "\0\0\1\xBA"sv) || startsWith(b, "\0\0\1\xB3"sv); }},
    // office documents
    {"application/pdf", [](Bytes b) { return startsWith(b, "%PDF-"); }},
    {"application/postscript", [](Bytes b) { return startsWith(b, "%!PS"); }},
    {"application/rtf", [](Bytes b) { return startsWith(b, "{\\rtf"); }},
    {"application/vnd.oasis.opendocument.text",
     [](Bytes b) { return isZipOfType(b, "application/vnd.oasis.opendocument.text"); }},
    {"application/vnd.oasis.opendocument.spreadsheet",
     [](Bytes b) { return isZipOfType(b, "application/vnd.oasis.opendocument.spreadsheet"); }},
    {"application/vnd.oasis.opendocument.presentation",
     [](Bytes b) { return isZipOfType(b, "application/vnd.oasis.opendocument.presentation"); }},
    {"application/epub+zip", [](Bytes b) { return isZipOfType(b, "application/epub+zip"); }},
    {"application/x-ole-storage",
     [](Bytes b) { return startsWith(b, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"); }},
    {"application/vnd.sqlite3", [](Bytes b) { return startsWith(b, "SQLite format 3\0"sv); }},
    // archives
    {"application/zip",
     [](Bytes b) {
       return startsWith(b, "PK\3\4") || startsWith(b, "PK\5\6") || startsWith(b, "PK\7\x08");
     }},
    {"application/gzip", [](Bytes b) { return startsWith(b, "\x1F\x8B\x08"); }},
    {"application/x-bzip2", [](Bytes b) { return startsWith(b, "BZh"); }},
    {"application/x-xz", [](Bytes b) { return startsWith(b, "\xFD\x37zXZ\0"sv); }},
    {"application/zstd", [](Bytes b) { return startsWith(b, "\x28\xB5\x2F\xFD"); }},
    {"application/x-7z-compressed", [](Bytes b) { return startsWith(b, "7z\xBC\xAF\x27\x1C"); }},
    {"application/vnd.rar", [](Bytes b) { return startsWith(b, "Rar!\x1A\x07"); }},
    {"application/x-tar", [](Bytes b) { return hasAt(b, 257, "ustar"); }},
    {"application/vnd.ms-cab-compressed", [](Bytes b) { return startsWith(b, "MSCF\0\0\0\0"sv); }},
    // fonts
    {"font/woff", [](Bytes b) { return startsWith(b, "wOFF"); }},
    {"font/woff2", [](Bytes b) { return startsWith(b, "wOF2"); }},
    {"font/ttf", [](Bytes b) { return startsWith(b, "\0\1\0\0\0"sv); }},
    {"font/otf", [](Bytes b) { return startsWith(b, "OTTO"); }},
    {"font/collection", [](Bytes b) { return startsWith(b, "ttcf"); }},
    // programs
    {"application/wasm", [](Bytes b) { return startsWith(b, "\0asm"sv); }},
    {"application/x-executable", [](Bytes b) { return startsWith(b, "\x7F\x45LF"); }},
    {"application/vnd.microsoft.portable-executable", isPortableExecutable},
    {"application/x-mach-binary",
     [](Bytes b) {
       return startsWith(b, "\xFE\xED\xFA\xCE") || startsWith(b, "\xFE\xED\xFA\xCF") ||
              startsWith(b, "\xCE\xFA\xED\xFE") || startsWith(b, "\xCF\xFA\xED\xFE");
     }},
    {"application/java-vm", [](Bytes b) { return startsWith(b, "\xCA\xFE\xBA\xBE"); }},
};

constexpr std::pair<std::string_view, std::string_view> kTypeByExtension[] = {
    {"bin", "application/octet-stream"},
    {"css", "text/css"},
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"mp4", "video/mp4"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
};

// Everything after the last "." of the whole path, so a "." in a folder name counts too.
std::string_view typeForExtension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  for (const auto& [known, type] : kTypeByExtension) {
    if (known == extension) return type;
  }
  return "text/html";
}

}  // namespace

std::optional<std::string_view> sniffContentType(std::span<const std::uint8_t> bytes) {
  for (const Signature& signature : kSignatures) {
    if (signature.matches(bytes)) return signature.type;
  }
  return std::nullopt;
}

std::string contentTypeFor(std::string_view requestedPath, std::span<const std::uint8_t> bytes) {
  if (!requestedPath.ends_with(".svg")) {
    const auto sniffed = sniffContentType(bytes);
    if (sniffed && *sniffed != "text/plain") return std::string(*sniffed);
  }
  return std::string(typeForExtension(requestedPath));
}

}  // namespace mivo::shell
