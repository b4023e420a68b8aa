// Build-time packer: pack_assets OUTPUT.cpp DIR FILE...
// Writes a C++ source holding each FILE (a path relative to DIR) as a Brotli stream, keyed by
// "/" and its relative path, plus embeddedAssetEntries() over them. The output depends only on
// the files' bytes and the order of the arguments, so rebuilds are reproducible. Keys are made by
// the request handler's own rule, so every packed file is reachable by its path.
#include <brotli/encode.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "shell/internal_origin.h"

namespace {

std::optional<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return bytes;
}

// The smallest window that holds the whole file compresses it as well as the largest one, and
// spares every lookup the decoder's ring buffer of the largest window (16 MiB).
int windowBitsFor(std::size_t size) {
  int bits = BROTLI_MIN_WINDOW_BITS;
  while (bits < BROTLI_MAX_WINDOW_BITS && (std::size_t{1} << bits) - 16 < size) ++bits;
  return bits;
}

std::optional<std::vector<std::uint8_t>> compress(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()));
  std::size_t size = out.size();
  if (out.empty() ||
      !BrotliEncoderCompress(BROTLI_MAX_QUALITY, windowBitsFor(bytes.size()), BROTLI_MODE_GENERIC,
                             bytes.size(), bytes.data(), &size, out.data())) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

// Keys come from file names, which may hold characters that a C++ string literal would misread.
// Octal escapes take at most three digits, so the character after one is never swallowed.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    }
  }
  out += '"';
  return out;
}

void writeBytes(std::ostream& out, const std::vector<std::uint8_t>& bytes) {
  constexpr std::size_t kPerLine = 16;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x,", bytes[i]);
    out << (i % kPerLine == 0 ? "\n    " : " ") << hex;
  }
  out << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: pack_assets OUTPUT.cpp DIR FILE...\n";
    return 2;
  }
  const std::filesystem::path outputPath = argv[1];
  const std::filesystem::path dir = argv[2];

  std::ostringstream source;
  source << "// Written by tools/pack_assets at build time.\n"
            "#include <cstdint>\n"
            "#include <span>\n\n"
            "#include \"shell/asset_store.h\"\n"
            "#include \"shell/embedded_assets.h\"\n\n"
            "namespace mivo::shell {\n"
            "namespace {\n\n";
  std::ostringstream table;
  for (int i = 3; i < argc; ++i) {
    const std::string relative = argv[i];
    const auto bytes = readFile(dir / relative);
    if (!bytes) {
      std::cerr << "pack_assets: cannot read " << (dir / relative).string() << '\n';
      return 1;
    }
    const auto packed = compress(*bytes);
    if (!packed) {
      std::cerr << "pack_assets: cannot compress " << relative << '\n';
      return 1;
    }
    const std::string name = "kAsset" + std::to_string(i - 3);
    source << "// " << relative << ": " << bytes->size() << " bytes, " << packed->size()
           << " compressed\n"
           << "constexpr std::uint8_t " << name << "[] = {";
    writeBytes(source, *packed);
    source << "};\n\n";
    table << "    {" << quoted(mivo::shell::keyForPath(relative)) << ", " << name << "},\n";
  }
  source << "constexpr AssetEntry kEntries[] = {\n"
         << table.str() << "};\n\n"
         << "}  // namespace\n\n"
            "std::span<const AssetEntry> embeddedAssetEntries() { return kEntries; }\n\n"
            "}  // namespace mivo::shell\n";

  std::ofstream out(outputPath, std::ios::binary | std::ios::trunc);
  out << source.str();
  out.close();
  if (!out) {
    std::cerr << "pack_assets: cannot write " << outputPath.string() << '\n';
    return 1;
  }
  return 0;
}
