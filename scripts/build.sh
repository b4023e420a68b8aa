#!/usr/bin/env bash
# Configures and builds into build/: everything, or only the targets named (build.sh mivo).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" ${1:+--target "$@"}
