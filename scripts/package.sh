#!/usr/bin/env bash
# Sets up, builds and writes Mivo's packages into build/packages/, all named with the one version
# from project(VERSION):
#   package.sh          the package of this machine: the Debian package (CPack, from the install rules)
#   package.sh windows  the Windows installer (NSIS) and the portable Windows zip, cross-built
#   package.sh all      every package
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  "") debian=1 windows=0 ;;
  windows) debian=0 windows=1 ;;
  all) debian=1 windows=1 ;;
  *) echo "usage: bash scripts/package.sh [windows|all]" >&2; exit 2 ;;
esac
# scripts/test.sh has set up already.
[[ -n "${MIVO_SET_UP:-}" ]] || bash scripts/setup.sh
mkdir -p build/packages
if ((debian)); then
  rm -rf build/cpack build/packages/mivo_*.deb
  bash scripts/build.sh mivo mivo-convert mivo_icons mivo_documents
  cpack --config build/CPackConfig.cmake >/dev/null
  mv build/cpack/mivo_*.deb build/packages/
  rm -rf build/cpack
fi
if ((windows)); then
  rm -f build/packages/mivo-*-setup.exe build/packages/mivo-*-windows-x64.zip
  bash scripts/build_windows.sh mivo_windows_packages
fi
ls -1 build/packages
