#!/usr/bin/env bash
# Installs the Debian packages and npm modules that building and testing Mivo need. Safe to run
# again: it only installs what is missing. With the argument "bench" it also installs what the
# comparison benchmarks need.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsndfile1-dev libbrotli-dev nlohmann-json3-dev
  # the engine as WebAssembly
  clang-16 lld-16 wasi-libc libc++-16-dev-wasm32 libc++abi-16-dev-wasm32 libclang-rt-16-dev-wasm32
  # the page's browser tests, and the window: Chromium hosts it, and links open outside it
  chromium xdg-utils
  # the window's end-to-end tests on a private X display, and the fuzzer (clang 14 has libFuzzer)
  xvfb xdotool x11-utils desktop-file-utils imagemagick clang-14 libclang-rt-14-dev
  # the application icon, drawn from its one drawing at build time
  librsvg2-bin
)
# The machines come with Node.js and npm; where they do not, Debian's serve.
command -v npm >/dev/null || packages+=(nodejs npm)
if [[ "${1:-}" == "bench" ]]; then
  packages+=(hyperfine fluidsynth fluid-soundfont-gm espeak-ng sox)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if ((${#missing[@]} > 0)); then
  sudo=()
  if ((EUID != 0)); then sudo=(sudo); fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# esbuild bundles the page; playwright-core drives Chromium in the tests. Both from npm, pinned
# by package-lock.json; reinstalled only when the lock file has changed.
cd "$(dirname "$0")/.."
if ! cmp -s package-lock.json node_modules/.installed-from-lock; then
  npm ci --no-audit --no-fund
  cp package-lock.json node_modules/.installed-from-lock
fi
