#!/usr/bin/env python3
"""How the crosshair's colours read to a colour-blind eye, from screenshots.

    scripts/cvd_check.py [--vision deuteranopia] [--out DIR] SHOT.png:X,Y SHOT.png:X,Y ...

Each argument names a screenshot (the console's `screenshot FILE`) and a pixel
on the mark in it. Every screenshot is simulated for the eye (Machado,
Oliveira and Fernandes 2009, severity 1.0, on linear RGB) and written to DIR
as NAME-VISION.png; the colour at each pixel (the mean of the 3x3 round it)
is compared with every other one in CIEDE2000. Exits 1 when two differ by
less than --least (default 20), 2 on bad input.
"""

import argparse
import math
import os
import struct
import sys
import zlib

MACHADO = {
    "deuteranopia": ((0.367322, 0.860646, -0.227968), (0.280085, 0.672501, 0.047413), (-0.011820, 0.042940, 0.968881)),
    "protanopia": ((0.152286, 1.052583, -0.204868), (0.114503, 0.786281, 0.099216), (-0.003882, -0.048116, 1.051998)),
    "tritanopia": ((1.255528, -0.076749, -0.178779), (-0.078411, 0.930809, 0.147602), (0.004733, 0.691367, 0.303900)),
}


def read_png(path):
    """Width, height and rows of (r, g, b) bytes of an 8-bit RGB or RGBA PNG file."""
    with open(path, "rb") as f:
        return decode_png(f.read(), path)


def decode_png(data, path="the picture"):
    """Width, height and rows of (r, g, b) bytes of an 8-bit RGB or RGBA PNG's bytes."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG")
    pos, idat, width, height, channels = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6) or body[12] != 0:
                raise ValueError(path + ": only 8-bit RGB or RGBA without interlace")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def write_png(path, width, height, rows):
    raw = b"".join(b"\x00" + bytes(v for pixel in row for v in pixel) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def linear(c):
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def encoded(c):
    c = min(max(c, 0.0), 1.0)
    return 12.92 * c if c <= 0.0031308 else 1.055 * c ** (1 / 2.4) - 0.055


def simulate(pixel, matrix):
    """Linear RGB, 0..1, as the eye sees the sRGB bytes pixel."""
    rgb = [linear(v / 255) for v in pixel]
    return [min(max(sum(matrix[i][j] * rgb[j] for j in range(3)), 0.0), 1.0) for i in range(3)]


def lab(rgb):
    x = (0.4124 * rgb[0] + 0.3576 * rgb[1] + 0.1805 * rgb[2]) / 0.95047
    y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2]
    z = (0.0193 * rgb[0] + 0.1192 * rgb[1] + 0.9505 * rgb[2]) / 1.08883
    f = lambda t: t ** (1 / 3) if t > 0.008856 else 7.787 * t + 16 / 116
    return 116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))


def delta_e2000(p, q):
    (l1, a1, b1), (l2, a2, b2) = p, q
    c_mean = (math.hypot(a1, b1) + math.hypot(a2, b2)) / 2
    g = 0.5 * (1 - math.sqrt(c_mean ** 7 / (c_mean ** 7 + 25 ** 7)))
    a1p, a2p = (1 + g) * a1, (1 + g) * a2
    c1p, c2p = math.hypot(a1p, b1), math.hypot(a2p, b2)
    h1 = math.degrees(math.atan2(b1, a1p)) % 360 if c1p else 0.0
    h2 = math.degrees(math.atan2(b2, a2p)) % 360 if c2p else 0.0
    dh = 0.0
    if c1p * c2p:
        dh = h2 - h1 if abs(h2 - h1) <= 180 else h2 - h1 - 360 if h2 - h1 > 180 else h2 - h1 + 360
    d_l, d_c = l2 - l1, c2p - c1p
    d_h = 2 * math.sqrt(c1p * c2p) * math.sin(math.radians(dh / 2))
    l_mean, cp_mean = (l1 + l2) / 2, (c1p + c2p) / 2
    h_mean = h1 + h2
    if c1p * c2p:
        h_mean = (h1 + h2) / 2 if abs(h1 - h2) <= 180 else (h1 + h2 + 360) / 2 if h1 + h2 < 360 else (h1 + h2 - 360) / 2
    t = (1 - 0.17 * math.cos(math.radians(h_mean - 30)) + 0.24 * math.cos(math.radians(2 * h_mean)) +
         0.32 * math.cos(math.radians(3 * h_mean + 6)) - 0.20 * math.cos(math.radians(4 * h_mean - 63)))
    turn = 30 * math.exp(-((h_mean - 275) / 25) ** 2)
    rc = 2 * math.sqrt(cp_mean ** 7 / (cp_mean ** 7 + 25 ** 7))
    sl = 1 + 0.015 * (l_mean - 50) ** 2 / math.sqrt(20 + (l_mean - 50) ** 2)
    sc, sh = 1 + 0.045 * cp_mean, 1 + 0.015 * cp_mean * t
    rt = -math.sin(math.radians(2 * turn)) * rc
    return math.sqrt((d_l / sl) ** 2 + (d_c / sc) ** 2 + (d_h / sh) ** 2 + rt * (d_c / sc) * (d_h / sh))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("marks", nargs="+", metavar="SHOT.png:X,Y")
    parser.add_argument("--vision", choices=sorted(MACHADO), default="deuteranopia")
    parser.add_argument("--out", default=".", help="folder for the simulated screenshots")
    parser.add_argument("--least", type=float, default=20.0, help="the smallest CIEDE2000 difference allowed")
    args = parser.parse_args()
    matrix = MACHADO[args.vision]
    samples, images = [], {}
    try:
        for mark in args.marks:
            path, _, point = mark.rpartition(":")
            x, y = (int(v) for v in point.split(","))
            if path not in images:
                images[path] = read_png(path)
            width, height, rows = images[path]
            if not (1 <= x < width - 1 and 1 <= y < height - 1):
                raise ValueError(mark + ": the pixel is not inside the screenshot")
            seen = [simulate(rows[y + j][x + i], matrix) for j in (-1, 0, 1) for i in (-1, 0, 1)]
            mean = [sum(p[k] for p in seen) / len(seen) for k in range(3)]
            samples.append((mark, mean))
    except (OSError, ValueError, zlib.error) as error:
        print("cvd_check: " + str(error), file=sys.stderr)
        return 2
    os.makedirs(args.out, exist_ok=True)
    for path, (width, height, rows) in images.items():
        simulated = [[tuple(round(encoded(v) * 255) for v in simulate(p, matrix)) for p in row] for row in rows]
        name = os.path.splitext(os.path.basename(path))[0]
        write_png(os.path.join(args.out, name + "-" + args.vision + ".png"), width, height, simulated)
    worst = math.inf
    for i, (mark, colour) in enumerate(samples):
        shown = tuple(round(encoded(v) * 255) for v in colour)
        print("%s: seen as #%02x%02x%02x under %s" % ((mark,) + shown + (args.vision,)))
        for other, other_colour in samples[:i]:
            d = delta_e2000(lab(colour), lab(other_colour))
            worst = min(worst, d)
            print("  %.1f from %s" % (d, other))
    return 0 if worst >= args.least else 1


if __name__ == "__main__":
    sys.exit(main())
