#!/usr/bin/env bash
# Runs mivo-convert as a user would, on audio files made by cli_fixtures.
# Usage: mivo_convert_test.sh MIVO_CONVERT CLI_FIXTURES CASE
set -euo pipefail

convert=$1
fixtures=$2
case_name=$3

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() {
  echo "FAIL [$case_name]: $*" >&2
  exit 1
}

# run EXPECTED_STATUS ARGS...: runs mivo-convert, keeping stdout in $tmp/out and stderr in $tmp/err.
run() {
  local expected=$1 status=0
  shift
  "$convert" "$@" >"$tmp/out" 2>"$tmp/err" || status=$?
  if ((status != expected)); then
    echo "--- stdout:" >&2
    cat "$tmp/out" >&2
    echo "--- stderr:" >&2
    cat "$tmp/err" >&2
    fail "mivo-convert $* exited with $status, expected $expected"
  fi
}

expect_eq() { # WHAT ACTUAL EXPECTED
  [[ "$2" == "$3" ]] || fail "$1: expected
  [$3]
got
  [$2]"
}

expect_contains() { # WHAT TEXT PIECE
  [[ "$2" == *"$3"* ]] || fail "$1 does not contain \"$3\":
$2"
}

expect_no_mid_files() { # DIR
  local found
  found=$(find "$1" -name '*.mid')
  [[ -z "$found" ]] || fail "no MIDI file should be written, found: $found"
}

make_fixture() { # KIND PATH
  "$fixtures" "$1" "$2" || fail "cannot make the $1 fixture"
}

# The melody's tones, in samples at 44.1 kHz: 440 Hz, 494 Hz, 330 Hz.
melody_tones=("4410 26460" "33075 55125" "61740 83790")

case $case_name in
melody)
  dir="$tmp/my takes"
  mkdir "$dir"
  make_fixture melody "$dir/take.one.wav"
  run 0 "$dir/take.one.wav"
  expect_eq "stdout" "$(cat "$tmp/out")" \
    "$dir/take.one.wav: 3 notes detected over 2.0s. Wrote $dir/take.one.mid"
  expect_eq "stderr" "$(cat "$tmp/err")" ""
  [[ -f "$dir/take.one.mid" ]] || fail "take.one.mid was not written next to the audio file"
  # 69, 71 and 64 start inside their tones (ticks are samples * 960 / 44100).
  notes=$("$fixtures" midi-notes "$dir/take.one.mid") || fail "take.one.mid does not parse: $notes"
  read -r -a ons <<<"$notes"
  ((${#ons[@]} == 3)) || fail "expected 3 note-ons in the MIDI file, got: $notes"
  expected_notes=(69 71 64)
  for i in 0 1 2; do
    note=${ons[i]%@*} tick=${ons[i]#*@}
    read -r start end <<<"${melody_tones[i]}"
    [[ $note == "${expected_notes[i]}" ]] || fail "note-on $i is $note, expected ${expected_notes[i]} ($notes)"
    ((tick * 44100 >= start * 960 && tick * 44100 < end * 960)) ||
      fail "note $note starts at tick $tick, outside its tone ($notes)"
  done
  ;;

output_dir)
  make_fixture melody "$tmp/melody.wav"
  mkdir "$tmp/out dir"
  run 0 -o "$tmp/out dir" "$tmp/melody.wav"
  expect_eq "stdout" "$(cat "$tmp/out")" \
    "$tmp/melody.wav: 3 notes detected over 2.0s. Wrote $tmp/out dir/melody.mid"
  [[ -f "$tmp/out dir/melody.mid" ]] || fail "melody.mid was not written into the -o directory"
  [[ ! -e "$tmp/melody.mid" ]] || fail "melody.mid was also written next to the audio file"
  run 2 -o "$tmp/nowhere" "$tmp/melody.wav"
  expect_contains "stderr for a missing -o directory" "$(cat "$tmp/err")" "$tmp/nowhere"
  ;;

events)
  make_fixture melody "$tmp/melody.wav"
  run 0 --events "$tmp/melody.wav"
  expect_eq "stderr" "$(cat "$tmp/err")" ""
  expect_no_mid_files "$tmp"
  ons=$(grep -c '^{"type":"on","note":[0-9]*,"velocity":[0-9]*,"sampleIndex":[0-9]*}$' "$tmp/out" || true)
  offs=$(grep -c '^{"type":"off","note":[0-9]*,"sampleIndex":[0-9]*}$' "$tmp/out" || true)
  lines=$(wc -l <"$tmp/out")
  ((ons + offs == lines)) || fail "not every line is an on or off event:
$(cat "$tmp/out")"
  on_notes=$(sed -n 's/^{"type":"on","note":\([0-9]*\),.*/\1/p' "$tmp/out" | tr '\n' ' ')
  expect_eq "notes of the \"on\" events" "$on_notes" "69 71 64 "
  ((offs == 3)) || fail "expected 3 \"off\" events, got $offs"
  # Every note is switched off before the next starts, and only after it was switched on.
  order=$(sed 's/^{"type":"\([a-z]*\)","note":\([0-9]*\),.*/\1 \2/' "$tmp/out" | tr '\n' ',')
  expect_eq "event order" "$order" "on 69,off 69,on 71,off 71,on 64,off 64,"

  run 0 --hops "$tmp/melody.wav"
  expect_no_mid_files "$tmp"
  bad=$(grep -cv '^{"pos":[0-9]*,"hasPitch":\(true\|false\),"frequencyHz":[-0-9.e+]*,"confidence":[-0-9.e+]*,"rms":[-0-9.e+]*}$' "$tmp/out" || true)
  ((bad == 0)) || fail "$bad hop lines are not hop objects"
  grep -q '"hasPitch":true,"frequencyHz":440\.' "$tmp/out" || fail "no hop near 440 Hz"
  ;;

same_on_any_threads)
  make_fixture melody "$tmp/melody.wav"
  make_fixture sweep "$tmp/sweep.wav"
  for file in melody sweep; do
    for mode in --hops --events; do
      run 0 "$mode" --threads 1 "$tmp/$file.wav"
      mv "$tmp/out" "$tmp/reference"
      [[ -s "$tmp/reference" ]] || fail "$mode printed nothing for $file"
      for threads in 2 3; do
        run 0 "$mode" --threads "$threads" "$tmp/$file.wav"
        cmp -s "$tmp/reference" "$tmp/out" ||
          fail "$mode on $file differs between --threads 1 and --threads $threads:
$(diff "$tmp/reference" "$tmp/out" | head -n 6)"
      done
    done
    for threads in 1 3; do
      mkdir "$tmp/t$threads"
      run 0 -o "$tmp/t$threads" --threads "$threads" "$tmp/$file.wav"
    done
    cmp -s "$tmp/t1/$file.mid" "$tmp/t3/$file.mid" ||
      fail "$file.mid differs between --threads 1 and --threads 3"
    rm -r "$tmp/t1" "$tmp/t3"
  done
  ;;

unreadable_files)
  make_fixture melody "$tmp/melody.wav"
  make_fixture melody "$tmp/whole.wav"
  head -c 100000 "$tmp/whole.wav" >"$tmp/cut.wav"
  echo "not a sound" >"$tmp/notes.wav"
  run 1 "$tmp/missing.wav" "$tmp/melody.wav" "$tmp/notes.wav" "$tmp/cut.wav"
  err=$(cat "$tmp/err")
  (($(wc -l <"$tmp/err") == 3)) || fail "expected one stderr line per unreadable file, got:
$err"
  for name in missing.wav notes.wav cut.wav; do
    (($(grep -c "^mivo-convert: $tmp/$name: ." "$tmp/err") == 1)) ||
      fail "expected one stderr line naming $name, got:
$err"
  done
  expect_eq "stdout" "$(cat "$tmp/out")" \
    "$tmp/melody.wav: 3 notes detected over 2.0s. Wrote $tmp/melody.mid"
  [[ -f "$tmp/melody.mid" ]] || fail "the readable file was not converted"
  for name in missing notes cut; do
    [[ ! -e "$tmp/$name.mid" ]] || fail "$name.mid was written for an unreadable file"
  done
  ;;

bad_options)
  make_fixture melody "$tmp/melody.wav"
  for args in "--gate -5" "--sensitivity 2" "--channel 17" "--threads 0" "--transpose 1.5" "--frobnicate" \
    "--hops --events"; do
    # shellcheck disable=SC2086  # each entry is several words on purpose
    run 2 $args "$tmp/melody.wav"
    [[ -s "$tmp/err" ]] || fail "no message on stderr for $args"
    expect_eq "stdout for $args" "$(cat "$tmp/out")" ""
  done
  run 2 "$tmp/melody.wav" --gate
  expect_contains "stderr for a missing value" "$(cat "$tmp/err")" "--gate"
  run 2
  [[ -s "$tmp/err" ]] || fail "no message on stderr without files"
  expect_no_mid_files "$tmp"
  ;;

help)
  for flag in --help -h; do
    run 0 "$flag"
    help=$(cat "$tmp/out")
    for option in --sensitivity --gate --transpose --channel --fixed-velocity "-o DIR" --hops --events \
      --threads "-h, --help"; do
      expect_contains "$flag output" "$help" "$option"
    done
  done
  ;;

silence)
  make_fixture silence "$tmp/quiet.wav"
  run 0 "$tmp/quiet.wav"
  expect_eq "stdout" "$(cat "$tmp/out")" \
    "$tmp/quiet.wav: No notes detected — try lowering --gate or raising --sensitivity. No MIDI file written."
  expect_no_mid_files "$tmp"
  ;;

*)
  fail "unknown case"
  ;;
esac
