#!/usr/bin/env bash
# Starts the real mivo binary several times on a private X display and prints the time from its
# start to the page's load event (as mivo reports it with MIVO_LOG), each run and the median.
# Usage: bash bench/shell_startup.sh [RUNS]   (needs the build and xvfb, xdotool)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
display=:$((RANDOM % 400 + 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
home=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; rm -rf "$home"' EXIT
sleep 1

times=()
for ((i = 1; i <= runs; i++)); do
  log="$home/run-$i.log"
  DISPLAY=$display HOME=$home MIVO_LOG=1 build/mivo 2>"$log" &
  mivo=$!
  for _ in $(seq 300); do grep -q 'page loaded after' "$log" && break; sleep 0.1; done
  ms=$(grep -o 'page loaded after [0-9]*' "$log" | grep -o '[0-9]*$')
  times+=("$ms")
  echo "run $i: ${ms} ms"
  kill -TERM "$mivo"
  wait "$mivo" || true
done
printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print "median: " a[int((NR + 1) / 2)] " ms over " NR " runs" }'
echo "executable: $(stat -c %s build/mivo) bytes"
