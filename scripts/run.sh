#!/usr/bin/env bash
# Sets up, builds and starts Mivo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
echo "Mivo's window is not built yet; its converter is: build/tools/mivo_convert/mivo-convert --help"
build/tools/mivo_convert/mivo-convert --help
