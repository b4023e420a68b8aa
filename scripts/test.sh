#!/usr/bin/env bash
# Sets up, builds and runs every test: the native build's, then mivo.exe's under wine; the packages
# are made first, and their tests install and remove them (the Debian package on this machine).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
bash scripts/build_windows.sh
bash scripts/package.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"
ctest --test-dir build-windows --output-on-failure
