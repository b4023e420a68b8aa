#!/usr/bin/env bash
# The time to answer index.html and manifest.json, natively and as Windows code under wine, in
# one run. Usage: bash bench/windows/compare_answer_time.sh   (after scripts/build_windows.sh)
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --build build --target mivo_answer_timing >/dev/null
cmake --build build-windows --target mivo_answer_timing >/dev/null
echo "native:"
build/bench/mivo_answer_timing
echo "Windows build under wine:"
WINEPREFIX="$PWD/build-windows/tests/windows/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
  wine build-windows/bench/windows/mivo_answer_timing.exe
