#!/usr/bin/env bash
# Cross-builds mivo.exe for Windows into build-windows/, carrying the page that the native build
# in build/ bundled and packed: everything, or only the targets named (build_windows.sh mivo).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target mivo_shell_assets -j "$(nproc)"
cmake -S . -B build-windows -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DMIVO_NATIVE_BUILD="$PWD/build" >/dev/null
cmake --build build-windows -j "$(nproc)" ${1:+--target "$@"}
