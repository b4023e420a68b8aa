#!/usr/bin/env bash
# One run that shows the engine's speed side by side:
#   1. the detector's throughput on one core, native and in wasm, beside the machine's limit for
#      the wide kernel (double-precision adds per second), float samples and 16-bit samples;
#   2. mivo-convert on a realistic 10-minute mix (as float and as 16-bit samples), 60 s of 16-bit
#      white noise and a 10-minute pure tone, with all cores and with one, beside a plain
#      single-precision rendering of the same method (bench/plain_float_pitch.cpp);
#   3. the conversion in the page (bench/page_bench.mjs), unless PAGE=0.
# Earlier builds can join the comparison: BEFORE=path/to/old/mivo-convert adds its one-thread
# runs, BEFORE_WASM=path/to/old/mivo_engine.wasm its wasm throughput. Needs the build
# (scripts/build.sh) and `scripts/setup.sh bench`. RUNS sets hyperfine's runs (default 3).
set -euo pipefail
cd "$(dirname "$0")/.."

audio_dir=build/bench-audio
bash bench/make_test_audio.sh "$audio_dir"
convert=build/tools/mivo_convert/mivo-convert
plain=build/bench/plain_float_pitch
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

echo
echo "== 1. Detector throughput, one core (squared differences of the definition per second)"
build/bench/mivo_detector_bench --benchmark_format=json --benchmark_min_time=0.5 \
  --benchmark_filter='AddThroughput|DetectorNoise/44100|Detector16BitNoise/44100|DifferenceKernel/0|LaggedProductKernel/0' \
  >"$out/detector.json"
python3 - "$out/detector.json" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
limit = next(r["sqdiff_limit/s"] for r in runs if r["name"].startswith("BM_AddThroughput"))
print(f"  {'the limit of the wide kernel (2 double adds each)':58s} {limit / 1e9:6.2f} G/s   100 %")
for r in runs:
    if "sqdiff/s" in r:
        name = r["name"].removeprefix("BM_") + (f" ({r['label']})" if r.get("label") else "")
        print(f"  {name:58s} {r['sqdiff/s'] / 1e9:6.2f} G/s  {100 * r['sqdiff/s'] / limit:4.0f} %")
PY
echo
node bench/wasm_detector_bench.mjs build/wasm/mivo_engine.wasm ${BEFORE_WASM:+"$BEFORE_WASM"}

echo
echo "== 2. mivo-convert against the plain single-precision rendering (bench/plain_float_pitch)"
for name in realistic-10min realistic-10min-16bit white-60s-16bit tone-10min; do
  file="$audio_dir/$name.wav"
  echo "-- $name.wav"
  commands=(-n "mivo-convert ($(nproc) threads)" "$convert -o $out $file"
            -n "mivo-convert (1 thread)" "$convert --threads 1 -o $out $file")
  if [[ -n ${BEFORE:-} ]]; then
    commands+=(-n "before: mivo-convert (1 thread)" "$BEFORE --threads 1 -o $out $file")
  fi
  commands+=(-n "plain float (1 thread)" "$plain $file > /dev/null")
  hyperfine --style basic --warmup 1 --runs "${RUNS:-3}" --export-json "$out/$name.json" "${commands[@]}" >/dev/null
  python3 - "$out/$name.json" "$(soxi -D "$file")" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
seconds = float(sys.argv[2])
cpu = {k: r["user"] + r["system"] for k, r in results.items()}
plain = next(k for k in results if k.startswith("plain"))
before = next((k for k in results if k.startswith("before")), None)
print(f"  {'':32s} {'best wall':>9s} {'cpu':>8s} {'x real time':>12s} {'x plain':>8s}" + (f" {'x before':>9s}" if before else ""))
for command, r in results.items():
    one = "1 thread" in command
    # One thread's cpu time is its wall time on an idle core; with all cores, the best wall time.
    spent = cpu[command] if one else r["min"]
    line = f"  {command:32s} {r['min']:8.3f}s {cpu[command]:7.3f}s {seconds / spent:11.1f}x {cpu[plain] / spent:7.2f}x"
    if before and one and command != plain:
        line += f" {cpu[before] / cpu[command]:8.2f}x"
    print(line)
PY
done
echo "  The machine may be shared: one-thread rows compare cpu time (user + system, the mean of the"
echo "  runs), which is their wall time on an idle core; rows with all cores take the best wall time."

if [[ ${PAGE:-1} != 0 ]]; then
  echo
  echo "== 3. In the page (bench/page_bench.mjs), the realistic mix as a 16-bit file, which Chromium decodes"
  echo "   off the 16-bit grid (positive samples near m/32767): the page takes the wide kernel, not the integer path"
  AUDIO="$audio_dir/realistic-10min-16bit.wav" node bench/page_bench.mjs
fi
