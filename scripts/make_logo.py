#!/usr/bin/env python3
# Draws Velkor's start-up logo (data/logo.png): the name in block letters over a dark gradient with
# rainbow stripes. Run it again only to change the picture; the build copies the PNG.
import struct, sys, zlib

W, H = 320, 200
FONT = {  # 5x7 cells, one string per row
    'V': ["X...X", "X...X", "X...X", "X...X", ".X.X.", ".X.X.", "..X.."],
    'E': ["XXXXX", "X....", "X....", "XXXX.", "X....", "X....", "XXXXX"],
    'L': ["X....", "X....", "X....", "X....", "X....", "X....", "XXXXX"],
    'K': ["X...X", "X..X.", "X.X..", "XX...", "X.X..", "X..X.", "X...X"],
    'O': [".XXX.", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."],
    'R': ["XXXX.", "X...X", "X...X", "XXXX.", "X.X..", "X..X.", "X...X"],
}
STRIPES = [(230, 60, 50), (240, 150, 40), (240, 220, 60), (80, 190, 80), (60, 120, 220)]

px = [[(10, 14 + y * 40 // H, 40 + y * 60 // H, 255) for x in range(W)] for y in range(H)]
scale, text = 8, "VELKOR"
tw = len(text) * 6 * scale - scale
x0, y0 = (W - tw) // 2, 40
for i, ch in enumerate(text):
    for r, row in enumerate(FONT[ch]):
        for c, bit in enumerate(row):
            if bit != 'X':
                continue
            for dy in range(scale):
                for dx in range(scale):
                    x, y = x0 + (i * 6 + c) * scale + dx, y0 + r * scale + dy
                    shade = 255 - dy * 10
                    px[y][x] = (shade, shade, 255, 255)
for s, colour in enumerate(STRIPES):
    for y in range(130 + s * 8, 136 + s * 8):
        for x in range(30 + s * 6, W - 30 - s * 6):
            px[y][x] = colour + (255,)

raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in px)
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
out = sys.argv[1] if len(sys.argv) > 1 else "data/logo.png"
open(out, "wb").write(png)
