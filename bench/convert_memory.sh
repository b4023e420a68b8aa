#!/usr/bin/env bash
# Peak memory and speed of mivo-convert against an earlier build of it, side by side in one run:
# peak RSS (/usr/bin/time -v) on 1, 10 and 60 minutes of the realistic mix, then conversion time
# of the 10-minute mix on one thread and on all cores, beside the plain single-precision
# rendering of the method (bench/plain_float_pitch.cpp).
# Usage: BEFORE=path/to/older/mivo-convert bash bench/convert_memory.sh
# Needs the build (scripts/build.sh) and `scripts/setup.sh bench`.
set -euo pipefail
cd "$(dirname "$0")/.."

audio_dir=${AUDIO_DIR:-build/bench-audio}
after=build/tools/mivo_convert/mivo-convert
before=${BEFORE:?set BEFORE to the mivo-convert to compare with}
plain=build/bench/plain_float_pitch
bash bench/make_test_audio.sh "$audio_dir"
ten=$audio_dir/realistic-10min.wav
[[ -e $audio_dir/realistic-1min.wav ]] || sox "$ten" "$audio_dir/realistic-1min.wav" trim 0 60
[[ -e $audio_dir/realistic-60min.wav ]] || sox "$ten" "$audio_dir/realistic-60min.wav" repeat 5
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

peak_mb() { # BINARY FILE
  /usr/bin/time -v "$1" -o "$out" "$2" 2>&1 >/dev/null |
    awk '/Maximum resident set size/ { printf "%.1f", $6 / 1024 }'
}

echo "== peak RSS, MB ($(nproc) threads)"
printf '  %-8s %10s %10s %8s\n' audio before after ratio
for minutes in 1 10 60; do
  file=$audio_dir/realistic-${minutes}min.wav
  b=$(peak_mb "$before" "$file")
  a=$(peak_mb "$after" "$file")
  printf '  %-8s %10s %10s %8s\n' "${minutes} min" "$b" "$a" "$(python3 -c "print(f'{$a / $b:.3f}')")"
done

echo "== time on the 10-minute mix"
hyperfine --warmup 1 --runs "${RUNS:-3}" --export-json "$out/times.json" \
  -n "before ($(nproc) threads)" "$before -o $out $ten" \
  -n "after ($(nproc) threads)" "$after -o $out $ten" \
  -n "before (1 thread)" "$before --threads 1 -o $out $ten" \
  -n "after (1 thread)" "$after --threads 1 -o $out $ten" \
  -n "plain float (1 thread)" "$plain $ten > /dev/null"
python3 - "$out/times.json" <<'PY'
import json, sys
# Wall time (the fastest run, which other work on a busy machine disturbs least) and CPU time
# (user + system).
runs = {r["command"]: (r["min"], r["user"] + r["system"]) for r in json.load(open(sys.argv[1]))["results"]}
plain = runs["plain float (1 thread)"][0]
print(f"  {'':26s} {'fastest':>9s} {'CPU':>8s} {'x real time':>12s} {'x plain float':>14s}")
for command, (seconds, cpu) in runs.items():
    print(f"  {command:26s} {seconds:7.3f} s {cpu:6.2f} s {600 / seconds:12.1f} {plain / seconds:14.2f}")
for threads in (k.split("(")[1] for k in runs if k.startswith("after")):
    (bw, bc), (aw, ac) = runs[f"before ({threads}"], runs[f"after ({threads}"]
    print(f"  after / before, {threads[:-1]}: wall {aw / bw:.3f}, CPU {ac / bc:.3f}")
PY

# On a machine shared with other work, runs taken in turns compare more fairly than groups.
echo "== before and after in turns, 10-minute mix (wall s, CPU s)"
for threads in 1 "$(nproc)"; do
  for ((i = 0; i < ${PAIRS:-6}; i++)); do
    for which in before after; do
      binary=$before
      [[ $which == after ]] && binary=$after
      /usr/bin/time -f "$which %e %U %S" "$binary" --threads "$threads" -o "$out" "$ten" 2>&1 >/dev/null | tail -n 1
    done
  done | awk -v threads="$threads" '
    { wall[$1] += $2; cpu[$1] += $3 + $4; runs[$1] = runs[$1] " " $2 }
    END {
      printf "  %s thread(s): before%s\n                after %s\n", threads, runs["before"], runs["after"]
      printf "                after / before: wall %.3f, CPU %.3f\n", wall["after"] / wall["before"], cpu["after"] / cpu["before"]
    }'
done
