#!/usr/bin/python3
"""Draws the program's icon (a blue rounded square with a white
letter Z) in the eight sizes and writes them as one ICO file. Sizes up to 64
are stored as 32-bit bitmaps, 256 as PNG, as Windows expects."""
import struct
import sys
import zlib

SIZES = (16, 20, 24, 32, 40, 48, 64, 256)
BLUE = (0x1E, 0x5A, 0xD6)
WHITE = (0xFF, 0xFF, 0xFF)


def coverage(x, y, n):
    """Returns (alpha of the square, 1 where the white mark is) at pixel x, y."""
    r = 0.2 * n
    # distance outside the rounded square
    cx = min(max(x, r), n - r)
    cy = min(max(y, r), n - r)
    d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
    a = 1.0 if d <= r - 0.5 else (0.0 if d >= r + 0.5 else r + 0.5 - d)
    if x < 0 or y < 0 or x > n or y > n:
        a = 0.0
    u, v = x / n, y / n
    # the letter Z: top bar, bottom bar, diagonal
    w = 0.13
    mark = False
    if 0.25 <= u <= 0.75 and (0.22 <= v <= 0.22 + w or 0.78 - w <= v <= 0.78):
        mark = True
    if 0.22 <= v <= 0.78:
        t = (v - 0.22) / 0.56
        ux = 0.75 - t * 0.5
        if abs(u - ux) <= w * 0.75:
            mark = True
    return a, mark


def pixels(n):
    rows = []
    ss = 3  # supersampling
    for y in range(n):
        row = []
        for x in range(n):
            acc_a = acc_m = 0.0
            for sy in range(ss):
                for sx in range(ss):
                    a, m = coverage(x + (sx + 0.5) / ss, y + (sy + 0.5) / ss, n)
                    acc_a += a
                    acc_m += a if m else 0
            a = acc_a / ss / ss
            m = acc_m / ss / ss
            if a == 0:
                row.append((0, 0, 0, 0))
                continue
            k = m / a
            c = tuple(int(BLUE[i] * (1 - k) + WHITE[i] * k + 0.5) for i in range(3))
            row.append(c + (int(a * 255 + 0.5),))
        rows.append(row)
    return rows


def bmp(n):
    rows = pixels(n)
    header = struct.pack('<IiiHHIIiiII', 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    data = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            data += bytes((b, g, r, a))
    mask_row = ((n + 31) // 32) * 4
    data += bytes(mask_row * n)
    return header + bytes(data)


def png(n):
    rows = pixels(n)
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for p in row:
            raw += bytes(p)

    def chunk(tag, body):
        return struct.pack('>I', len(body)) + tag + body + struct.pack('>I', zlib.crc32(tag + body) & 0xFFFFFFFF)

    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', n, n, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b''))


def ico(sizes):
    images = [png(n) if n == 256 else bmp(n) for n in sizes]
    head = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b''
    for n, img in zip(sizes, images):
        entries += struct.pack('<BBBBHHII', n % 256, n % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    return head + entries + b''.join(images)


def main(args):
    if args[0] == '--lotok':
        # The tray's icon: the small sizes only, held in the program's data.
        data = ico((16, 20, 24, 32))
        body = ',\n'.join(', '.join('0x%02x' % b for b in data[i:i + 16]) for i in range(0, len(data), 16))
        with open(args[1], 'w') as f:
            f.write('// Written by src/res/znachok.py --lotok.\n#include "znachok_lotka.h"\n\n'
                    'static const unsigned char байты[%d] = {\n%s};\n\n'
                    'std::string_view значокЛотка() {\n'
                    '  return {reinterpret_cast<const char *>(байты), sizeof байты};\n}\n' % (len(data), body))
        return
    with open(args[0], 'wb') as f:
        f.write(ico(SIZES))


if __name__ == '__main__':
    main(sys.argv[1:])
