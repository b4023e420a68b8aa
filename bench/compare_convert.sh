#!/usr/bin/env bash
# Times mivo-convert side by side with a plain single-precision rendering of the same method
# (bench/plain_float_pitch.cpp) on a realistic 10-minute recording and a 10-minute pure tone,
# and prints the speed ratios. Needs the build (scripts/build.sh) and `scripts/setup.sh bench`.
set -euo pipefail
cd "$(dirname "$0")/.."

audio_dir=build/bench-audio
bash bench/make_test_audio.sh "$audio_dir"
convert=build/tools/mivo_convert/mivo-convert
plain=build/bench/plain_float_pitch
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for name in realistic-10min tone-10min; do
  file="$audio_dir/$name.wav"
  echo "== $name.wav"
  hyperfine --warmup 1 --runs "${RUNS:-3}" --export-json "$out/$name.json" \
    -n "mivo-convert ($(nproc) threads)" "$convert -o $out $file" \
    -n "mivo-convert (1 thread)" "$convert --threads 1 -o $out $file" \
    -n "plain float (1 thread)" "$plain $file > /dev/null"
  python3 - "$out/$name.json" <<'PY'
import json, sys
runs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
plain = next(v for k, v in runs.items() if k.startswith("plain"))
for command, seconds in runs.items():
    print(f"  {command:28s} {seconds:8.3f} s   {600 / seconds:7.1f} x real time   {plain / seconds:6.2f} x plain float")
PY
done
