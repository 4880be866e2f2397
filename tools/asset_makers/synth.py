#!/usr/bin/env python3
"""A small synthesiser that makes every sound of the game.

Oscillators, envelopes, a few filters, a reverb and a tiny step sequencer,
all in plain Python. Each sound is a recipe (a function below) that returns
float samples; finish() gives it its loudness, fades its ends and refuses
anything that would clip. Output: 16-bit mono 44100 Hz WAVs in
content/sounds/. The same recipes always give the same bytes: the only
randomness is a seeded xorshift generator.
"""

import argparse
import math
import os
import struct
import sys
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))

SAMPLE_RATE = 44100
TWO_PI = 2.0 * math.pi
# Loud enough, never near clipping: every sound must stay below this.
PEAK_LIMIT_DBFS = -1.0


# ---------------------------------------------------------------- building blocks

class Noise:
    """xorshift32: tiny, seedable and identical on every machine."""

    def __init__(self, seed):
        self.state = (seed * 2654435761) & 0xFFFFFFFF or 1

    def next(self):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        return x / 2147483648.0 - 1.0

    def samples(self, n):
        return [self.next() for _ in range(n)]


def count(seconds):
    return int(round(seconds * SAMPLE_RATE))


def silence(seconds):
    return [0.0] * count(seconds)


def _as_curve(value):
    return value if callable(value) else (lambda t, v=value: v)


def glide(start, end, seconds, shape=1.0):
    """A frequency (or any value) moving from start to end over seconds, then holding."""
    def curve(t):
        u = min(1.0, t / seconds) if seconds > 0 else 1.0
        u = u ** shape
        return start * (end / start) ** u if start > 0 and end > 0 else start + (end - start) * u
    return curve


def oscillator(shape, freq, seconds, phase=0.0):
    """shape: 'sine', 'triangle' or 'soft_square'; freq is Hz or a curve of time."""
    f = _as_curve(freq)
    n = count(seconds)
    out = [0.0] * n
    p = phase
    for i in range(n):
        if shape == "sine":
            out[i] = math.sin(TWO_PI * p)
        elif shape == "triangle":
            u = p - math.floor(p)
            out[i] = 4.0 * u - 1.0 if u < 0.5 else 3.0 - 4.0 * u
        elif shape == "soft_square":
            # A few odd harmonics only: hollow but never buzzy.
            s = TWO_PI * p
            out[i] = math.sin(s) + math.sin(3 * s) / 3.0 * 0.6 + math.sin(5 * s) / 5.0 * 0.3
        else:
            raise ValueError(shape)
        p += f(i / SAMPLE_RATE) / SAMPLE_RATE
    return out


def percussive(n, attack, decay):
    """Linear attack, then exponential decay with time constant decay (seconds)."""
    a = max(1, count(attack))
    out = [0.0] * n
    for i in range(n):
        if i < a:
            out[i] = i / a
        else:
            out[i] = math.exp(-(i - a) / (decay * SAMPLE_RATE))
    return out


def adsr(n, attack, decay, sustain, release, gate):
    """Classic envelope; gate is how long the note is held, in seconds."""
    a, d, g, r = max(1, count(attack)), max(1, count(decay)), count(gate), max(1, count(release))
    out = [0.0] * n
    level = 0.0
    for i in range(n):
        if i < g:
            if i < a:
                level = i / a
            elif i < a + d:
                level = 1.0 - (1.0 - sustain) * (i - a) / d
            else:
                level = sustain
            held = level
        else:
            level = held * max(0.0, 1.0 - (i - g) / r)
        out[i] = level
    return out


def multiply(a, b):
    return [x * y for x, y in zip(a, b)]


def scaled(a, gain):
    return [x * gain for x in a]


def mix_into(dst, src, at_seconds=0.0, gain=1.0, wrap=False):
    """Adds src into dst from at_seconds; with wrap, what runs past the end comes round to the start."""
    start = count(at_seconds)
    n = len(dst)
    for i, x in enumerate(src):
        j = start + i
        if j >= n:
            if not wrap:
                break
            j %= n
        dst[j] += x * gain
    return dst


def lowpass(x, cutoff):
    """One-pole lowpass; cutoff in Hz or a curve of time."""
    c = _as_curve(cutoff)
    out = [0.0] * len(x)
    y = 0.0
    for i, v in enumerate(x):
        k = 1.0 - math.exp(-TWO_PI * min(c(i / SAMPLE_RATE), SAMPLE_RATE * 0.45) / SAMPLE_RATE)
        y += k * (v - y)
        out[i] = y
    return out


def highpass(x, cutoff):
    lp = lowpass(x, cutoff)
    return [a - b for a, b in zip(x, lp)]


def bandpass(x, centre, q):
    """Chamberlin state-variable filter, band output; centre in Hz or a curve."""
    c = _as_curve(centre)
    damp = 1.0 / q
    low = band = 0.0
    out = [0.0] * len(x)
    for i, v in enumerate(x):
        f = 2.0 * math.sin(math.pi * min(c(i / SAMPLE_RATE), SAMPLE_RATE / 6.0) / SAMPLE_RATE)
        low += f * band
        high = v - low - damp * band
        band += f * high
        out[i] = band
    return out


def reverb(x, wet, room=0.78, damping=0.35):
    """A small Schroeder room: four damped combs into two allpasses."""
    n = len(x)
    combs = [0.0297, 0.0371, 0.0411, 0.0437]
    summed = [0.0] * n
    for delay in combs:
        d = count(delay)
        buf = [0.0] * d
        idx = 0
        store = 0.0
        for i in range(n):
            out = buf[idx]
            store = out * (1.0 - damping) + store * damping
            buf[idx] = x[i] + store * room
            idx = (idx + 1) % d
            summed[i] += out
    for delay, g in ((0.005, 0.7), (0.0017, 0.7)):
        d = count(delay)
        buf = [0.0] * d
        idx = 0
        for i in range(n):
            b = buf[idx]
            v = summed[i]
            y = -g * v + b
            buf[idx] = v + g * y
            idx = (idx + 1) % d
            summed[i] = y
    return [dry + w * wet * 0.25 for dry, w in zip(x, summed)]


def midi_hz(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def peak(x):
    return max(abs(v) for v in x) if x else 0.0


def db(value):
    return 20.0 * math.log10(value) if value > 0 else float("-inf")


# ---------------------------------------------------------------- instruments

def bell(freq, seconds, decay=0.5, brightness=1.0, attack=0.003):
    """Music-box tine: a sine with a bright, quickly fading overtone set."""
    n = count(seconds)
    out = [0.0] * n
    partials = ((1.0, 1.0, 1.0), (2.0, 0.28 * brightness, 0.55), (3.0, 0.08 * brightness, 0.35),
                (4.17, 0.06 * brightness, 0.18))
    for ratio, level, life in partials:
        if freq * ratio > SAMPLE_RATE * 0.4 or level <= 0:
            continue
        tone = oscillator("sine", freq * ratio, seconds)
        env = percussive(n, attack, decay * life)
        for i in range(n):
            out[i] += tone[i] * env[i] * level
    return out


def pad(freq, seconds, gate, level=1.0):
    """Soft held chord voice: two slightly detuned triangles, low-passed, slow in and out."""
    n = count(seconds)
    a = oscillator("triangle", freq * 0.998, seconds)
    b = oscillator("triangle", freq * 1.002, seconds, phase=0.25)
    env = adsr(n, 0.35, 0.4, 0.8, 0.6, gate)
    voice = [(x + y) * 0.5 * e * level for x, y, e in zip(a, b, env)]
    return lowpass(voice, 1400.0)


def bass(freq, seconds, gate):
    n = count(seconds)
    tone = oscillator("sine", freq, seconds)
    second = oscillator("sine", freq * 2.0, seconds)
    env = adsr(n, 0.01, 0.25, 0.6, 0.12, gate)
    return [(t + 0.25 * s) * e for t, s, e in zip(tone, second, env)]


def tock(freq_from, freq_to, drop, seconds, decay, seed, noise_level, noise_centre):
    """A soft percussive tap: a falling sine body plus a short breath of filtered noise."""
    n = count(seconds)
    body = multiply(oscillator("sine", glide(freq_from, freq_to, drop), seconds), percussive(n, 0.0015, decay))
    grain = Noise(seed).samples(n)
    grain = bandpass(grain, noise_centre, 1.2)
    grain = multiply(grain, percussive(n, 0.0005, 0.004))
    return [b + noise_level * g for b, g in zip(body, grain)]


# ---------------------------------------------------------------- the sounds

def button_press():
    return tock(1100.0, 520.0, 0.03, 0.14, 0.028, seed=11, noise_level=0.35, noise_centre=2800.0)


def secondary_button_press():
    # Lighter and higher than the main press, for the level select arrows.
    return tock(1700.0, 1050.0, 0.02, 0.10, 0.018, seed=12, noise_level=0.25, noise_centre=4200.0)


def light_on():
    n_total = 0.42
    out = silence(n_total)
    # A quick upward blip into a small bell: something switching on, happily.
    # C and G, so it sits in the key of every other tune in the game.
    blip_n = count(0.05)
    blip = multiply(oscillator("sine", glide(660.0, midi_hz(84), 0.04), 0.05), percussive(blip_n, 0.002, 0.02))
    mix_into(out, blip, 0.0, 0.5)
    mix_into(out, bell(midi_hz(84), n_total - 0.03, decay=0.22, brightness=0.8), 0.03, 0.8)
    mix_into(out, bell(midi_hz(91), n_total - 0.05, decay=0.12, brightness=0.5), 0.05, 0.25)
    return out


def text_type(variant):
    """One key of the typewriter: four close cousins so a line never drones."""
    settings = [
        (240.0, 2300.0, 0.010),
        (210.0, 2600.0, 0.009),
        (265.0, 2000.0, 0.011),
        (225.0, 2900.0, 0.008),
    ][variant]
    body_hz, noise_centre, noise_decay = settings
    seconds = 0.06
    n = count(seconds)
    noise = Noise(100 + variant).samples(n)
    noise = bandpass(noise, noise_centre, 0.9)
    noise = multiply(noise, percussive(n, 0.0008, noise_decay))
    body = multiply(oscillator("sine", glide(body_hz * 1.5, body_hz, 0.01), seconds), percussive(n, 0.001, 0.012))
    return lowpass([0.8 * a + 0.6 * b for a, b in zip(noise, body)], 5000.0)


def level_reset():
    seconds = 0.5
    n = count(seconds)
    env = adsr(n, 0.01, 0.1, 0.7, 0.2, 0.28)
    high = oscillator("triangle", glide(760.0, 240.0, 0.32, shape=0.8), seconds)
    low = oscillator("sine", glide(507.0, 160.0, 0.32, shape=0.8), seconds)
    voice = [(0.6 * h + 0.5 * l) * e for h, l, e in zip(high, low, env)]
    return lowpass(voice, glide(3000.0, 700.0, 0.4))


def wipe_screen():
    seconds = 1.25
    n = count(seconds)
    noise = Noise(7).samples(n)
    # The wipe runs down the screen row by row: a breath of air that sweeps down.
    swept = bandpass(noise, glide(3200.0, 420.0, 1.0, shape=0.7), 3.0)
    env = adsr(n, 0.25, 0.2, 0.8, 0.7, 0.45)
    air = multiply(swept, env)
    tone = multiply(oscillator("sine", glide(880.0, 330.0, 1.1), seconds), adsr(n, 0.2, 0.3, 0.5, 0.6, 0.4))
    return lowpass(reverb([0.9 * a + 0.12 * t for a, t in zip(air, tone)], 0.6), 6000.0)


def intro():
    """The sting under the maker's logo: a warm chord that opens upwards."""
    seconds = 3.2
    out = silence(seconds)
    chord = [48, 55, 60, 64, 67, 72, 74, 79]  # C, G, C, E, G, C, D, G: a bright Cadd9
    for k, note in enumerate(chord):
        at = 0.06 + k * 0.085
        mix_into(out, bell(midi_hz(note), seconds - at, decay=0.9, brightness=0.7), at, 0.32 if note < 60 else 0.26)
    for note in (48, 55, 64):
        mix_into(out, pad(midi_hz(note), seconds, 1.6, 0.5), 0.0, 0.5)
    return reverb(out, 0.9)


def level_complete():
    seconds = 1.4
    out = silence(seconds)
    for k, note in enumerate((72, 76, 79, 84)):  # up the C major chord to the octave
        at = k * 0.075
        length = seconds - at
        mix_into(out, bell(midi_hz(note), length, decay=0.45 if k < 3 else 0.8, brightness=0.9), at, 0.45)
    for note in (60, 64, 67):
        mix_into(out, pad(midi_hz(note), seconds, 0.5, 0.6), 0.0, 0.35)
    return reverb(out, 0.7)


# ---------------------------------------------------------------- the title tune

class Sequencer:
    """Places notes on a beat grid into one loop; notes that ring past the end wrap round."""

    def __init__(self, bpm, beats):
        self.beat_seconds = 60.0 / bpm
        self.seconds = beats * self.beat_seconds
        self.buffer = [0.0] * count(self.seconds)

    def place(self, samples, beat, gain):
        mix_into(self.buffer, samples, beat * self.beat_seconds, gain, wrap=True)


TITLE_BPM = 96
TITLE_BARS = 4
CHORDS = [  # root, chord tones (MIDI): C | Am | F | G
    (48, (60, 64, 67)),
    (45, (57, 60, 64)),
    (41, (57, 60, 65)),
    (43, (55, 59, 62)),
]
# (bar, beat in bar, length in beats, note[, decay in seconds])
MELODY = [
    (0, 0.0, 1.0, 76), (0, 1.0, 1.0, 79), (0, 2.0, 0.5, 81), (0, 2.5, 0.5, 79), (0, 3.0, 1.0, 76),
    (1, 0.0, 1.0, 72), (1, 1.0, 1.0, 76), (1, 2.0, 2.0, 74),
    (2, 0.0, 1.0, 72), (2, 1.0, 1.0, 69), (2, 2.0, 0.5, 72), (2, 2.5, 0.5, 74), (2, 3.0, 1.0, 77),
    (3, 0.0, 1.0, 76), (3, 1.0, 1.0, 74), (3, 2.0, 1.0, 71),
    # The pickup back into the first bar dies away quickly so that the loop
    # point itself is nearly silent.
    (3, 3.0, 0.5, 74, 0.14),
]
# Chord-tone steps for the music-box arpeggio, one per eighth note.
ARPEGGIO = [0, 1, 2, 1, 3, 1, 2, 1]


def title_music():
    beats = TITLE_BARS * 4
    seq = Sequencer(TITLE_BPM, beats)
    b = seq.beat_seconds
    for bar, (root, tones) in enumerate(CHORDS):
        start = bar * 4
        last_bar = bar == TITLE_BARS - 1
        # The last bar breathes out (pad and bass let go early, the arpeggio
        # thins) so the loop point falls in a quiet moment, with one soft
        # pickup note of the tune leading back into the first bar.
        hold = 2.6 if last_bar else 3.8
        for t in tones:
            seq.place(pad(midi_hz(t), 4.4 * b, hold * b, 0.55), start, 0.22)
        seq.place(bass(midi_hz(root), 2.2 * b, 1.7 * b), start, 0.34)
        if not last_bar:
            seq.place(bass(midi_hz(root + 7), 2.2 * b, 1.6 * b), start + 2, 0.26)
        steps = ARPEGGIO[:6] if last_bar else ARPEGGIO
        arp_notes = list(tones) + [tones[0] + 12]
        for k, step in enumerate(steps):
            note = arp_notes[step] + 12
            gain = 0.11 if k % 2 else 0.14
            if last_bar:
                gain *= 1.0 - k / 8.0
            seq.place(bell(midi_hz(note), 1.2, decay=0.32, brightness=0.6), start + k * 0.5, gain)
    for bar, beat, length, note, *decay in MELODY:
        life = decay[0] if decay else 0.28 + 0.18 * length
        seq.place(bell(midi_hz(note), length * b + 0.9, decay=life, brightness=0.9), bar * 4 + beat, 0.30)
    # Run the room over two laps and keep the second, so the reverb tail at the
    # end of the loop is already present at its start: the loop is seamless.
    twice = seq.buffer + seq.buffer
    wet = reverb(twice, 0.8)
    return wet[len(seq.buffer):]


# ---------------------------------------------------------------- finishing and writing

def finish(samples, peak_dbfs, fade_in=0.002, fade_out=0.02, remove_dc=True):
    """Sets the loudness by peak, fades both ends to exact silence, checks the headroom."""
    x = highpass(samples, 25.0) if remove_dc else list(samples)
    n = len(x)
    fi, fo = count(fade_in), count(fade_out)
    for i in range(min(fi, n)):
        x[i] *= 0.5 - 0.5 * math.cos(math.pi * i / fi)
    for i in range(min(fo, n)):
        x[n - 1 - i] *= 0.5 - 0.5 * math.cos(math.pi * i / fo)
    top = peak(x)
    if top == 0:
        raise ValueError("silent sound")
    gain = 10.0 ** (peak_dbfs / 20.0) / top
    return [v * gain for v in x]


def to_pcm(x):
    ints = [max(-32767, min(32767, int(round(v * 32767.0)))) for v in x]
    top = max(abs(v) for v in ints)
    if db(top / 32768.0) >= PEAK_LIMIT_DBFS:
        raise ValueError("peak %.2f dBFS is not below %.1f dBFS" % (db(top / 32768.0), PEAK_LIMIT_DBFS))
    return ints


def write_wav(path, ints):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(SAMPLE_RATE)
        w.writeframes(struct.pack("<%dh" % len(ints), *ints))


# name: (recipe, peak dBFS). Peaks are set by ear against each other: the
# typing plays many times a second under the text, so it sits far below the
# buttons; the music sits under the effects that play over it.
SOUNDS = {
    "button_press": (button_press, -6.0, {}),
    "secondary_button_press": (secondary_button_press, -9.0, {}),
    "light_on": (light_on, -7.0, {}),
    "text_type_1": (lambda: text_type(0), -14.0, {}),
    "text_type_2": (lambda: text_type(1), -14.0, {}),
    "text_type_3": (lambda: text_type(2), -14.0, {}),
    "text_type_4": (lambda: text_type(3), -14.0, {}),
    "level_reset": (level_reset, -7.0, {}),
    "wipe_screen": (wipe_screen, -9.0, {"fade_out": 0.15}),
    "intro": (intro, -3.0, {"fade_out": 0.4}),
    "level_complete": (level_complete, -4.0, {"fade_out": 0.25}),
    # The loop's ends already meet; only a few milliseconds are faded so the
    # first start is silent without denting the loop.
    "title_music": (title_music, -5.0, {"fade_in": 0.004, "fade_out": 0.004, "remove_dc": False}),
}


def rms(ints):
    return math.sqrt(sum(v * v for v in ints) / len(ints)) / 32768.0


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--content", default=os.path.join(REPO, "content"), help="content folder to write into")
    parser.add_argument("--preview", default=os.path.join(HERE, "out"), help="unused; accepted like the other makers")
    parser.add_argument("names", nargs="*", help="only these sounds (default: all)")
    args = parser.parse_args(argv)

    out_dir = os.path.join(args.content, "sounds")
    os.makedirs(out_dir, exist_ok=True)
    names = args.names or list(SOUNDS)
    total = 0
    for name in names:
        recipe, peak_dbfs, options = SOUNDS[name]
        ints = to_pcm(finish(recipe(), peak_dbfs, **options))
        path = os.path.join(out_dir, name + ".wav")
        write_wav(path, ints)
        size = os.path.getsize(path)
        total += size
        print("%-24s %6.3f s  peak %6.2f dBFS  rms %6.2f dBFS  %7d bytes" % (
            name, len(ints) / SAMPLE_RATE, db(max(abs(v) for v in ints) / 32768.0), db(rms(ints)), size))
    print("sounds: %d files, %d bytes -> %s" % (len(names), total, out_dir))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
