#!/usr/bin/python3
"""Finds the tempo of every WAV of a set made by make_set.py with mivo-convert --tempo auto and
a 1/16 grid, and scores it against the tempo each melody was written at, per rendering.

    tempo_bench.py SET_DIR [--mivo build/tools/mivo_convert/mivo-convert] [--clean] [--list]

"tempo" is the share of melodies whose tempo found is within 4 % of the written one, or of its
half or double (how many of each is shown: same, half, double; "none" is no steady beat found);
"on 1/16" is the share of notes found, among those that match a note played (same pitch, start
within a sixteenth of it once the melody's median lag is taken off), whose sixteenth in the file
is its written sixteenth: the same count of sixteenths from the melody's other notes as written
(the file's sixteenths are counted at the written tempo's scale, so at half the tempo a note on
an odd sixteenth cannot be on its own, and a tempo missed puts no note on its own). Melodies with
no steady beat found are left out of it.
"""
import argparse
import collections
import io
import json
import pathlib
import re
import subprocess

import mido

SENTENCE = re.compile(r'Tempo ([\d.]+) bpm, (\d+)% sure; first beat at ([\d.]+)s\.')


def convert(mivo, wav, clean):
    command = [mivo, '--stdout', '--tempo', 'auto', '--quantize', '1/16', *(['--clean'] if clean else []), str(wav)]
    result = subprocess.run(command, check=True, capture_output=True)
    found = SENTENCE.search(result.stderr.decode())
    return result.stdout, found


def onsets_of(midi_bytes):
    """(pitch, seconds in the file) of each note-on, at the file's own tempo."""
    mid = mido.MidiFile(file=io.BytesIO(midi_bytes))
    tempo, seconds, onsets = 500000, 0.0, []
    for message in mid.tracks[0]:
        seconds += mido.tick2second(message.time, mid.ticks_per_beat, tempo)
        if message.type == 'set_tempo':
            tempo = message.tempo
        elif message.type == 'note_on' and message.velocity > 0:
            onsets.append((message.note, seconds))
    return onsets


def median_lag(found_notes, notes, sixteenth):
    """The median of each note's start found minus the nearest start played of its pitch."""
    lags = []
    for pitch, at, _ in found_notes:
        gaps = [at - s for p, s, _ in notes if p == pitch and abs(at - s) < 2 * sixteenth]
        if gaps:
            lags.append(min(gaps, key=abs))
    return sorted(lags)[len(lags) // 2] if lags else 0.0


def verdict(found_bpm, written):
    for name, ratio in (('same', 1), ('half', 0.5), ('double', 2)):
        if abs(found_bpm - written * ratio) <= 0.04 * written * ratio:
            return name
    return 'miss'


class Tally:
    def __init__(self):
        self.kinds = collections.Counter()
        self.melodies = self.matched = self.on_line = 0

    def row(self):
        good = self.kinds['same'] + self.kinds['half'] + self.kinds['double']
        kinds = ' '.join(f'{k} {self.kinds[k]}' for k in ('same', 'half', 'double', 'miss', 'none'))
        share = 100 * self.on_line / self.matched if self.matched else 0
        return f'{100 * good / self.melodies:5.1f}% ({kinds})  on 1/16 {share:5.1f}% of {self.matched}'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('set')
    parser.add_argument('--mivo', default='build/tools/mivo_convert/mivo-convert')
    parser.add_argument('--clean', action='store_true')
    parser.add_argument('--list', action='store_true', help='a line per file')
    args = parser.parse_args()
    tallies = collections.defaultdict(Tally)
    for truth in sorted(pathlib.Path(args.set).glob('*.json')):
        played = json.loads(truth.read_text())
        written, first_beat = played['bpm'], played['first_beat']
        sixteenth = 15 / written
        for rendering in ('dry', 'reverb', 'noise'):
            midi_bytes, found = convert(args.mivo, truth.parent / f'{truth.stem}_{rendering}.wav', args.clean)
            tallies_of = (tallies[rendering], tallies['ALL'])
            for t in tallies_of:
                t.melodies += 1
            if not found:
                for t in tallies_of:
                    t.kinds['none'] += 1
                if args.list:
                    print(f'{truth.stem:<16} {rendering:<7} {written:5.1f}  none')
                continue
            bpm, sure, first = float(found[1]), int(found[2]), float(found[3])
            kind = verdict(bpm, written)
            beat = 60 / bpm
            rest = beat - first if first > 0 else 0
            file_sixteenth = beat / 4
            ratio = {'same': 1, 'half': 0.5, 'double': 2}.get(kind)
            found_notes = [(pitch, seconds - rest, seconds / file_sixteenth) for pitch, seconds in onsets_of(midi_bytes)]
            lag = median_lag(found_notes, played['notes'], sixteenth)
            offsets = []
            for pitch, at, in_file in found_notes:
                near = [s for p, s, _ in played['notes'] if p == pitch and abs(at - lag - s) < sixteenth]
                if near:
                    written_index = (min(near, key=lambda s: abs(at - lag - s)) - first_beat) / sixteenth
                    offsets.append(in_file - written_index * ratio if ratio else None)
            matched = len(offsets)
            usual = collections.Counter(round(o) for o in offsets if o is not None).most_common(1)
            on_line = sum(1 for o in offsets if o is not None and abs(o - usual[0][0]) < 0.25) if usual else 0
            for t in tallies_of:
                t.kinds[kind] += 1
                t.matched += matched
                t.on_line += on_line
            if args.list:
                print(f'{truth.stem:<16} {rendering:<7} {written:5.1f} {bpm:6.1f} {sure:3d}% {kind:<6} '
                      f'on 1/16 {on_line}/{matched}  first beat {first:.3f} (written {first_beat % (60 / written):.3f})')
    for group in ('dry', 'reverb', 'noise', 'ALL'):
        print(f'{group:<7} {tallies[group].row()}')


if __name__ == '__main__':
    main()
