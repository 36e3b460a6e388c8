#!/usr/bin/env python3
"""Draws the demo game's images and writes them under examples/demo/res/images:

  demo_atlas.png / demo_atlas.plist   an atlas of three frames (hero.png, gem.png,
                                       panel.png; gem.png stored rotated) in the
                                       property-list format the engine reads
  backdrop.png                         a sky gradient, loaded in the background
  popup.png                            a small card shown and then released
  tab_normal.png, tab_selected.png     the builder popup's tab images
  bar_back.png, bar_fill.png           its progress bar's track and fill
  open_button.png                      the button that opens it

and the demo's animated character under examples/demo/res/armature:

  knight.png / knight.plist           the knight's parts in one atlas
  knight.json                          the knight's armature (bones, an "idle"
                                       loop and an "attack" with frame events) in
                                       the engine's armature format
                                       (engine/armature/FORMAT.md)

Everything is drawn here from simple shapes; run it again to regenerate.
"""
import json
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(__file__), "..", "examples", "demo", "res", "images")
ARMATURE_OUT = os.path.join(os.path.dirname(__file__), "..", "examples", "demo", "res", "armature")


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
    write_knight()


def rounded_box(w, h, r, x, y):
    """Coverage of a w x h box with corners of radius r at pixel (x, y)."""
    cx = min(max(x + 0.5, r), w - r)
    cy = min(max(y + 0.5, r), h - r)
    return max(0.0, min(1.0, r - math.hypot(x + 0.5 - cx, y + 0.5 - cy) + 0.5))


# The knight's parts: name -> (width, height, pixel function).
def knight_body(x, y):
    c = rounded_box(32, 40, 8, x, y)
    belt = 26 <= y < 30
    r, g, b = (120, 80, 40) if belt else (60, 90, 170)
    return (r, g, b, clamp(255 * c))


def knight_head(x, y):
    c = disc(14, 14, 13, x, y)
    if c <= 0:
        return (0, 0, 0, 0)
    visor = 9 <= y < 14 and 5 <= x < 23
    eye = disc(10, 11, 2, x, y) + disc(18, 11, 2, x, y)
    if visor:
        return (clamp(40 + 200 * eye), clamp(40 + 200 * eye), clamp(60 + 180 * eye), clamp(255 * c))
    return (190, 195, 205, clamp(255 * c))


def knight_arm(x, y):
    c = rounded_box(10, 28, 4, x, y)
    return (50, 75, 150, clamp(255 * c))


def knight_sword(x, y):
    if y < 8:  # hilt and guard
        guard = 5 <= y < 8
        if guard or 2 <= x < 6:
            return (220, 180, 60, 255)
        return (0, 0, 0, 0)
    if 2 <= x < 6 or (y >= 36 and 3 <= x < 5):
        shine = 1 if x == 2 else 0
        return (clamp(200 + 50 * shine), clamp(205 + 50 * shine), 220, 255)
    return (0, 0, 0, 0)


def knight_leg(x, y):
    c = rounded_box(12, 26, 4, x, y)
    boot = y >= 18
    r, g, b = (70, 50, 35) if boot else (40, 45, 70)
    return (r, g, b, clamp(255 * c))


KNIGHT_PARTS = [
    ("body.png", 0, 0, 32, 40, knight_body),
    ("head.png", 34, 0, 28, 28, knight_head),
    ("arm.png", 64, 0, 10, 28, knight_arm),
    ("sword.png", 76, 0, 8, 44, knight_sword),
    ("leg.png", 86, 0, 12, 26, knight_leg),
]


def knight_key(frame, **values):
    key = {"frame": frame}
    key.update(values)
    return key


def write_knight():
    os.makedirs(ARMATURE_OUT, exist_ok=True)

    def atlas(x, y):
        for _, fx, fy, w, h, fn in KNIGHT_PARTS:
            if fx <= x < fx + w and fy <= y < fy + h:
                return fn(x - fx, y - fy)
        return (0, 0, 0, 0)

    write_png(os.path.join(ARMATURE_OUT, "knight.png"), 128, 64, atlas)
    frames = "".join(
        "<key>%s</key><dict><key>frame</key><string>{{%d,%d},{%d,%d}}</string>"
        "<key>offset</key><string>{0,0}</string><key>rotated</key><false/>"
        "<key>sourceSize</key><string>{%d,%d}</string></dict>\n" % (name, fx, fy, w, h, w, h)
        for name, fx, fy, w, h, _ in KNIGHT_PARTS)
    with open(os.path.join(ARMATURE_OUT, "knight.plist"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict>\n<key>frames</key><dict>\n'
                + frames + "</dict>\n<key>metadata</key><dict><key>format</key><integer>2</integer></dict>\n"
                "</dict></plist>\n")

    def bone(name, z, frame, parent=""):
        return {"name": name, "parent": parent, "z": z, "displays": [{"type": "frame", "name": frame}]}

    bones = [bone("leg_l", 0, "leg.png"), bone("leg_r", 0, "leg.png"), bone("body", 1, "body.png"),
             bone("head", 3, "head.png", "body"), bone("sword", 2, "sword.png", "body"),
             bone("arm", 4, "arm.png", "body")]
    # Poses: the legs stand, the body sits on them, the arm hangs at the
    # body's right with the sword in its hand.
    still = {"leg_l": [knight_key(0, x=-8, y=13)], "leg_r": [knight_key(0, x=8, y=13)]}
    idle = dict(still)
    idle["body"] = [knight_key(0, y=44), knight_key(20, y=47), knight_key(39, y=44)]
    idle["head"] = [knight_key(0, y=30), knight_key(20, y=31, rotation=-6), knight_key(39, y=30)]
    idle["arm"] = [knight_key(0, x=17, y=2, rotation=8), knight_key(20, x=17, y=2, rotation=16),
                   knight_key(39, x=17, y=2, rotation=8)]
    idle["sword"] = [knight_key(0, x=21, y=-10, rotation=8), knight_key(20, x=23, y=-10, rotation=16),
                     knight_key(39, x=21, y=-10, rotation=8)]
    attack = dict(still)
    attack["body"] = [knight_key(0, y=44), knight_key(12, x=6, y=42, rotation=8), knight_key(23, y=44)]
    attack["head"] = [knight_key(0, y=30), knight_key(12, y=30, rotation=4), knight_key(23, y=30)]
    attack["arm"] = [knight_key(0, x=17, y=2, rotation=8), knight_key(6, x=15, y=8, rotation=-120),
                     knight_key(12, x=19, y=4, rotation=80), knight_key(23, x=17, y=2, rotation=8)]
    attack["sword"] = [knight_key(0, x=21, y=-10, rotation=8), knight_key(6, x=6, y=26, rotation=-120),
                       knight_key(12, x=34, y=2, rotation=80, r=255, g=240, b=150),
                       knight_key(23, x=21, y=-10, rotation=8)]

    def movement(name, frame_count, loop, poses, events):
        return {"name": name, "frame_count": frame_count, "loop": loop,
                "bones": [{"name": n, "frames": poses[n]} for n in sorted(poses)],
                "events": events}

    knight = {
        "config_file_path": ["knight.plist"],
        "armatures": [{
            "name": "knight",
            "bones": bones,
            "movements": [
                movement("idle", 40, True, idle, [{"frame": 0, "bone": "body", "name": "breath"}]),
                movement("attack", 24, False, attack, [{"frame": 6, "bone": "arm", "name": "swing"},
                                                       {"frame": 12, "bone": "sword", "name": "hit"}]),
            ],
        }],
    }
    with open(os.path.join(ARMATURE_OUT, "knight.json"), "w") as f:
        json.dump(knight, f, indent=1)
        f.write("\n")


SCREENS_OUT = os.path.join(os.path.dirname(__file__), "..", "examples", "demo", "res", "ui")


def write_screens():
    """The screens demo's scene pieces under examples/demo/res/ui:

      screens_knight.json   the knight under its own name "screens_knight",
                            with the "armature_data" entry a scene file's
                            armature component looks its armature up by
      screens_sparks.plist  a small particle effect (the popup card as its
                            texture)
    """
    os.makedirs(SCREENS_OUT, exist_ok=True)
    with open(os.path.join(ARMATURE_OUT, "knight.json")) as f:
        knight = json.load(f)
    knight["config_file_path"] = ["../armature/knight.plist"]
    knight["armatures"][0]["name"] = "screens_knight"
    knight["armature_data"] = [{"name": "screens_knight"}]
    with open(os.path.join(SCREENS_OUT, "screens_knight.json"), "w") as f:
        json.dump(knight, f, indent=1)
        f.write("\n")
    sparks = [("maxParticles", "integer", 40), ("duration", "real", -1), ("emissionRate", "real", 20),
              ("particleLifespan", "real", 1.5), ("particleLifespanVariance", "real", 0.3),
              ("angle", "real", 90), ("angleVariance", "real", 30), ("speed", "real", 40),
              ("speedVariance", "real", 10), ("gravityx", "real", 0), ("gravityy", "real", -10),
              ("sourcePositionVariancex", "real", 10), ("sourcePositionVariancey", "real", 4),
              ("startParticleSize", "real", 12), ("finishParticleSize", "real", 4),
              ("startColorRed", "real", 1), ("startColorGreen", "real", 0.8), ("startColorBlue", "real", 0.3),
              ("startColorAlpha", "real", 1), ("finishColorRed", "real", 1), ("finishColorGreen", "real", 0.2),
              ("finishColorBlue", "real", 0), ("finishColorAlpha", "real", 0),
              ("textureFileName", "string", "../images/popup.png")]
    body = "".join("  <key>%s</key><%s>%s</%s>\n" % (k, t, v, t) for k, t, v in sparks)
    with open(os.path.join(SCREENS_OUT, "screens_sparks.plist"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n<dict>\n' + body
                + "</dict>\n</plist>\n")


def write_builder_art():
    """The builder-file popup's images (the popup itself is
    examples/demo/res/ui/builder_popup.json)."""
    def boxed(w, h, r, fill, border):
        def pixel(x, y):
            outer = rounded_box(w, h, r, x, y)
            inner = rounded_box(w - 4, h - 4, max(1, r - 2), x - 2, y - 2) if 2 <= x < w - 2 and 2 <= y < h - 2 else 0
            shade = 1.0 - 0.25 * y / (h - 1)
            c = [clamp(border[i] * (1 - inner) + fill[i] * shade * inner) for i in range(3)]
            return (c[0], c[1], c[2], clamp(255 * outer))
        return pixel

    write_png(os.path.join(OUT, "tab_normal.png"), 110, 36, boxed(110, 36, 8, (50, 70, 120), (150, 170, 220)))
    write_png(os.path.join(OUT, "tab_selected.png"), 110, 36, boxed(110, 36, 8, (240, 200, 90), (255, 240, 180)))
    write_png(os.path.join(OUT, "open_button.png"), 84, 36, boxed(84, 36, 10, (220, 110, 50), (255, 200, 140)))
    write_png(os.path.join(OUT, "bar_back.png"), 300, 20, boxed(300, 20, 6, (20, 25, 40), (90, 100, 130)))
    write_png(os.path.join(OUT, "bar_fill.png"), 300, 20,
              lambda x, y: (clamp(60 + 40 * x / 299), clamp(200 - 50 * y / 19), 90, clamp(255 * rounded_box(300, 20, 6, x, y))))


if __name__ == "__main__":
    main()
    write_screens()
    write_builder_art()
