#!/usr/bin/env python3
"""Writes an application icon as PNG files of the usual icon sizes:
gen_pngs.py DIR makes DIR/icon-{16,24,32,48,64,128,256}.png (8-bit RGBA,
deflate-compressed)."""
import struct
import sys
import zlib
from pathlib import Path

SIZES = [16, 24, 32, 48, 64, 128, 256]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(side):
    rows = []
    centre = (side - 1) / 2
    for y in range(side):
        row = bytearray([0])  # filter: none
        for x in range(side):
            inside = (x - centre) ** 2 + (y - centre) ** 2 <= centre ** 2
            row += bytes([40 + x * 200 // side, 90, 200 - y * 150 // side, 255 if inside else 0])
        rows.append(bytes(row))
    header = struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for side in SIZES:
        (out / f"icon-{side}.png").write_bytes(png(side))


if __name__ == "__main__":
    main()
