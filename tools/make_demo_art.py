#!/usr/bin/env python3
"""Draws the demo game's images and writes them under examples/demo/res/images:

  demo_atlas.png / demo_atlas.plist   an atlas of three frames (hero.png, gem.png,
                                       panel.png; gem.png stored rotated) in the
                                       property-list format the engine reads
  backdrop.png                         a sky gradient, loaded in the background
  popup.png                            a small card shown and then released

Everything is drawn here from simple shapes; run it again to regenerate.
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(__file__), "..", "examples", "demo", "res", "images")


def write_png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a); row 0 is the top."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(bytes(pixel(x, y)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def clamp(v):
    return max(0, min(255, int(round(v))))


def disc(cx, cy, r, x, y):
    """Coverage of a disc at pixel (x, y), antialiased over one pixel."""
    d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
    return max(0.0, min(1.0, r - d + 0.5))


def hero(x, y):
    # A round hero: a body with a lighter face and two eyes, 48x48.
    body = disc(24, 26, 21, x, y)
    if body <= 0:
        return (0, 0, 0, 0)
    face = disc(24, 22, 13, x, y)
    eye = max(disc(19, 20, 3, x, y), disc(29, 20, 3, x, y))
    r, g, b = 40, 120, 220
    r, g, b = r + (250 - r) * face, g + (220 - g) * face, b + (180 - b) * face
    r, g, b = r * (1 - eye), g * (1 - eye), b * (1 - eye)
    return (clamp(r), clamp(g), clamp(b), clamp(255 * body))


def gem(x, y):
    # A diamond, 24 wide and 32 high, shaded from the top left.
    dx, dy = abs(x + 0.5 - 12) / 12, abs(y + 0.5 - 16) / 16
    inside = 1 - (dx + dy)
    if inside <= 0:
        return (0, 0, 0, 0)
    a = clamp(255 * min(1, inside * 12))
    light = 1 - (x + y) / 56
    return (clamp(60 + 150 * light), clamp(200 + 50 * light), clamp(120 + 80 * light), a)


def panel(x, y):
    # A 32x32 panel: rounded 10-pixel corners, a 3-pixel border, a dark inside.
    def corner_cover(px, py):
        cx = 10 if px < 10 else (22 if px >= 22 else px + 0.5)
        cy = 10 if py < 10 else (22 if py >= 22 else py + 0.5)
        return max(0.0, min(1.0, 10 - math.hypot(px + 0.5 - cx, py + 0.5 - cy) + 0.5))
    cover = corner_cover(x, y)
    if cover <= 0:
        return (0, 0, 0, 0)
    edge = min(x, y, 31 - x, 31 - y)
    inner = 1.0 if edge >= 3 else 0.0
    r, g, b = (230, 200, 90) if not inner else (30, 40, 70)
    return (r, g, b, clamp(235 * cover))


def main():
    os.makedirs(OUT, exist_ok=True)
    # Atlas 128x64: hero at (0,0) 48x48, panel at (50,0) 32x32, gem stored
    # rotated 90 degrees clockwise at (84,0): it covers 32x24 atlas pixels.
    # Two transparent pixels between frames, as atlas packers leave, so that
    # filtering at a frame's edge never picks up its neighbour.
    frames = {(0, 0, 48, 48): hero, (50, 0, 32, 32): panel}

    def atlas(x, y):
        for (fx, fy, w, h), fn in frames.items():
            if fx <= x < fx + w and fy <= y < fy + h:
                return fn(x - fx, y - fy)
        if 84 <= x < 116 and 0 <= y < 24:
            # Atlas pixel (84 + 31 - gy, gx) holds gem pixel (gx, gy).
            gx, gy = y, 31 - (x - 84)
            return gem(gx, gy)
        return (0, 0, 0, 0)

    write_png(os.path.join(OUT, "demo_atlas.png"), 128, 64, atlas)

    def frame(name, x, y, w, h, rotated=False):
        return ("<key>%s</key><dict><key>frame</key><string>{{%d,%d},{%d,%d}}</string>"
                "<key>offset</key><string>{0,0}</string><key>rotated</key>%s"
                "<key>sourceSize</key><string>{%d,%d}</string></dict>\n"
                % (name, x, y, w, h, "<true/>" if rotated else "<false/>", w, h))

    plist = ('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict>\n<key>frames</key><dict>\n'
             + frame("hero.png", 0, 0, 48, 48) + frame("panel.png", 50, 0, 32, 32)
             + frame("gem.png", 84, 0, 24, 32, rotated=True)
             + "</dict>\n<key>metadata</key><dict><key>format</key><integer>2</integer></dict>\n</dict></plist>\n")
    with open(os.path.join(OUT, "demo_atlas.plist"), "w") as f:
        f.write(plist)

    write_png(os.path.join(OUT, "backdrop.png"), 64, 64,
              lambda x, y: (clamp(90 - 60 * y / 63), clamp(140 - 80 * y / 63), clamp(220 - 100 * y / 63), 255))

    def popup(x, y):
        stripe = (x // 8 + y // 8) % 2
        return (220, 90, 60, 255) if stripe else (240, 150, 80, 255)

    write_png(os.path.join(OUT, "popup.png"), 64, 40, popup)


if __name__ == "__main__":
    main()
