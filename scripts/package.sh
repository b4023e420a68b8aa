#!/usr/bin/env bash
# Sets up, builds and writes Mivo's packages into build/packages/: the Debian package (CPack, from
# the install rules), the Windows installer (NSIS) and the portable Windows zip, all named with the
# one version from project(VERSION).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
rm -rf build/packages build/cpack
bash scripts/build.sh mivo mivo-convert mivo_icons mivo_documents
bash scripts/build_windows.sh mivo_windows_packages
cpack --config build/CPackConfig.cmake >/dev/null
mv build/cpack/mivo_*.deb build/packages/
rm -rf build/cpack
ls -1 build/packages
