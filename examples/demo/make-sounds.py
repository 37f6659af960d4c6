#!/usr/bin/env python3
"""Writes the demo's sound files: short 8 kHz, 8-bit mono tones of a few
hundred bytes each, small enough to keep in the repository.

Run it in examples/demo to make them again: python3 make-sounds.py
"""
import math
import wave

RATE = 8000


def tone(notes, seconds_each, decay):
    """notes: frequencies in Hz, played one after another."""
    frames = bytearray()
    per_note = int(RATE * seconds_each)
    for freq in notes:
        for i in range(per_note):
            t = i / RATE
            level = math.exp(-decay * t)
            sample = math.sin(2 * math.pi * freq * t) * level
            frames.append(128 + int(100 * sample))
    return bytes(frames)


SOUNDS = {
    "chime.wav": tone([880, 1320], 0.04, 20.0),
    "bell.wav": tone([1760], 0.08, 30.0),
    "beep.wav": tone([1000], 0.05, 0.0),
}

for name, frames in SOUNDS.items():
    with wave.open(name, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(1)
        out.setframerate(RATE)
        out.writeframes(frames)
