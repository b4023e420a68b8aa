#!/usr/bin/env bash
# Sets up, builds and runs every test: the native build's, then mivo.exe's under wine, and the unit
# tests once more under AddressSanitizer. Every package is made first, and its tests install and
# remove it (the Debian package on this machine); here a package missing fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export MIVO_SET_UP=1 MIVO_PACKAGES_REQUIRED=1
bash scripts/build.sh
bash scripts/build_windows.sh
bash scripts/package.sh all
ctest --test-dir build --output-on-failure -j "$(nproc)"
ctest --test-dir build-windows --output-on-failure
# The unit tests once more, built with AddressSanitizer: a read past any buffer fails them, the
# difference kernels' reads past their padding among them.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="-fsanitize=address -fno-omit-frame-pointer" >/dev/null
cmake --build build-asan --target mivo_unit_tests -j "$(nproc)"
build-asan/tests/unit/mivo_unit_tests --gtest_brief=1
