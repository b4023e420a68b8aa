#!/usr/bin/python3
"""Converts every WAV of a set made by make_set.py with mivo-convert (by default, with --clean
and with --live-clean) and with aubionotes, and scores the notes with mir_eval's note measure and
as a performer hears them live: per instrument, per rendering and overall.

    run_bench.py SET_DIR [--mivo build/tools/mivo_convert/mivo-convert]
                 [--systems default,clean,live-clean,aubionotes] [--threads N]

F1 counts a note found when its onset is within 50 ms and its pitch within 50 cents ("F1 off"
also wants the offset within 20 % of the note or 50 ms); the lag is the median of found onset
minus true onset over the notes matched within 150 ms; "short" is the share of notes found that
last under 100 ms ("true short" the same share of the notes played, which a faithful
transcription matches; "stray" the share of notes found that last under 100 ms and match no note
played); speed is the audio's length over the conversion's wall time (and CPU time).

The live view scores what a MIDI port gets: "default" is the live port today (the tracker's
notes at the hops that decided them) and "live-clean" the port with Clean Up Notes on. A played
note is heard when a note-on of its pitch comes from 20 ms before its onset to 100 ms after it,
each note-on counting once; "live F1", "P" and "R" count those. "delay" is the median note-on
minus onset of the notes heard. Of the notes sent and not matched, "stray" are those under
100 ms, "octave" those of them an octave or two from a note sounding then, "late" those of a
played note's pitch that sounds then but was not heard in time, and "other" the short ones of
any other pitch; each is a share of the notes sent.
"""
import argparse
import collections
import json
import os
import pathlib
import resource
import subprocess
import time

import mir_eval
import numpy as np


def midi_to_hz(note):
    return 440.0 * 2 ** ((np.asarray(note, dtype=float) - 69) / 12)


def timed(command):
    """Runs command; returns its stdout, wall seconds and CPU seconds (user + system)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    result = subprocess.run(command, check=True, capture_output=True, text=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return result.stdout, wall, cpu


def mivo_notes(mivo, wav, extra):
    out, wall, cpu = timed([mivo, '--events', *extra, str(wav)])
    notes, open_notes = [], {}
    for line in out.splitlines():
        event = json.loads(line)
        if event['type'] == 'on':
            open_notes[event['note']] = event['seconds']
        elif event['type'] == 'off' and event['note'] in open_notes:
            notes.append((event['note'], open_notes.pop(event['note']), event['seconds']))
    return notes, wall, cpu


def aubio_notes(wav):
    out, wall, cpu = timed(['aubionotes', '-i', str(wav)])
    notes = []
    for line in out.splitlines():
        fields = line.split()
        if len(fields) == 3:
            notes.append((round(float(fields[0])), float(fields[1]), float(fields[2])))
    return notes, wall, cpu


class Tally:
    def __init__(self):
        self.ref = self.est = self.hit = self.hit_off = self.short = self.true_short = self.stray = 0
        self.lags = []
        self.audio = self.wall = self.cpu = 0.0

    def add(self, ref, est, duration, wall, cpu):
        ref_iv = np.array([[s, e] for _, s, e in ref])
        ref_hz = midi_to_hz([p for p, _, _ in ref])
        est = [(p, s, max(e, s + 1e-3)) for p, s, e in est]
        est_iv = np.array([[s, e] for _, s, e in est]).reshape(-1, 2)
        est_hz = midi_to_hz([p for p, _, _ in est])
        self.ref += len(ref)
        self.est += len(est)
        self.short += sum(1 for _, s, e in est if e - s < 0.1)
        self.true_short += sum(1 for _, s, e in ref if e - s < 0.1)
        if est:
            match = mir_eval.transcription.match_notes
            found = match(ref_iv, ref_hz, est_iv, est_hz, onset_tolerance=0.05, offset_ratio=None)
            self.hit += len(found)
            matched = {j for _, j in found}
            self.stray += sum(1 for j, (_, s, e) in enumerate(est) if e - s < 0.1 and j not in matched)
            self.hit_off += len(match(ref_iv, ref_hz, est_iv, est_hz, onset_tolerance=0.05))
            for i, j in match(ref_iv, ref_hz, est_iv, est_hz, onset_tolerance=0.15, offset_ratio=None):
                self.lags.append(est_iv[j][0] - ref_iv[i][0])
        self.audio += duration
        self.wall += wall
        self.cpu += cpu

    def f1(self, hits):
        return 2 * hits / (self.ref + self.est) if self.ref + self.est else 0.0

    def row(self):
        lag = np.median(self.lags) * 1000 if self.lags else float('nan')
        short = 100 * self.short / self.est if self.est else 0.0
        true_short = 100 * self.true_short / self.ref if self.ref else 0.0
        stray = 100 * self.stray / self.est if self.est else 0.0
        return (f'{self.f1(self.hit):6.3f} {self.f1(self.hit_off):6.3f} {lag:+6.0f} {short:5.1f}% '
                f'{true_short:9.1f}% {stray:5.1f}% '
                f'{self.audio / self.wall:6.0f}x {self.audio / max(self.cpu, 1e-9):6.0f}x')


LIVE_EARLY = 0.02
LIVE_LATE = 0.1
SHORT = 0.1


def live_match(ref, est):
    """Pairs (i, j) of played note i heard through note-on j: same pitch, from LIVE_EARLY before
    the onset to LIVE_LATE after it; each note-on is used once, the earliest that fits."""
    used, pairs = set(), []
    for i, (pitch, start, _) in sorted(enumerate(ref), key=lambda r: r[1][1]):
        for j, (p, s, _) in enumerate(est):
            if j not in used and p == pitch and start - LIVE_EARLY <= s <= start + LIVE_LATE:
                used.add(j)
                pairs.append((i, j))
                break
    return pairs


class LiveTally:
    def __init__(self):
        self.ref = self.est = self.hit = self.stray = self.octave = self.late = self.other = 0
        self.delays = []

    def add(self, ref, est):
        pairs = live_match(ref, est)
        heard = {i for i, _ in pairs}
        matched = {j for _, j in pairs}
        self.ref += len(ref)
        self.est += len(est)
        self.hit += len(pairs)
        self.delays += [est[j][1] - ref[i][1] for i, j in pairs]
        for j, (p, s, e) in enumerate(est):
            if j in matched:
                continue
            sounding = [(i, r) for i, r in enumerate(ref) if r[1] - LIVE_EARLY <= s <= r[2]]
            short = e - s < SHORT
            self.stray += short
            if any(r[0] == p and i not in heard for i, r in sounding):
                self.late += 1
            elif short and any(r[0] != p and (r[0] - p) % 12 == 0 and abs(r[0] - p) <= 24 for _, r in sounding):
                self.octave += 1
            elif short:
                self.other += 1

    def row(self):
        share = lambda n: 100 * n / self.est if self.est else 0.0
        p = self.hit / self.est if self.est else 0.0
        r = self.hit / self.ref if self.ref else 0.0
        f1 = 2 * self.hit / (self.ref + self.est) if self.ref + self.est else 0.0
        delay = np.median(self.delays) * 1000 if self.delays else float('nan')
        return (f'{f1:7.3f} {p:5.2f} {r:5.2f} {delay:+6.0f} {share(self.stray):5.1f}% '
                f'{share(self.octave):5.1f}% {share(self.late):5.1f}% {share(self.other):5.1f}%')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('set')
    parser.add_argument('--mivo', default='build/tools/mivo_convert/mivo-convert')
    parser.add_argument('--systems', default='default,clean,live-clean,aubionotes')
    parser.add_argument('--threads', type=int, help="mivo-convert's threads (default: all cores)")
    args = parser.parse_args()
    folder = pathlib.Path(args.set)
    threads = [f'--threads={args.threads}'] if args.threads else []
    known = {'default': lambda w: mivo_notes(args.mivo, w, threads),
             'clean': lambda w: mivo_notes(args.mivo, w, ['--clean', *threads]),
             'live-clean': lambda w: mivo_notes(args.mivo, w, ['--live-clean', *threads]),
             'aubionotes': aubio_notes}
    systems = {name: known[name] for name in args.systems.split(',')}
    tallies = collections.defaultdict(Tally)
    live = collections.defaultdict(LiveTally)
    for truth in sorted(folder.glob('*.json')):
        played = json.loads(truth.read_text())
        ref = played['notes']
        for rendering in ('dry', 'reverb', 'noise'):
            wav = folder / f'{truth.stem}_{rendering}.wav'
            duration = os.path.getsize(wav) / 2 / 44100
            for system, run in systems.items():
                est, wall, cpu = run(wav)
                for key in ((system, played['instrument']), (system, rendering), (system, 'ALL')):
                    tallies[key].add(ref, est, duration, wall, cpu)
                    live[key].add(ref, est)
    print(f'{"system":<11} {"group":<13} {"F1":>6} {"F1 off":>6} {"lag ms":>6} {"short":>6} {"true short":>10} {"stray":>6} {"wall":>7} {"cpu":>7}')
    groups = sorted({g for _, g in tallies}, key=lambda g: (g == 'ALL', g in ('dry', 'reverb', 'noise'), g))
    for group in groups:
        for system in systems:
            print(f'{system:<11} {group:<13} {tallies[(system, group)].row()}')
    print()
    print(f'{"system":<11} {"group":<13} {"live F1":>7} {"P":>5} {"R":>5} {"delay":>6} {"stray":>6} '
          f'{"octave":>6} {"late":>6} {"other":>6}')
    for group in groups:
        for system in systems:
            print(f'{system:<11} {group:<13} {live[(system, group)].row()}')


if __name__ == '__main__':
    main()
