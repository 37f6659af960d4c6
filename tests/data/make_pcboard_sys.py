#!/usr/bin/env python3
"""Writes the two binary PCBOARD.SYS fixtures of this folder.

Run from anywhere: python3 tests/data/make_pcboard_sys.py
The bytes are committed; run this again only to change a fixture.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def mbf_single(value):
    """IEEE single to Microsoft Binary Format single (same mantissa,
    exponent bias 129 instead of 127, sign moved into byte 2)."""
    if value == 0:
        return b"\0\0\0\0"
    bits = struct.unpack("<I", struct.pack("<f", value))[0]
    sign = bits >> 31
    exponent = ((bits >> 23) & 0xFF) + 2
    mantissa = bits & 0x7FFFFF
    return bytes([mantissa & 0xFF, (mantissa >> 8) & 0xFF,
                  (sign << 7) | (mantissa >> 16), exponent])


def padded(text, width):
    return text.encode("ascii").ljust(width, b" ")


def put(record, offset, data):
    record[offset:offset + len(data)] = data


# Version 12: a remote 2400 caller, logged on at 14:20 (51600 s, stored
# with a fraction that must be dropped), 45 minutes granted, 5 minutes used:
# (51600 + 2700 - 51900) / 60 = 40 minutes left.
v12 = bytearray(b" " * 128)
put(v12, 0, b"-1 0-1 0 Y")
put(v12, 10, b"2400")
put(v12, 14, padded("JOHN Q PUBLIC", 25))
put(v12, 39, padded("SWORDFISH", 12) + b"03-14-")
put(v12, 57, b"1")
put(v12, 58, b"9114:20 0 3 ")
put(v12, 72, mbf_single(51600.75))
put(v12, 76, mbf_single(2700.0))
put(v12, 80, mbf_single(51900.0))
put(v12, 84, padded("MINNEAPOLIS, MN", 24) + b"\x01\x00" + b" " * 18)
assert len(v12) == 128

# Version 14, as the later packages write it: 144 bytes, of which the door
# reads the first 128. An ANSI caller at 9600 on COM2 with 90 minutes left.
v14 = bytearray(b" " * 144)
put(v14, 0, b"-1 0-1 0 Y")
put(v14, 11, b"Y")
put(v14, 13, padded("9600", 5))
put(v14, 18, b"1 -1 0 ")
put(v14, 25, padded("MARY", 15))
put(v14, 40, padded("PASSWORD", 12) + b"\x00\x00" + padded("DULUTH, MN", 24) + b"\x00" * 6)
put(v14, 84, padded("MARY ANN SMITH", 25))
put(v14, 109, struct.pack("<h", 90))
put(v14, 111, b"A02-01-9409:15")
put(v14, 125, b"2")
put(v14, 126, b"\x00\x00")
put(v14, 128, padded("Y0001N08-12-94", 16))
assert len(v14) == 144

with open(os.path.join(HERE, "pcboard_sys_v12_128_bytes.sys"), "wb") as f:
    f.write(v12)
with open(os.path.join(HERE, "pcboard_sys_v14_144_bytes.sys"), "wb") as f:
    f.write(v14)
