#!/usr/bin/env bash
# Creates the benchmark inputs: a realistic 10-minute mix (melodies on several
# instruments, speech, noise, silence), the same mix as a 16-bit file, a
# 10-minute 440 Hz sine and 60 s of 16-bit white noise.
# Usage: bench/make_test_audio.sh [OUTPUT_DIR]   (default build/bench-audio)
# Files that already exist are kept, so re-running is cheap.
set -euo pipefail

out_dir=${1:-build/bench-audio}
sf2=/usr/share/sounds/sf2/FluidR3_GM.sf2
frames=26460000 # exactly 600 s at 44.1 kHz, so benchmark runs are comparable
fmt=(-e floating-point -b 32 -r 44100 -c 1)

missing=0
for pair in fluidsynth:fluidsynth espeak-ng:espeak-ng sox:sox soxi:sox python3:python3; do
  cmd=${pair%%:*} pkg=${pair##*:}
  if ! command -v "$cmd" >/dev/null; then
    echo "error: '$cmd' not found; install it with: sudo apt-get install $pkg" >&2
    missing=1
  fi
done
if [[ ! -f $sf2 ]]; then
  echo "error: $sf2 not found; install it with: sudo apt-get install fluid-soundfont-gm" >&2
  missing=1
fi
((missing == 0)) || exit 1

mkdir -p "$out_dir"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Each part gets its own peak level so the mix spans loud and quiet passages.
to_part() { # in out peak_dB
  sox "$1" "${fmt[@]}" "$2" remix - norm "$3"
}

make_realistic() {
  local dest=$1 parts=() i=0
  # Melodies as MIDI files plus seeded noise, so every run yields the same audio
  # (sox's own noise generator cannot be seeded).
  python3 - "$tmp" <<'PY'
import array, random, struct, sys
tmp = sys.argv[1]
TICKS_PER_S = 960  # 480 ticks per quarter at the default 120 bpm

def vlq(n):
    out = [n & 0x7F]
    while n > 127:
        n >>= 7
        out.insert(0, (n & 0x7F) | 0x80)
    return bytes(out)

def write_smf(path, program, low, high, seed, seconds=8.0):
    rnd = random.Random(seed)
    scale = [n for n in range(low, high + 1) if n % 12 in (0, 2, 4, 5, 7, 9, 11)]
    events = [(0, 0, bytes([0xC0, program]))]
    t, i = 0.3, len(scale) // 2
    while t < seconds:
        i = max(0, min(len(scale) - 1, i + rnd.choice([-3, -2, -1, -1, 1, 1, 2, 4])))
        dur = rnd.uniform(0.15, 1.0)
        vel = rnd.randint(55, 110)
        on, off = round(t * TICKS_PER_S), round((t + dur) * TICKS_PER_S)
        events += [(on, 1, bytes([0x90, scale[i], vel])), (off, 0, bytes([0x80, scale[i], 0]))]
        gap = rnd.random()  # legato, detached or a rest
        t += dur + (0.0 if gap < 0.4 else rnd.uniform(0.03, 0.1) if gap < 0.8 else rnd.uniform(0.3, 1.2))
    # Note-offs sort before note-ons at the same tick so legato repeats re-strike.
    events.sort(key=lambda e: (e[0], e[1]))
    data, last = bytearray(vlq(0) + b"\xff\x51\x03\x07\xa1\x20"), 0
    for tick, _, msg in events:
        data += vlq(tick - last) + msg
        last = tick
    data += vlq(TICKS_PER_S) + b"\xff\x2f\x00"  # one second more lets the release ring out
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480))
        f.write(b"MTrk" + struct.pack(">I", len(data)) + data)

# name: GM program (0-based), lowest and highest MIDI note
for seed, (name, prog, low, high) in enumerate([
        ("bass", 32, 31, 43), ("cello", 42, 36, 60), ("clarinet", 71, 52, 76),
        ("oohs", 53, 55, 72), ("trumpet", 56, 58, 79), ("violin", 40, 62, 84),
        ("flute", 73, 72, 84), ("sax", 65, 49, 75)]):
    write_smf(f"{tmp}/{name}.mid", prog, low, high, seed)

rnd = random.Random(1234)
n = 5 * 44100
white = array.array("f", (rnd.gauss(0.0, 1.0) for _ in range(n)))
pink, b0, b1, b2 = array.array("f"), 0.0, 0.0, 0.0
for _ in range(n):  # Paul Kellet's economy pink filter
    w = rnd.gauss(0.0, 1.0)
    b0, b1, b2 = 0.99765 * b0 + w * 0.0990460, 0.96300 * b1 + w * 0.2965164, 0.57000 * b2 + w * 1.0526913
    pink.append(b0 + b1 + b2 + w * 0.1848)
for name, samples in (("white", white), ("pink", pink)):
    peak = max(map(abs, samples))  # keep the raw files within full scale
    samples = array.array("f", (x * 0.5 / peak for x in samples))
    with open(f"{tmp}/{name}.raw", "wb") as f:
        samples.tofile(f)
PY
  for raw in white pink; do
    sox -t raw "${fmt[@]}" "$tmp/$raw.raw" "$tmp/$raw.wav"
  done
  sox "$tmp/pink.wav" "$tmp/pink-bed.wav" repeat 3 norm -38

  # instrument:peak dB, ordered to alternate registers
  for spec in bass:-8 flute:-14 cello:-10 trumpet:-6 oohs:-16 clarinet:-12 violin:-20 sax:-9; do
    local name=${spec%%:*} peak=${spec##*:}
    fluidsynth -ni -q -r 44100 -F "$tmp/$name-raw.wav" "$sf2" "$tmp/$name.mid" >/dev/null
    to_part "$tmp/$name-raw.wav" "$tmp/$name.wav" "$peak"
    parts+=("$tmp/$name.wav")
  done
  # A melody over a quiet noise floor, as from a cheap microphone.
  sox -m -v 1 "$tmp/sax.wav" -v 1 "$tmp/pink-bed.wav" "$tmp/sax-noisy.wav" trim 0 "$(soxi -D "$tmp/sax.wav")"
  parts[7]=$tmp/sax-noisy.wav

  # voice:pitch:words-per-minute:text:peak dB
  local speech=(
    "en-us+m3:40:150:The quick brown fox jumps over the lazy dog near the river bank.:-8"
    "en-gb+f3:70:140:Please record the melody again, but a little slower this time.:-12"
    "en+m1:25:125:Low voices and high voices should both be handled gracefully.:-18"
    "en-us+f4:85:175:One, two, three, four. Testing the microphone, can you hear me?:-10")
  for line in "${speech[@]}"; do
    IFS=: read -r voice pitch wpm text peak <<<"$line"
    espeak-ng -v "$voice" -p "$pitch" -s "$wpm" -w "$tmp/speech-raw.wav" "$text"
    to_part "$tmp/speech-raw.wav" "$tmp/speech$((++i)).wav" "$peak"
  done

  to_part "$tmp/white.wav" "$tmp/white-part.wav" -20
  to_part "$tmp/pink.wav" "$tmp/pink-part.wav" -16
  sox -r 44100 -n "${fmt[@]}" "$tmp/silence.wav" trim 0 2

  local s=$tmp/silence.wav
  sox "${parts[0]}" "$tmp/speech1.wav" "$s" "${parts[1]}" "${parts[2]}" "$tmp/white-part.wav" \
    "${parts[3]}" "$tmp/speech2.wav" "${parts[4]}" "$s" "$tmp/speech3.wav" "${parts[5]}" \
    "$tmp/pink-part.wav" "${parts[6]}" "$tmp/speech4.wav" "${parts[7]}" "$s" "$tmp/mix.wav"

  local mix_s repeats
  mix_s=$(soxi -D "$tmp/mix.wav")
  repeats=$(python3 -c "import math; print(math.ceil(600 / $mix_s) - 1)")
  echo "mix is ${mix_s} s, repeated to fill 600 s"
  sox "$tmp/mix.wav" "${fmt[@]}" "$dest" repeat "$repeats" trim 0 "${frames}s"
}

make_realistic16() {
  # Rounded without dither, so every run yields the same samples.
  sox -D "$out_dir/realistic-10min.wav" -b 16 -e signed-integer "$1"
}

make_white16() {
  sox -D -R -n -r 44100 -b 16 -e signed-integer -c 1 "$1" synth 60 whitenoise vol 0.5
}

make_tone() {
  # The input rate must be given too, or the sample count is taken at 48 kHz.
  sox -r 44100 -n "${fmt[@]}" "$1" synth "${frames}s" sine 440 vol 0.5
}

for target in realistic:realistic-10min realistic16:realistic-10min-16bit tone:tone-10min white16:white-60s-16bit; do
  file=$out_dir/${target#*:}.wav
  target=${target%%:*}
  if [[ -e $file ]]; then
    echo "kept    $file ($(soxi -D "$file") s)"
    continue
  fi
  # Build in the temp dir and move into place, so an interrupted run never
  # leaves a truncated file that a later run would keep.
  "make_$target" "$tmp/$target-out.wav"
  mv "$tmp/$target-out.wav" "$file"
  echo "made    $file ($(soxi -D "$file") s)"
done
