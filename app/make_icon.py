#!/usr/bin/env python3
"""Draws the program icon (a picture on a document page over a blue tile) and writes it as a
multi-size .ico file: 16, 24, 32 and 48 pixels as 32-bit bitmaps, 256 pixels as PNG.

Usage: make_icon.py OUTPUT.ico
"""
import math
import struct
import sys
import zlib


def blend(dst, src, alpha):
    return tuple(d + (s - d) * alpha for d, s in zip(dst, src))


def in_rounded_rect(x, y, left, top, right, bottom, radius):
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def sample(x, y):
    """Colour (r, g, b, a) of the point (x, y) of the unit square, 0..1 each."""
    colour = (0.0, 0.0, 0.0)
    alpha = 0.0
    # Tile: a rounded square with a vertical gradient from teal to deep blue.
    if in_rounded_rect(x, y, 0.03, 0.03, 0.97, 0.97, 0.18):
        colour = blend((0.10, 0.62, 0.78), (0.10, 0.25, 0.62), y)
        alpha = 1.0
    # Page: white with a folded top-right corner.
    page = (0.20, 0.14, 0.80, 0.88)
    fold = 0.16
    left, top, right, bottom = page
    if left <= x <= right and top <= y <= bottom and (x - (right - fold)) <= (y - top):
        colour = (0.98, 0.98, 0.96)
        alpha = 1.0
        if x >= right - fold and y <= top + fold:
            colour = (0.80, 0.84, 0.88)
    # Picture on the page: sky, sun and two hills inside a frame.
    pl, pt, pr, pb = 0.28, 0.36, 0.72, 0.76
    if pl <= x <= pr and pt <= y <= pb:
        colour = blend((0.55, 0.80, 0.98), (0.85, 0.93, 1.0), (y - pt) / (pb - pt))
        if (x - 0.60) ** 2 + (y - 0.47) ** 2 <= 0.055 ** 2:
            colour = (1.0, 0.72, 0.15)
        if y >= pb - 0.20 * math.exp(-((x - 0.40) / 0.12) ** 2):
            colour = (0.20, 0.62, 0.30)
        if y >= pb - 0.13 * math.exp(-((x - 0.62) / 0.10) ** 2) - 0.02:
            colour = (0.13, 0.50, 0.24)
    return colour + (alpha,)


def render(size):
    steps = 4 if size <= 48 else 2
    pixels = []
    for row in range(size):
        line = []
        for column in range(size):
            r = g = b = a = 0.0
            for sy in range(steps):
                for sx in range(steps):
                    x = (column + (sx + 0.5) / steps) / size
                    y = (row + (sy + 0.5) / steps) / size
                    cr, cg, cb, ca = sample(x, y)
                    r += cr * ca
                    g += cg * ca
                    b += cb * ca
                    a += ca
            n = steps * steps
            if a > 0:
                line.append((round(255 * r / a), round(255 * g / a), round(255 * b / a), round(255 * a / n)))
            else:
                line.append((0, 0, 0, 0))
        pixels.append(line)
    return pixels


def bitmap_image(size, pixels):
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    for line in reversed(pixels):
        for r, g, b, a in line:
            colour += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytes(mask_stride * size)
    return header + bytes(colour) + mask


def png_image(size, pixels):
    raw = bytearray()
    for line in pixels:
        raw.append(0)
        for r, g, b, a in line:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)

    ihdr = struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + \
        chunk(b'IEND', b'')


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sizes = [16, 24, 32, 48, 256]
    images = []
    for size in sizes:
        pixels = render(size)
        images.append(png_image(size, pixels) if size >= 256 else bitmap_image(size, pixels))
    directory = struct.pack('<HHH', 0, 1, len(sizes))
    offset = len(directory) + 16 * len(sizes)
    entries = b''
    for size, image in zip(sizes, images):
        dimension = 0 if size >= 256 else size
        entries += struct.pack('<BBBBHHII', dimension, dimension, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(sys.argv[1], 'wb') as out:
        out.write(directory + entries + b''.join(images))


if __name__ == '__main__':
    main()
