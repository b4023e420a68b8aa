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
# The melody's file with every option at its default, as it has been written from the start.
melody_default_sha=a4d89f064c7af71b5744a0cc6344fed95e41ebdd205ad592875701cf21dc09a8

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
  expect_eq "stderr for a missing -o folder" "$(cat "$tmp/err")" "mivo-convert: -o $tmp/nowhere: does not exist"
  run 2 -o "$tmp/melody.wav" "$tmp/melody.wav"
  expect_eq "stderr for an -o that is a file" "$(cat "$tmp/err")" "mivo-convert: -o $tmp/melody.wav: is not a folder"
  ;;

events)
  make_fixture melody "$tmp/melody.wav"
  run 0 --events "$tmp/melody.wav"
  expect_eq "stderr" "$(cat "$tmp/err")" ""
  expect_no_mid_files "$tmp"
  ons=$(grep -c '^{"type":"on","note":[0-9]*,"velocity":[0-9]*,"sampleIndex":[0-9]*,"seconds":[0-9.e-]*}$' "$tmp/out" || true)
  offs=$(grep -c '^{"type":"off","note":[0-9]*,"sampleIndex":[0-9]*,"seconds":[0-9.e-]*}$' "$tmp/out" || true)
  lines=$(wc -l <"$tmp/out")
  ((ons + offs == lines)) || fail "not every line is an on or off event:
$(cat "$tmp/out")"
  on_notes=$(sed -n 's/^{"type":"on","note":\([0-9]*\),.*/\1/p' "$tmp/out" | tr '\n' ' ')
  expect_eq "notes of the \"on\" events" "$on_notes" "69 71 64 "
  ((offs == 3)) || fail "expected 3 \"off\" events, got $offs"
  # Every note is switched off before the next starts, and only after it was switched on.
  order=$(sed 's/^{"type":"\([a-z]*\)","note":\([0-9]*\),.*/\1 \2/' "$tmp/out" | tr '\n' ',')
  expect_eq "event order" "$order" "on 69,off 69,on 71,off 71,on 64,off 64,"
  # Time in seconds beside the sample index, in the shortest form that reads back exactly.
  expect_eq "last event" "$(tail -n 1 "$tmp/out")" \
    '{"type":"off","note":64,"sampleIndex":87039,"seconds":1.9736734693877551}'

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
  echo "not a sound" >"$tmp/notes.wav"
  mkdir "$tmp/folder.wav"
  run 1 "$tmp/missing.wav" "$tmp/melody.wav" "$tmp/notes.wav" "$tmp/folder.wav"
  expect_eq "stderr" "$(cat "$tmp/err")" "mivo-convert: $tmp/missing.wav: no such file
mivo-convert: $tmp/notes.wav: not an audio file we can read
mivo-convert: $tmp/folder.wav: is a directory"
  expect_eq "stdout" "$(cat "$tmp/out")" \
    "$tmp/melody.wav: 3 notes detected over 2.0s. Wrote $tmp/melody.mid"
  [[ -f "$tmp/melody.mid" ]] || fail "the readable file was not converted"
  for name in missing notes folder; do
    [[ ! -e "$tmp/$name.mid" ]] || fail "$name.mid was written for an unreadable file"
  done
  ;;

bad_options)
  make_fixture melody "$tmp/melody.wav"
  for args in "--gate -5" "--sensitivity 2" "--channel 17" "--threads 0" "--transpose 1.5" "--frobnicate" \
    "--hops --events" "--lowest 19" "--lowest 2001" "--lowest=A4"; do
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

clean_notes)
  make_fixture melody "$tmp/melody.wav"
  # Each note-on at its tone's start, within 15 ms (662 samples); the tracker's own come about a
  # window (46 ms) later. Each note-off at its tone's end, within a window.
  run 0 --clean --events "$tmp/melody.wav"
  notes=$(sed -n 's/^{"type":"\(on\|off\)","note":\([0-9]*\),.*"sampleIndex":\([0-9]*\),.*/\1 \2 \3/p' "$tmp/out")
  expect_eq "the notes" "$(cut -d' ' -f1,2 <<<"$notes" | tr '\n' ' ')" "on 69 off 69 on 71 off 71 on 64 off 64 "
  i=0
  while read -r kind _ at; do
    read -r start end <<<"${melody_tones[i / 2]}"
    if [[ $kind == on ]]; then
      ((at >= start - 662 && at <= start + 662)) || fail "note-on $((i / 2 + 1)) at $at, the tone starts at $start"
    else
      ((at >= end - 2048 && at <= end + 2048)) || fail "note-off $((i / 2 + 1)) at $at, the tone ends at $end"
    fi
    i=$((i + 1))
  done <<<"$notes"
  # The same notes as a MIDI file, on any number of threads.
  run 0 -q --stdout --clean --threads 1 "$tmp/melody.wav"
  cp "$tmp/out" "$tmp/one.mid"
  run 0 -q --stdout --clean --threads 3 "$tmp/melody.wav"
  cmp -s "$tmp/one.mid" "$tmp/out" || fail "--clean differs between 1 and 3 threads"
  ;;

live_clean_notes)
  make_fixture melody "$tmp/melody.wav"
  # What the port gets with Clean Up Notes on: each tone's note once, named within 30 ms (1323
  # samples) of its start and sooner than the tracker names it, which is a window or more later.
  run 0 --events "$tmp/melody.wav"
  today_ons=$(sed -n 's/^{"type":"on","note":\([0-9]*\),.*"sampleIndex":\([0-9]*\),.*/\2/p' "$tmp/out")
  run 0 --live-clean --events "$tmp/melody.wav"
  notes=$(sed -n 's/^{"type":"\(on\|off\)","note":\([0-9]*\),.*"sampleIndex":\([0-9]*\),.*/\1 \2 \3/p' "$tmp/out")
  expect_eq "the notes" "$(cut -d' ' -f1,2 <<<"$notes" | tr '\n' ' ')" "on 69 off 69 on 71 off 71 on 64 off 64 "
  i=0
  while read -r at; do
    read -r start _ <<<"${melody_tones[i]}"
    today_at=$(sed -n "$((i + 1))p" <<<"$today_ons")
    ((at > start && at <= start + 1323 && at < today_at)) ||
      fail "note-on $((i + 1)) at $at: the tone starts at $start, the tracker names it at $today_at"
    i=$((i + 1))
  done < <(grep '^on' <<<"$notes" | cut -d' ' -f3)
  # The MIDI file holds the same notes, on any number of threads (the live rules read in order).
  run 0 -q --stdout --live-clean --threads 1 "$tmp/melody.wav"
  cp "$tmp/out" "$tmp/one.mid"
  run 0 -q --stdout --live-clean --threads 3 --pitch-bend 0 "$tmp/melody.wav"
  cmp -s "$tmp/one.mid" "$tmp/out" || fail "--live-clean differs between 1 and 3 threads"
  run 0 -q --stdout "$tmp/melody.wav"
  cmp -s "$tmp/one.mid" "$tmp/out" && fail "--live-clean wrote the bytes of the tracker's notes"
  # One clean-up at a time: the offline one places notes where they sound, the live one as sent.
  run 2 --clean --live-clean "$tmp/melody.wav"
  expect_contains "stderr for both clean-ups" "$(cat "$tmp/err")" "choose one of --clean and --live-clean"
  [[ ! -e "$tmp/melody.mid" ]] || fail "a MIDI file was written despite the bad options"
  ;;

musical_output)
  make_fixture melody "$tmp/melody.wav"
  # Off by default: the very bytes written before the key, scale and pitch bend existed, and the
  # same with those options at their defaults.
  for args in "" "--scale chromatic --pitch-bend 0" "--key C --scale CHROMATIC"; do
    # shellcheck disable=SC2086  # each entry is several words on purpose
    run 0 -q --stdout $args "$tmp/melody.wav"
    expect_eq "bytes with \"$args\"" "$(sha256sum <"$tmp/out" | cut -d' ' -f1)" "$melody_default_sha"
  done
  # A, B and E held to C minor pentatonic (C Eb F G Bb): the scale's nearest notes.
  run 0 --key c --scale pentatonic-minor --events "$tmp/melody.wav"
  on_notes=$(sed -n 's/^{"type":"on","note":\([0-9]*\),.*/\1/p' "$tmp/out" | tr '\n' ' ')
  expect_eq "notes held to the scale" "$on_notes" "70 72 65 "
  # The bend range of two semitones right after the tempo event, then a centred bend before the
  # first note-on.
  run 0 -q --stdout --pitch-bend 2 "$tmp/melody.wav"
  expect_eq "the file's start" "$(od -An -tx1 -j22 -N39 "$tmp/out" | tr -s ' \n' ' ')" \
    " 00 ff 51 03 07 a1 20 00 b0 65 00 00 b0 64 00 00 b0 06 02 00 b0 26 00 00 b0 65 7f 00 b0 64 7f 81 11 e0 00 40 00 90 45 "
  for args in "--key H" "--key C##" "--scale dorian" "--scale" "--pitch-bend 25" "--pitch-bend -1" "--pitch-bend 1.5"; do
    # shellcheck disable=SC2086
    run 2 $args "$tmp/melody.wav"
    expect_contains "stderr for $args" "$(cat "$tmp/err")" "${args%% *}"
    expect_eq "stdout for $args" "$(cat "$tmp/out")" ""
  done
  expect_no_mid_files "$tmp"
  ;;

tempo_and_grid)
  make_fixture melody "$tmp/melody.wav"
  # At 120 bpm and without a grid, a tempo or time signature changes no byte.
  for args in "--tempo 120" "--meter 3/4" "--tempo=120 --meter 6/8"; do
    # shellcheck disable=SC2086  # each entry is several words on purpose
    run 0 -q --stdout $args "$tmp/melody.wav"
    expect_eq "bytes with \"$args\"" "$(sha256sum <"$tmp/out" | cut -d' ' -f1)" "$melody_default_sha"
  done
  run 0 -q -o "$tmp" "$tmp/melody.wav"
  at120=$("$fixtures" midi-notes "$tmp/melody.mid")
  # At 90 bpm: its tempo and the time signature, and each note at the same time in seconds (three
  # quarters of the ticks, give or take the rounding).
  run 0 -q --stdout --tempo 90 --meter 3/4 "$tmp/melody.wav"
  expect_eq "the file's start at 90 bpm" "$(od -An -tx1 -j22 -N15 "$tmp/out" | tr -s ' \n' ' ')" \
    " 00 ff 51 03 0a 2c 2b 00 ff 58 04 03 02 18 08 "
  cp "$tmp/out" "$tmp/at90.mid"
  read -r -a slow <<<"$("$fixtures" midi-notes "$tmp/at90.mid")"
  read -r -a fast <<<"$at120"
  ((${#slow[@]} == 3)) || fail "three notes expected at 90 bpm: ${slow[*]}"
  for i in 0 1 2; do
    [[ ${slow[i]%@*} == "${fast[i]%@*}" ]] || fail "note $i differs: ${slow[*]} against ${fast[*]}"
    ((${slow[i]#*@} * 4 - ${fast[i]#*@} * 3 <= 4 && ${fast[i]#*@} * 3 - ${slow[i]#*@} * 4 <= 4)) ||
      fail "note $i moved: ${slow[*]} at 90 bpm, ${fast[*]} at 120"
  done
  # On a grid of sixteenths (120 ticks) every note starts on a line; at no strength none moves.
  run 0 -q --stdout --quantize 1/16 --tempo 100 "$tmp/melody.wav"
  cp "$tmp/out" "$tmp/grid.mid"
  for on in $("$fixtures" midi-notes "$tmp/grid.mid"); do
    ((${on#*@} % 120 == 0)) || fail "a note off the grid: $on"
  done
  run 0 -q -o "$tmp" --tempo 100 "$tmp/melody.wav"
  expected=$("$fixtures" midi-notes "$tmp/melody.mid")
  run 0 -q --stdout --quantize 1/16 --strength 0 --tempo 100 "$tmp/melody.wav"
  cp "$tmp/out" "$tmp/still.mid"
  expect_eq "notes at strength 0" "$("$fixtures" midi-notes "$tmp/still.mid")" "$expected"
  # Three notes make no steady beat: it is said, and the file is written at 120 as without it.
  run 0 --tempo auto -o "$tmp" "$tmp/melody.wav"
  expect_eq "stdout with --tempo auto" "$(cat "$tmp/out")" \
    "$tmp/melody.wav: 3 notes detected over 2.0s. No steady beat found: written at 120 bpm. Wrote $tmp/melody.mid"
  expect_eq "bytes with --tempo auto" "$(sha256sum <"$tmp/melody.mid" | cut -d' ' -f1)" "$melody_default_sha"
  rm "$tmp"/*.mid
  for args in "--tempo 19" "--tempo 300.5" "--tempo fast" "--meter 5/4" "--quantize 1/12" "--quantize off" \
    "--quantize 1/16 --strength 101" "--strength=50"; do
    # shellcheck disable=SC2086
    run 2 $args "$tmp/melody.wav"
    named=$(grep -o -- '--[a-z]*' <<<"$args" | tail -n 1)
    expect_contains "stderr for $args" "$(cat "$tmp/err")" "$named"
    expect_eq "stdout for $args" "$(cat "$tmp/out")" ""
  done
  expect_no_mid_files "$tmp"
  ;;

scale_names)
  # The scale names are written in the engine, mivo-convert's options, its bash completion and the
  # page's list: the three lists name the same scales in the same order, and the engine takes each.
  source_dir=$(cd "$(dirname "$0")/../.." && pwd)
  run 2 --scale none "$tmp/none.wav"
  offered=$(sed -n 's/.*--scale takes one of \(.*\), not .*/\1/p' "$tmp/err" | sed 's/ and /, /' | tr -d ',')
  completed=$(sed -n "/--scale)/,/;;/s/.*-W '\([^']*\)'.*/\1/p" "$source_dir/packaging/linux/mivo-convert.bash")
  listed=$(sed -n '/<select id="scaleType">/,/<\/select>/s/.*<option value="\([^"]*\)".*/\1/p' "$source_dir/dist/index.html" |
    tr '\n' ' ')
  expect_eq "the completion's scales" "$completed" "$offered"
  expect_eq "the page's scales" "${listed% }" "$offered"
  make_fixture melody "$tmp/melody.wav"
  for scale in $offered; do
    run 0 --key C --scale "$scale" --events "$tmp/melody.wav"
  done
  ;;

lowest_note)
  # The window is sized for the lowest note: at 44.1 kHz and 200 Hz it is 512 samples, so the
  # first hop comes with sample 511 and one follows every 128; at 60 Hz (the default) 2048.
  make_fixture melody "$tmp/melody.wav"
  run 0 --hops --lowest 200 "$tmp/melody.wav"
  expect_eq "first hops at 200 Hz" "$(head -n 2 "$tmp/out" | sed 's/,.*//' | tr '\n' ' ')" '{"pos":511 {"pos":639 '
  run 0 --hops --lowest=60 "$tmp/melody.wav"
  expect_eq "first hop at 60 Hz" "$(head -n 1 "$tmp/out" | sed 's/,.*//')" '{"pos":2047'
  # The melody's notes lie above 200 Hz: the same three, found with either window.
  run 0 --events --lowest 200 "$tmp/melody.wav"
  order=$(sed 's/^{"type":"\([a-z]*\)","note":\([0-9]*\),.*/\1 \2/' "$tmp/out" | tr '\n' ',')
  expect_eq "event order at 200 Hz" "$order" "on 69,off 69,on 71,off 71,on 64,off 64,"
  for threads in 1 3; do
    mkdir "$tmp/t$threads"
    run 0 -o "$tmp/t$threads" --threads "$threads" --lowest 200 "$tmp/melody.wav"
  done
  cmp -s "$tmp/t1/melody.mid" "$tmp/t3/melody.mid" || fail "--lowest 200 differs between 1 and 3 threads"
  # At its default the option changes no byte.
  mkdir "$tmp/default" "$tmp/sixty"
  run 0 -o "$tmp/default" "$tmp/melody.wav"
  run 0 -o "$tmp/sixty" --lowest 60 "$tmp/melody.wav"
  cmp -s "$tmp/default/melody.mid" "$tmp/sixty/melody.mid" || fail "--lowest 60 changed the file"
  ;;

help)
  for flag in --help -h; do
    run 0 "$flag"
    help=$(cat "$tmp/out")
    for option in --sensitivity --gate --transpose --channel --fixed-velocity --key --scale --pitch-bend "-o DIR" \
      --hops --events --threads "-h, --help"; do
      expect_contains "$flag output" "$help" "$option"
    done
  done
  ;;

unknown_or_huge_lengths)
  # A FLAC whose length is unknown converts; one whose header states 2^36 - 1 samples is
  # truncated, and an Ogg cut short converts as far as it goes. None stops the batch.
  "$fixtures" flac-total 0 "$tmp/unknown.flac" || fail "cannot make the FLAC"
  "$fixtures" flac-total 68719476735 "$tmp/huge.flac" || fail "cannot make the FLAC"
  make_fixture long "$tmp/whole.ogg"
  head -c "$(($(stat -c %s "$tmp/whole.ogg") / 3))" "$tmp/whole.ogg" >"$tmp/cut.ogg"
  make_fixture melody "$tmp/after.wav"
  run 1 "$tmp/unknown.flac" "$tmp/huge.flac" "$tmp/cut.ogg" "$tmp/after.wav"
  expect_eq "stderr" "$(cat "$tmp/err")" "mivo-convert: $tmp/huge.flac: truncated at 88200 of 68719476735 frames"
  out=$(cat "$tmp/out")
  [[ "$out" =~ ^"$tmp/unknown.flac: 3 notes detected over 2.0s. Wrote $tmp/unknown.mid
$tmp/cut.ogg: "[0-9]+" notes detected over "[0-9.]+"s. Wrote $tmp/cut.mid
$tmp/after.wav: 3 notes detected over 2.0s. Wrote $tmp/after.mid"$ ]] || fail "stdout: $out"
  [[ ! -e "$tmp/huge.mid" ]] || fail "huge.mid was written for a truncated file"
  ;;

compressed_formats)
  # MP3's frame count is an estimate: a complete MP3 must not be called truncated. Every format
  # libsndfile writes converts the melody to its three notes.
  for ext in flac ogg mp3 au w64 aiff; do
    make_fixture melody "$tmp/melody.$ext"
    run 0 --events "$tmp/melody.$ext"
    on_notes=$(sed -n 's/^{"type":"on","note":\([0-9]*\),.*/\1/p' "$tmp/out" | tr '\n' ' ')
    expect_eq "notes of melody.$ext" "$on_notes" "69 71 64 "
  done
  ;;

cut_containers)
  # A WAV file cut short (RIFF, RF64 or Wave64) is converted as far as it goes, from the hops of the
  # frames it holds, and named as cut, as the page names it; it still makes the exit status 1.
  for ext in wav rf64 w64; do
    make_fixture melody "$tmp/whole.$ext"
    head -c "$(($(stat -c %s "$tmp/whole.$ext") / 2))" "$tmp/whole.$ext" >"$tmp/cut.$ext"
    run 1 "$tmp/cut.$ext" "$tmp/whole.$ext"
    [[ "$(cat "$tmp/err")" =~ ^"mivo-convert: $tmp/cut.$ext: the file is cut short: it holds 4"[0-9],[0-9]{3}" of the 88,200 frames its header announces"$ ]] ||
      fail "cut.$ext: $(cat "$tmp/err")"
    [[ "$(cat "$tmp/out")" =~ ^"$tmp/cut.$ext: 2 notes detected over "[0-9.]+"s. Wrote $tmp/cut.mid
$tmp/whole.$ext: 3 notes detected over 2.0s. Wrote $tmp/whole.mid"$ ]] || fail "cut.$ext: $(cat "$tmp/out")"
    run 1 --hops "$tmp/cut.$ext"
    cut_hops=$(cat "$tmp/out")
    run 0 --hops "$tmp/whole.$ext"
    expect_eq "the hops of cut.$ext" "$cut_hops" "$(head -n "$(wc -l <<<"$cut_hops")" "$tmp/out")"
    rm "$tmp"/*.mid
  done
  # Other containers that state their length refuse a file cut short, naming the frames.
  for ext in au aiff flac; do
    make_fixture melody "$tmp/whole.$ext"
    head -c "$(($(stat -c %s "$tmp/whole.$ext") / 2))" "$tmp/whole.$ext" >"$tmp/cut.$ext"
    run 1 "$tmp/cut.$ext"
    [[ "$(cat "$tmp/err")" =~ ^"mivo-convert: $tmp/cut.$ext: truncated at "[0-9]+" of 88200 frames"$ ]] ||
      fail "cut.$ext: $(cat "$tmp/err")"
    expect_no_mid_files "$tmp"
  done
  ;;

never_overwrite_inputs)
  # An input named take.mid keeps its audio.
  make_fixture melody "$tmp/take.mid"
  cp "$tmp/take.mid" "$tmp/audio.copy"
  run 1 "$tmp/take.mid"
  expect_eq "stderr" "$(cat "$tmp/err")" \
    "mivo-convert: $tmp/take.mid: not converted: its MIDI file $tmp/take.mid would replace the file itself"
  cmp -s "$tmp/take.mid" "$tmp/audio.copy" || fail "take.mid was overwritten"
  # Another input of the batch is never the output either, whatever the order.
  make_fixture melody "$tmp/song.wav"
  cp "$tmp/take.mid" "$tmp/song.mid"
  run 1 "$tmp/song.mid" "$tmp/song.wav"
  cmp -s "$tmp/song.mid" "$tmp/audio.copy" || fail "song.mid, an input, was overwritten"
  expect_contains "stderr" "$(cat "$tmp/err")" \
    "mivo-convert: $tmp/song.wav: not converted: its MIDI file $tmp/song.mid would replace the input file $tmp/song.mid"
  ;;

same_output_twice)
  # Two inputs that share a MIDI name: the first is written, the second refused with both names.
  make_fixture melody "$tmp/a.wav"
  make_fixture sweep "$tmp/a.wave"
  echo "left by an earlier run" >"$tmp/a.mid"
  run 1 "$tmp/a.wav" "$tmp/a.wave"
  expect_eq "stdout" "$(cat "$tmp/out")" "$tmp/a.wav: 3 notes detected over 2.0s. Wrote $tmp/a.mid"
  expect_eq "stderr" "$(cat "$tmp/err")" \
    "mivo-convert: $tmp/a.wave: not converted: $tmp/a.mid was already written for $tmp/a.wav in this run"
  [[ "$("$fixtures" midi-notes "$tmp/a.mid")" == 69@* ]] || fail "a.mid does not hold a.wav's notes"
  # From two folders into one -o folder.
  mkdir "$tmp/d1" "$tmp/d2" "$tmp/out dir"
  make_fixture melody "$tmp/d1/x.wav"
  make_fixture melody "$tmp/d2/x.wav"
  run 1 -o "$tmp/out dir" "$tmp/d1/x.wav" "$tmp/d2/x.wav"
  expect_eq "stderr" "$(cat "$tmp/err")" \
    "mivo-convert: $tmp/d2/x.wav: not converted: $tmp/out dir/x.mid was already written for $tmp/d1/x.wav in this run"
  (($(wc -l <"$tmp/out") == 1)) || fail "expected one Wrote line: $(cat "$tmp/out")"
  # A later run replaces what an earlier one wrote.
  run 0 -o "$tmp/out dir" "$tmp/d2/x.wav"
  ;;

failed_write_keeps_old_file)
  # Writing beyond a file size limit fails like a full disk. The previous MIDI file stays, no
  # temporary file is left, and no "notes detected" line reads like success.
  make_fixture melody "$tmp/melody.wav"
  mkdir "$tmp/out dir"
  echo "previous" >"$tmp/out dir/melody.mid"
  # The limit would also fail the writes to the captured stdout and stderr, so they go through
  # pipes to processes without it; a pipeline is waited for whole, unlike a process substitution.
  {
    {
      status=0
      (
        trap '' XFSZ
        ulimit -f 0
        exec "$convert" -o "$tmp/out dir" "$tmp/melody.wav"
      ) 2>&1 1>&3 3>&- || status=$?
      echo "$status" >"$tmp/status"
    } | cat >"$tmp/err"
  } 3>&1 | cat >"$tmp/out"
  status=$(cat "$tmp/status")
  ((status == 1)) || fail "a failed write exited with $status"
  expect_eq "stderr" "$(cat "$tmp/err")" \
    "mivo-convert: $tmp/melody.wav: cannot write $tmp/out dir/melody.mid: File too large"
  expect_eq "stdout" "$(cat "$tmp/out")" ""
  expect_eq "the previous file" "$(cat "$tmp/out dir/melody.mid")" "previous"
  expect_eq "files in the folder" "$(ls -A "$tmp/out dir")" "melody.mid"
  ;;

stdout_failures)
  make_fixture melody "$tmp/melody.wav"
  make_fixture long "$tmp/long.wav"
  for args in "--hops" "--events" "--stdout" ""; do
    status=0
    # shellcheck disable=SC2086  # no argument at all for the last entry
    "$convert" $args "$tmp/melody.wav" >/dev/full 2>"$tmp/err" || status=$?
    ((status == 1)) || fail "'$args' to a full disk exited with $status"
    expect_eq "stderr of '$args' to a full disk" "$(cat "$tmp/err")" \
      "mivo-convert: standard output: No space left on device"
  done
  # More than a pipe holds, so the writes meet the closed end.
  {
    status=0
    "$convert" --hops "$tmp/long.wav" "$tmp/melody.wav" 2>"$tmp/err" || status=$?
    echo "$status" >"$tmp/status"
  } | head -c0
  status=$(cat "$tmp/status")
  ((status == 1)) || fail "--hops into a closed pipe exited with $status"
  expect_eq "stderr into a closed pipe" "$(cat "$tmp/err")" "mivo-convert: standard output: Broken pipe"
  ;;

json_lines)
  # Lines of several files name their file; values that are not finite are null.
  make_fixture not-finite "$tmp/odd.wav"
  make_fixture melody "$tmp/melody.wav"
  run 0 --hops "$tmp/odd.wav" "$tmp/melody.wav"
  bad=$(grep -cv '^{"file":"[^"]*","pos":[0-9]*,"hasPitch":\(true\|false\),"frequencyHz":\([-0-9.e+]*\|null\),"confidence":\([-0-9.e+]*\|null\),"rms":\([-0-9.e+]*\|null\)}$' "$tmp/out" || true)
  ((bad == 0)) || fail "$bad hop lines are not hop objects: $(grep -v '"pos"' "$tmp/out" | head -n 3)"
  grep -q '"rms":null' "$tmp/out" || fail "no null level for windows with NaN"
  grep -q "^{\"file\":\"$tmp/melody.wav\"" "$tmp/out" || fail "no line names melody.wav"
  (($(grep -c "^{\"file\":\"$tmp/odd.wav\"" "$tmp/out") == 169)) || fail "odd.wav should give 169 hops"
  run 0 --events "$tmp/melody.wav" "$tmp/melody.wav"
  (($(grep -c "^{\"file\":\"$tmp/melody.wav\",\"type\"" "$tmp/out") == 12)) || fail "events do not name their file"
  ;;

pipes_and_conventions)
  make_fixture melody "$tmp/melody.wav"
  mkdir "$tmp/here" "$tmp/written"
  # Standard input in, its MIDI file named stdin.mid in the current folder.
  status=0
  (cd "$tmp/here" && "$convert" - <"$tmp/melody.wav" >"$tmp/out" 2>"$tmp/err") || status=$?
  ((status == 0)) || fail "- exited with $status: $(cat "$tmp/err")"
  expect_eq "stdout" "$(cat "$tmp/out")" "stdin: 3 notes detected over 2.0s. Wrote stdin.mid"
  # --stdout gives the bytes the file would hold, and its report goes to stderr.
  run 0 -o "$tmp/written" "$tmp/melody.wav"
  run 0 --stdout "$tmp/melody.wav"
  cmp -s "$tmp/out" "$tmp/written/melody.mid" || fail "--stdout differs from the written file"
  cmp -s "$tmp/here/stdin.mid" "$tmp/written/melody.mid" || fail "stdin.mid differs from the written file"
  expect_eq "stderr of --stdout" "$(cat "$tmp/err")" "$tmp/melody.wav: 3 notes detected over 2.0s."
  # Quiet prints errors only.
  run 1 --quiet -o "$tmp/written" "$tmp/melody.wav" "$tmp/missing.wav"
  expect_eq "stdout of --quiet" "$(cat "$tmp/out")" ""
  expect_eq "stderr of --quiet" "$(cat "$tmp/err")" "mivo-convert: $tmp/missing.wav: no such file"
  for flag in --version -V; do
    run 0 "$flag"
    [[ "$(cat "$tmp/out")" =~ ^"mivo-convert "[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "$flag: $(cat "$tmp/out")"
  done
  run 0 --events --gate=-60 --channel=2 "$tmp/melody.wav"
  ;;

progress_bar)
  # On a terminal of 40 columns (a pseudo-terminal from script): "file N of M", and no line
  # that would wrap. Not on a terminal: nothing.
  make_fixture long "$tmp/a.wav"
  make_fixture melody "$tmp/b.wav"
  command -v script >/dev/null || fail "script (util-linux) is needed for this test"
  for columns in 40 12; do
    script -qec "stty cols $columns; '$convert' --threads 1 -o '$tmp' '$tmp/a.wav' '$tmp/b.wav' >/dev/null" /dev/null >"$tmp/tty"
    draws=$(tr '\r' '\n' <"$tmp/tty" | sed 's/\x1b\[K//g' | grep -v '^$' || true)
    while IFS= read -r line; do
      ((${#line} < columns)) || fail "a ${#line}-character line on a $columns-column terminal: [$line]"
    done <<<"$draws"
    if ((columns == 40)); then
      grep -q 'file 1 of 2' <<<"$draws" || fail "no 'file 1 of 2' in: $draws"
      grep -q 'file 2 of 2' <<<"$draws" || fail "no 'file 2 of 2' in: $draws"
    fi
  done
  run 0 -o "$tmp" "$tmp/a.wav"
  expect_eq "stderr when it is not a terminal" "$(cat "$tmp/err")" ""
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
