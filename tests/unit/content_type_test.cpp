/*
 * Feeds hand-built byte strings and paths to sniffContentType and contentTypeFor and compares the
 * MIME types that come back. The first two tests cover the bytes alone, with complete signatures
 * and then near misses. The third holds the bytes to signature-free text so that the path decides,
 * and the last sets the two against each other. Every input reaches the code through bytesOf,
 * which lends a view of a string instead of copying it.
 */
#include "shell/content_type.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace mivo::shell {
namespace {

using namespace std::string_literals;

// The span points into text's own storage, so the string must outlive it and must not be resized
// meanwhile. The length comes from size(), so zero bytes inside the text count as data.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Bytes holding each piece at its offset and zeros elsewhere.
std::string laidOut(std::initializer_list<std::pair<std::size_t, std::string>> pieces) {
  std::string out;
  for (const auto& [offset, text] : pieces) {
    // The string grows just far enough for the piece at hand, so its final length is the furthest
    // end of the pieces. For the TAR case, "ustar" at 257 gives 262 bytes, and the single zero at
    // 511 then extends that to a full 512. The resize must come before the replace, which throws
    // if the offset lies past the end.
    if (out.size() < offset + text.size()) out.resize(offset + text.size(), '\0');
    out.replace(offset, text.size(), text);
  }
  return out;
}

// The s suffix keeps the zero bytes: built from a plain literal, the string would end at the first
// of them, after eight bytes.
const std::string kPng = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s;
const std::string kUtf8Text = "\xEF\xBB\xBF{\"name\": \"Mivo\"}";

TEST(ContentType, SignaturesNameTheirFormats) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* type;
  };
  // A hex escape takes in every hex digit after it, which is why the E of ELF is spelled \x45:
  // "\x7FE" would read as one escape. The space before ftyp is also data, the low byte 0x20 of a
  // four-byte size of 32.
  const Case cases[] = {
      {"PNG", kPng, "image/png"},
      {"JPEG", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, "image/jpeg"},
      {"GIF", "GIF89a\x01\0\x01\0"s, "image/gif"},
      {"WebP", "RIFF\x24\0\0\0WEBPVP8 "s, "image/webp"},
      {"BMP", laidOut({{0, "BM"}, {14, "\x28\0\0\0"s}}), "image/bmp"},
      {"ICO", "\0\0\1\0\1\0\x10\x10"s, "image/vnd.microsoft.icon"},
      {"PDF", "%PDF-1.7\n", "application/pdf"},
      {"ZIP", "PK\3\4\x14\0\0\0"s, "application/zip"},
      {"OpenDocument text",
       laidOut({{0, "PK\3\4"},
                {26, "\x08"},
                {30, "mimetype"},
                {38, "application/vnd.oasis.opendocument.text"}}),
       "application/vnd.oasis.opendocument.text"},
      {"GZIP", "\x1F\x8B\x08\0"s, "application/gzip"},
      {"7z", "7z\xBC\xAF\x27\x1C\0\x04"s, "application/x-7z-compressed"},
      {"RAR", "Rar!\x1A\x07\x01\0"s, "application/vnd.rar"},
      {"TAR", laidOut({{257, "ustar"}, {511, "\0"s}}), "application/x-tar"},
      {"WASM", "\0asm\1\0\0\0"s, "application/wasm"},
      {"Ogg", "OggS\0\x02"s, "audio/ogg"},
      {"FLAC", "fLaC\0\0\0\x22"s, "audio/flac"},
      {"WAV", "RIFF\x24\0\0\0WAVEfmt "s, "audio/wav"},
      {"AVI", "RIFF\x24\0\0\0AVI LIST"s, "video/x-msvideo"},
      {"AIFF", "FORM\0\0\0$AIFFCOMM"s, "audio/aiff"},
      {"MP3 with a tag", "ID3\x04\0\0"s, "audio/mpeg"},
      {"MP3 frame", "\xFF\xFB\x90\x64"s, "audio/mpeg"},
      {"AAC frame", "\xFF\xF1\x50\x80"s, "audio/aac"},
      {"MP4", "\0\0\0 ftypisom"s, "video/mp4"},
      {"M4A", "\0\0\0 ftypM4A "s, "audio/mp4"},
      {"WebM", "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm"s, "video/webm"},
      {"Matroska", "\x1A\x45\xDF\xA3\xA3\x42\x86\x81\x01\x42\x82\x88matroska"s, "video/x-matroska"},
      {"MIDI", "MThd\0\0\0\x06"s, "audio/midi"},
      {"WOFF", "wOFF\0\1\0\0"s, "font/woff"},
      {"WOFF2", "wOF2\0\1\0\0"s, "font/woff2"},
      {"TTF", "\0\1\0\0\0\x0F\0\x80"s, "font/ttf"},
      {"OTF", "OTTO\0\x0B"s, "font/otf"},
      {"ELF", "\x7F\x45LF\2\1\1"s, "application/x-executable"},
      {"PE", laidOut({{0, "MZ"}, {0x3C, "\x40"}, {0x40, "PE\0\0"s}}),
       "application/vnd.microsoft.portable-executable"},
      {"UTF-8 text with a byte-order mark", kUtf8Text, "text/plain"},
  };
  for (const Case& c : cases) {
    // Wrapping the expected name in an optional string_view compares characters, not pointers, and
    // a missing result simply counts as unequal.
    EXPECT_EQ(sniffContentType(bytesOf(c.bytes)), std::optional<std::string_view>(c.type))
        << c.what;
  }
}

// Each input must give nullopt rather than a guess. In the "MZ" case the four bytes at 0x3C are
// all 'x', which read as the offset 0x78787878, far beyond the 102 bytes present, so that offset
// has to be checked against the length before it is followed.
TEST(ContentType, TextAndNearMissesHaveNoSignature) {
  const std::string cases[] = {
      "",
      "<!doctype html><html lang=\"en\">",
      "{\"name\": \"Mivo\"}",
      "BMW and Mercedes",            // "BM" without a bitmap header after it
      "MZ" + std::string(100, 'x'),  // "MZ" without the PE header it should point at
      "\x89PN",                      // a signature cut short
      "\xFF\xFF\xFF\xFF",            // frame sync with reserved fields
      "RIFF\x24\0\0\0JUNK"s,
  };
  for (const std::string& bytes : cases) {
    EXPECT_EQ(sniffContentType(bytesOf(bytes)), std::nullopt) << bytes;
  }
}

TEST(ContentType, TheLastDotSegmentOfThePathPicksTheTypeOfText) {
  struct Case {
    const char* path;
    const char* type;
  };
  // The segment is whatever follows the last dot of the whole path, slashes included, and must
  // equal a table entry exactly. An empty or unknown segment falls back to text/html, so that
  // result alone does not show that a path was recognised.
  const Case cases[] = {
      {"index.html", "text/html"},
      {"a/b/style.css", "text/css"},
      {"x.less", "text/css"},
      {"x.sass", "text/css"},
      {"x.styl", "text/css"},
      {"table.csv", "text/csv"},
      {"favicon.ico", "image/vnd.microsoft.icon"},
      {"service-worker.js", "text/javascript"},
      {"module.mjs", "text/javascript"},
      {"jquery.min.js", "text/javascript"},
      {"manifest.json", "application/json"},
      {"data.jsonld", "application/ld+json"},
      {"clip.mp4", "video/mp4"},
      {"letter.rtf", "application/rtf"},
      {"icon.svg", "image/svg+xml"},
      {"notes.txt", "text/plain"},
      {"blob.bin", "application/octet-stream"},
      {"js", "text/javascript"},  // without a "." the whole path is the segment
      {"index", "text/html"},
      {"", "text/html"},
      {"trailing.", "text/html"},
      {"MANIFEST.JSON", "text/html"},  // compared with its case
      {"engine.wasm", "text/html"},    // not in the table
      {"archive.tar.gz", "text/html"},
      {"v1.js/app", "text/html"},  // the segment is "js/app"
  };
  // This text has no signature, so the path alone settles each result.
  const std::string page = "<!doctype html>";
  for (const Case& c : cases) EXPECT_EQ(contentTypeFor(c.path, bytesOf(page)), c.type) << c.path;
}

TEST(ContentType, ASignatureOutranksTheExtensionExceptForSvgAndPlainText) {
  struct Case {
    const char* path;
    std::string bytes;
    const char* type;
  };
  // The pairs differ in one respect at a time. With PNG bytes, "icon.svg" keeps the SVG type,
  // while "icon.SVG" and "icon.svg.txt" do not end in exactly "svg" and yield to the signature. A
  // text/plain signature never wins here: with the byte-order mark, "manifest.json" stays JSON and
  // "notes" gets the text/html fallback, not text/plain.
  const Case cases[] = {
      {"manifest.json", kPng, "image/png"}, {"index", kPng, "image/png"},
      {"icon.svg", kPng, "image/svg+xml"},  {"icon.SVG", kPng, "image/png"},
      {"icon.svg.txt", kPng, "image/png"},  {"manifest.json", kUtf8Text, "application/json"},
      {"notes", kUtf8Text, "text/html"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(contentTypeFor(c.path, bytesOf(c.bytes)), c.type) << c.path;
  }
}

}  // namespace
}  // namespace mivo::shell
