#!/usr/bin/python3
"""Composes monophonic melodies and renders each with a General MIDI sound font in several
instruments, dry, with reverb and with pink noise, beside a JSON file of the notes played and the
tempo they were written at (its bpm, and the time of its first beat in seconds). Every note starts
on a sixteenth of that tempo; a detached note is one cut short, not one started late.

    make_set.py OUT_DIR [--seed N] [--melodies-per-instrument N] [--font SF2]

A set made with another seed has other melodies: tune on one set, report the other too. A set
made with another font (TimGM6mb.sf2, from timgm6mb-soundfont) has other recorded instruments.
"""
import argparse
import json
import pathlib
import random
import subprocess
import tempfile
import wave

import mido
import numpy as np

SOUND_FONT = '/usr/share/sounds/sf2/FluidR3_GM.sf2'
RATE = 44100
# A room: the synthesizer's reverb, in a room of medium size, at a send above the General MIDI
# default (40) so that each note's tail is heard under the next.
REVERB_ROOM = 0.5
REVERB_SEND = 80

# (name, General MIDI program, lowest note, highest note): ranges the instruments are played in.
INSTRUMENTS = [
    ('choir', 52, 55, 74),
    ('voice', 53, 52, 74),
    ('flute', 73, 62, 91),
    ('violin', 40, 57, 88),
    ('cello', 42, 38, 64),
    ('trumpet', 56, 55, 79),
    ('alto_sax', 65, 50, 74),
    ('clarinet', 71, 52, 79),
    ('clean_guitar', 27, 45, 72),
    ('bass', 33, 28, 50),
    ('whistle', 78, 72, 96),
    ('oboe', 68, 60, 84),
]


FIRST_BEAT = 0.3


def compose(rng, low, high):
    """Notes as (pitch, start seconds, end seconds), and the tempo: steps and leaps, legato and
    detached, runs of sixteenths, repeated notes after a short gap, and rests."""
    bpm = rng.choice([90, 100, 110, 120, 140, 160])
    beat = 60 / bpm
    notes = []
    t = FIRST_BEAT
    pitch = rng.randint(low + 3, high - 3)
    while len(notes) < rng.randint(24, 34):
        kind = rng.random()
        if kind < 0.15:  # a run of sixteenths by step
            direction = rng.choice([-1, 1])
            for _ in range(rng.randint(3, 6)):
                if not low <= pitch + 2 * direction <= high:
                    direction = -direction
                pitch += direction * rng.choice([1, 2])
                notes.append((pitch, t, t + beat / 4))
                t += beat / 4
            continue
        length = beat * rng.choice([0.5, 0.5, 1, 1, 1, 1.5, 2])
        if kind < 0.25 and notes:  # the same note again after a short gap
            gap = rng.uniform(0.04, 0.09)
        else:
            step = rng.choice([-7, -5, -4, -3, -2, -2, -1, -1, 1, 1, 2, 2, 3, 4, 5, 7, 12, -12])
            pitch = pitch + step if low <= pitch + step <= high else pitch - step
            gap = rng.choice([0, 0, 0, 0.03, 0.06, beat * 0.25, beat * 0.5, beat])
        if 0 < gap < 0.1:  # a short gap is taken from the note before, on time
            if notes:
                p, s, e = notes[-1]
                notes[-1] = (p, s, max(s + 0.03, min(e, t - gap)))
            gap = 0
        start = t + gap
        sounding = length * rng.choice([1.0, 0.9, 0.75])
        notes.append((pitch, start, start + sounding))
        t = start + length
    return notes, bpm


def midi_of(notes, program, reverb):
    """A one-track MIDI file at 1 ms per tick (500000 µs per beat, 500 ticks per beat)."""
    mid = mido.MidiFile(ticks_per_beat=500)
    track = mido.MidiTrack()
    mid.tracks.append(track)
    track.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
    track.append(mido.Message('program_change', program=program, time=0))
    track.append(mido.Message('control_change', control=91, value=REVERB_SEND if reverb else 0, time=0))
    track.append(mido.Message('control_change', control=93, value=0, time=0))
    events = []
    for pitch, start, end in notes:
        events.append((round(end * 1000), 0, mido.Message('note_off', note=pitch, velocity=0)))
        events.append((round(start * 1000), 1, mido.Message('note_on', note=pitch, velocity=rng_velocity(pitch, start))))
    now = 0
    for tick, _, message in sorted(events, key=lambda e: (e[0], e[1])):
        track.append(message.copy(time=tick - now))
        now = tick
    return mid


def rng_velocity(pitch, start):
    return 70 + (pitch * 7 + int(start * 1000)) % 40


def render(mid, reverb, font):
    with tempfile.TemporaryDirectory() as folder:
        midi_path = pathlib.Path(folder) / 'm.mid'
        wav_path = pathlib.Path(folder) / 'm.wav'
        mid.save(midi_path)
        subprocess.run(['fluidsynth', '-ni', '-q', '-r', str(RATE), '-g', '0.6',
                        '-o', f'synth.reverb.active={1 if reverb else 0}', '-o', 'synth.chorus.active=0',
                        '-o', f'synth.reverb.room-size={REVERB_ROOM}', '-o', 'synth.reverb.level=0.9',
                        '-F', str(wav_path), font, str(midi_path)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with wave.open(str(wav_path)) as w:
            frames = np.frombuffer(w.readframes(w.getnframes()), dtype='<i2').reshape(-1, w.getnchannels())
        return frames.astype(np.float64).mean(axis=1) / 32768


def pink_noise(rng, n):
    white = rng.standard_normal(n)
    spectrum = np.fft.rfft(white)
    f = np.arange(len(spectrum))
    f[0] = 1
    return np.fft.irfft(spectrum / np.sqrt(f), n)


def write_wav(path, samples):
    peak = np.max(np.abs(samples))
    if peak > 0.99:
        samples = samples * (0.99 / peak)
    with wave.open(str(path), 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes((samples * 32767).round().astype('<i2').tobytes())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('out')
    parser.add_argument('--seed', type=int, default=1)
    parser.add_argument('--melodies-per-instrument', type=int, default=1)
    parser.add_argument('--font', default=SOUND_FONT)
    args = parser.parse_args()
    out = pathlib.Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    rng = random.Random(args.seed)
    noise_rng = np.random.default_rng(args.seed)
    for name, program, low, high in INSTRUMENTS:
        for m in range(args.melodies_per_instrument):
            notes, bpm = compose(rng, low, high)
            stem = f'{name}_{m}'
            (out / f'{stem}.json').write_text(json.dumps({'instrument': name, 'notes': notes, 'bpm': bpm,
                                                          'first_beat': FIRST_BEAT}))
            dry = render(midi_of(notes, program, False), False, args.font)
            write_wav(out / f'{stem}_dry.wav', dry)
            write_wav(out / f'{stem}_reverb.wav', render(midi_of(notes, program, True), True, args.font))
            noise = pink_noise(noise_rng, len(dry))
            level = np.sqrt(np.mean(dry ** 2) / np.mean(noise ** 2)) / 10  # 20 dB below the melody
            write_wav(out / f'{stem}_noise.wav', dry + noise * level)


if __name__ == '__main__':
    main()
