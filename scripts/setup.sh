#!/usr/bin/env bash
# Installs the Debian packages that building and testing Mivo need. Safe to run again: it only
# installs what is missing. With the argument "bench" it also installs what the comparison
# benchmarks need.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsndfile1-dev
)
if [[ "${1:-}" == "bench" ]]; then
  packages+=(hyperfine fluidsynth fluid-soundfont-gm espeak-ng sox)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=()
if ((EUID != 0)); then sudo=(sudo); fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
