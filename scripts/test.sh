#!/usr/bin/env bash
# Sets up, builds and runs every test: the native build's, then mivo.exe's under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
bash scripts/build_windows.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"
ctest --test-dir build-windows --output-on-failure
