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
  # the page's browser tests, and the window: Chromium hosts it, and links open outside it; sox
  # makes the long WAV and FLAC files the tests convert
  chromium xdg-utils sox
  # the window's end-to-end tests on a private X display, and the fuzzer (clang 14 has libFuzzer)
  xvfb xdotool x11-utils desktop-file-utils imagemagick clang-14 libclang-rt-14-dev
  # a private sound server that the live tests start, so that capture runs through a real stack
  pulseaudio pulseaudio-utils
  # the application icon, drawn from its one drawing at build time
  librsvg2-bin
  # mivo.exe for Windows: cross-compiled, given its resources, and tested under wine
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine icoutils python3-pefile dpkg-dev
  # the packages: the Debian package's man pages, checks and completion, the Windows installer
  help2man lintian appstream bash-completion nsis zip
)
# The machines come with Node.js and npm; where they do not, Debian's serve.
command -v npm >/dev/null || packages+=(nodejs npm)
if [[ "${1:-}" == "bench" ]]; then
  packages+=(hyperfine fluidsynth fluid-soundfont-gm espeak-ng
    # bench/accuracy: melodies, their scoring, and a note tracker to compare with
    python3-mido python3-mir-eval python3-numpy python3-scipy aubio-tools timgm6mb-soundfont)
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

cd "$(dirname "$0")/.."

# Brotli's decoder for Windows: no mingw build is packaged, so it is built from Debian's own source
# package, fetched through a deb-src entry beside the machine's binary sources.
brotli_source=third_party/brotli
if [[ ! -f $brotli_source/c/dec/decode.c ]]; then
  sudo=()
  if ((EUID != 0)); then sudo=(sudo); fi
  deb_src=/etc/apt/sources.list.d/mivo-deb-src.sources
  if [[ ! -f $deb_src ]]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | "${sudo[@]}" tee "$deb_src" >/dev/null
    "${sudo[@]}" apt-get update -qq
  fi
  download=$(mktemp -d)
  (cd "$download" && apt-get source --download-only -qq brotli/bookworm 2>/dev/null)
  rm -rf "$brotli_source"
  mkdir -p third_party
  # apt has checked the files against the signed archive index; dpkg-source checks them against
  # the .dsc, and says so only when that fails.
  if ! unpacked=$(dpkg-source -x "$download"/brotli_*.dsc "$brotli_source" 2>&1); then
    echo "$unpacked" >&2
    exit 1
  fi
  rm -rf "$download"
fi

# esbuild bundles the page; playwright-core drives Chromium in the tests. Both from npm, pinned
# by package-lock.json; reinstalled only when the lock file has changed.
if ! cmp -s package-lock.json node_modules/.installed-from-lock; then
  npm ci --no-audit --no-fund
  cp package-lock.json node_modules/.installed-from-lock
fi
