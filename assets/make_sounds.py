#!/usr/bin/env python3
"""Synthesize Tamayura's keystroke sounds from scratch.

    baang.wav  "baang": a toy gunshot for Guilty mode -- a short bright noise
               crack on top of a low pitch-dropping thump, decaying fast into
               a soft low rumble.
    kasha.wav  "kasha": a camera shutter -- two quick clicks of band-passed
               noise with a small metallic ring (shutter open, then close).
    chara.wav  "chara-n": a gentle rising chime -- three quick bell-like
               notes (E6, G#6, B6), the last one left to ring out.

All three are 16-bit signed PCM, mono, 44100 Hz, start sounding at the very
first sample, end with a short fade to silence and peak near -4.5 dBFS.
The noise comes from a fixed seed, so the files are reproducible byte for byte.

Remake them from the repository root with

    python3 assets/make_sounds.py            # writes assets/sounds/*.wav
    python3 assets/make_sounds.py OUT_DIR    # writes OUT_DIR/*.wav

Only the Python 3 standard library is used.
"""

import math
import os
import random
import struct
import sys
import wave

RATE = 44100
SEED = 20240611
PEAK = 0.6  # target peak, a fraction of full scale (about -4.4 dBFS)


# ----------------------------------------------------------------- helpers

def n_samples(seconds):
    return int(round(seconds * RATE))


def noise(rng, n):
    """White noise in [-1, 1)."""
    return [rng.random() * 2.0 - 1.0 for _ in range(n)]


def lowpass(x, cutoff):
    """One-pole low-pass filter."""
    a = 1.0 - math.exp(-2.0 * math.pi * cutoff / RATE)
    y, out = 0.0, []
    for v in x:
        y += a * (v - y)
        out.append(y)
    return out


def highpass(x, cutoff):
    """One-pole high-pass filter (input minus its low-passed self)."""
    return [v - l for v, l in zip(x, lowpass(x, cutoff))]


def bandpass(x, centre, q):
    """Biquad band-pass filter (constant 0 dB peak gain)."""
    w = 2.0 * math.pi * centre / RATE
    alpha = math.sin(w) / (2.0 * q)
    a0 = 1.0 + alpha
    b0, b2 = alpha / a0, -alpha / a0
    a1, a2 = -2.0 * math.cos(w) / a0, (1.0 - alpha) / a0
    x1 = x2 = y1 = y2 = 0.0
    out = []
    for v in x:
        y = b0 * v + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1 = x1, v
        y2, y1 = y1, y
        out.append(y)
    return out


def decay(n, tau, attack=0.0005):
    """Envelope: a very short linear rise, then exponential decay (tau in s).

    The rise starts above zero so there is sound from the first sample."""
    na = max(1, n_samples(attack))
    env = []
    for i in range(n):
        t = i / RATE
        rise = min(1.0, (i + 1) / na)
        env.append(rise * math.exp(-t / tau))
    return env


def mix_into(dest, src, offset=0, gain=1.0):
    for i, v in enumerate(src):
        j = offset + i
        if j >= len(dest):
            break
        dest[j] += gain * v


def soft_clip(x, drive):
    """Gentle tanh saturation; rounds off the crack so it is not harsh."""
    return [math.tanh(drive * v) / math.tanh(drive) for v in x]


def finish(x, fade):
    """Remove DC, fade the tail to silence and scale to the target peak."""
    mean = sum(x) / len(x)
    x = [v - mean for v in x]
    nf = n_samples(fade)
    n = len(x)
    for i in range(nf):
        # raised-cosine fade reaching exactly zero at the last sample
        g = 0.5 * (1.0 + math.cos(math.pi * (i + 1) / nf))
        x[n - nf + i] *= g
    peak = max(abs(v) for v in x)
    return [v * PEAK / peak for v in x]


def write_wav(path, x):
    frames = b"".join(
        struct.pack("<h", max(-32767, min(32767, int(round(v * 32767)))))
        for v in x)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


# ------------------------------------------------------------------ sounds

def make_baang(rng):
    n = n_samples(0.34)
    out = [0.0] * n

    # Crack: bright noise, a few milliseconds long.
    crack = highpass(noise(rng, n_samples(0.04)), 1500.0)
    crack = lowpass(lowpass(crack, 6000.0), 6000.0)
    mix_into(out, [v * e for v, e in
                   zip(crack, decay(len(crack), 0.006))], gain=1.6)

    # Thump: a sine whose pitch drops from 180 Hz to 50 Hz.
    phase, thump = 0.0, []
    for i in range(n_samples(0.25)):
        t = i / RATE
        f = 50.0 + 130.0 * math.exp(-t / 0.03)
        phase += 2.0 * math.pi * f / RATE
        thump.append(math.sin(phase) * math.exp(-t / 0.055))
    mix_into(out, thump, gain=0.9)

    # Body: low-passed noise that carries the blast a little further.
    body = lowpass(lowpass(noise(rng, n_samples(0.3)), 900.0), 900.0)
    mix_into(out, [v * e for v, e in zip(body, decay(len(body), 0.045))],
             gain=3.5)

    # Tail: a quiet, dark rumble.
    tail = lowpass(lowpass(noise(rng, n), 300.0), 300.0)
    mix_into(out, [v * e for v, e in zip(tail, decay(n, 0.12, 0.02))],
             gain=2.5)

    return finish(soft_clip(out, 1.8), 0.04)


def shutter_click(rng, length, tau, centre, ring, ring_tau):
    """One mechanical click: band-passed noise plus a short metallic ring."""
    n = n_samples(length)
    env = decay(n, tau)
    click = bandpass(highpass(noise(rng, n), 800.0), centre, 1.2)
    out = [v * e * 2.5 for v, e in zip(click, env)]
    for i in range(n):
        t = i / RATE
        out[i] += 0.25 * math.sin(2.0 * math.pi * ring * t + 0.5) \
            * math.exp(-t / ring_tau)
    return out


def make_kasha(rng):
    n = n_samples(0.14)
    out = [0.0] * n
    # "ka": the shutter opening -- a hard, short click.
    mix_into(out, shutter_click(rng, 0.05, 0.004, 3200.0, 2450.0, 0.005))
    # A faint rattle of the mechanism between the two clicks.
    rattle = bandpass(noise(rng, n_samples(0.06)), 5000.0, 2.0)
    mix_into(out, [v * e for v, e in
                   zip(rattle, decay(len(rattle), 0.015, 0.003))],
             offset=n_samples(0.01), gain=0.4)
    # "sha": the shutter closing -- a brighter, slightly longer swish.
    mix_into(out, shutter_click(rng, 0.08, 0.011, 5200.0, 3100.0, 0.007),
             offset=n_samples(0.058), gain=0.85)
    return finish(out, 0.02)


def bell(freq, length, tau, attack):
    """A soft bell tone: a fundamental with a few quieter, faster partials.

    A raised-cosine rise of `attack` seconds keeps the onset free of clicks."""
    partials = [  # (ratio, gain, decay as a fraction of tau)
        (1.0, 1.0, 1.0),
        (2.0, 0.28, 0.55),
        (3.01, 0.10, 0.35),
        (4.2, 0.05, 0.2),
    ]
    n = n_samples(length)
    na = n_samples(attack)
    out = []
    for i in range(n):
        t = i / RATE
        v = 0.0
        for ratio, g, k in partials:
            v += g * math.sin(2.0 * math.pi * freq * ratio * t) \
                * math.exp(-t / (tau * k))
        if i < na:
            v *= 0.5 * (1.0 - math.cos(math.pi * (i + 1) / na))
        out.append(v)
    return out


def make_chara(rng):
    del rng  # the chime is purely tonal
    n = n_samples(0.42)
    out = [0.0] * n
    notes = [  # (frequency, onset s, gain, decay s, rise s)
        (1318.51, 0.000, 0.75, 0.05, 0.0008),  # E6   "cha", sounds at once
        (1661.22, 0.045, 0.80, 0.06, 0.003),   # G#6  "ra"
        (1975.53, 0.090, 1.00, 0.13, 0.003),   # B6   "n", left to ring
    ]
    for freq, onset, gain, tau, rise in notes:
        mix_into(out, bell(freq, 0.42 - onset, tau, rise),
                 offset=n_samples(onset), gain=gain)
    return finish(out, 0.06)


SOUNDS = [
    ("baang.wav", make_baang),
    ("kasha.wav", make_kasha),
    ("chara.wav", make_chara),
]


def main(argv):
    if len(argv) > 1:
        out_dir = argv[1]
    else:
        out_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                               "sounds")
    os.makedirs(out_dir, exist_ok=True)
    for index, (name, make) in enumerate(SOUNDS):
        # Each sound gets its own generator so changing one leaves the others.
        rng = random.Random(SEED + index)
        path = os.path.join(out_dir, name)
        write_wav(path, make(rng))
        print("wrote", path)


if __name__ == "__main__":
    main(sys.argv)
