#!/usr/bin/env bash
# Sets up, builds what running needs (the mivo executable with the page inside) and starts Mivo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh mivo
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "Mivo is built, but this session has no display to open its window on." >&2
  echo "From a desktop session, start it with: build/mivo" >&2
  exit 1
fi
exec build/mivo
