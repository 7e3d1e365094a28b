#!/usr/bin/env python3
# Converts an X window dump (xwd, 24/32-bit TrueColor, ZPixmap) to PNG, with
# nothing but the standard library: xwd_to_png.py IN.xwd OUT.png
import struct
import sys
import zlib


def convert(source, target):
    data = open(source, "rb").read()
    header = struct.unpack(">25I", data[:100])
    header_size, _, _, depth, width, height = header[0], header[1], header[2], header[3], header[4], header[5]
    byte_order = header[7]
    bits_per_pixel = header[11]
    bytes_per_line = header[12]
    ncolors = header[19]
    offset = header_size + ncolors * 12
    if bits_per_pixel not in (24, 32):
        raise SystemExit("only 24/32-bit dumps are supported")
    step = bits_per_pixel // 8
    rows = []
    for y in range(height):
        line = data[offset + y * bytes_per_line: offset + y * bytes_per_line + width * step]
        out = bytearray(b"\x00")
        for x in range(width):
            px = line[x * step: x * step + step]
            if byte_order == 0:  # LSBFirst: B G R (X)
                out += bytes((px[2], px[1], px[0]))
            else:
                out += bytes((px[-3], px[-2], px[-1]))
        rows.append(bytes(out))
    raw = b"".join(rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b"")
    open(target, "wb").write(png)


if __name__ == "__main__":
    convert(sys.argv[1], sys.argv[2])
