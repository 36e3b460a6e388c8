#!/usr/bin/env python3
"""Writes the small seed corpora of the fuzz targets: corpus/<target>/.

Run it again after changing a generator; it rewrites its own seeds and
leaves every other file alone (inputs that once found a fault are kept in
the same folders). Seeds are small valid inputs of each kind, plus a few
damaged ones.

netcore: first byte of every input: bit 0 selects the framing (0 format G,
1 format T), bits 1-6 the size of each simulated read (1 + value % 97),
bit 7 drains the queue after every pass. The rest is the byte stream.
zip_unpack, zip_reader: zip archives. xml: XML documents. update_list: the
client version file, a zero byte, the server version list. upgrade_lists:
the packaged local list, a zero byte, the saved local list. struct: the
format, a zero byte, the data. image: PNG and JPEG files. plist: atlas
descriptions. bmfont: .fnt text. armature_data: a form byte (even JSON, odd
XML), then the file. layout: a form byte (bit 0 encrypted under
"fuzz-layout-key", bit 1 asynchronous atlases), then the layout file.
scene_file: a scene file (it may name img.png, map.tmx, fx.plist, ui.json and
arm.json, which the target writes beside it). richtext: a flag byte (bit 0
also as sender line, bit 1 a small budget, bit 2 reloads), then the message.
"""
import io
import os
import random
import struct
import warnings
import zipfile
import zlib

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def g(msg_id, body, msg_type=1, flag=0, extra=0, declared=None):
    length = len(body) if declared is None else declared
    return struct.pack("<IHHBBHIII", length, 0, 1, msg_type, 0, msg_id, 0, flag, extra) + body


def t(msg_id, body, declared=None):
    total = 16 + len(body) if declared is None else declared
    return struct.pack(">IIII", total, msg_id, 0, 0) + body


def mode(fmt_t=False, read=0, drain=False):
    return bytes([(1 if fmt_t else 0) | ((read % 64) << 1) | (0x80 if drain else 0)])


def netcore():
    rnd = random.Random(7)
    packed = zlib.compress(b"hello compressed world " * 40)
    seeds = {
        "g_two_in_one_read": mode(read=63) + g(1, b"first") + g(2, b"second\x00body"),
        "g_split_3_bytes": mode(read=2) + g(3, b"x" * 200),
        "g_empty_body": mode(read=10) + g(4, b""),
        "g_compressed": mode(read=40) + g(5, packed, flag=1),
        "g_extra_word": mode(read=5) + g(6, b"extra", flag=2, extra=0xDEADBEEF),
        "g_declared_beyond_data": mode(read=30) + g(7, b"short", declared=500),
        "g_over_limit": mode(read=30) + g(8, b"z" * 10, declared=5000),
        "g_wrapping_length": mode(read=30) + g(9, b"w", declared=0xFFFFFFF0),
        "g_inflate_bomb": mode(read=63) + g(10, zlib.compress(b"\x00" * 300000, 9), flag=1),
        "g_bad_zlib": mode(read=63) + g(11, b"not zlib at all", flag=1),
        "g_burst_backpressure": mode(read=63) + b"".join(g(i, bytes([i]) * 100) for i in range(40)),
        "g_burst_drained": mode(read=63, drain=True) + b"".join(g(i, bytes([i]) * 150) for i in range(30)),
        "g_large_near_limit": mode(read=63, drain=True) + g(12, b"L" * 1900) + g(13, b"after"),
        "t_total_20": mode(fmt_t=True, read=7) + t(1, b"abcd") + t(2, b"") + t(3, b"q" * 99),
        "t_below_header": mode(fmt_t=True, read=7) + t(4, b"ok") + t(5, b"", declared=5),
        "t_truncated_tail": mode(fmt_t=True, read=3) + t(6, b"whole") + t(7, b"cut" * 20)[:30],
        "garbage": bytes(rnd.randrange(256) for _ in range(700)),
    }
    return seeds



# --- zip archives ----------------------------------------------------------

def zip_bytes(entries, compression=zipfile.ZIP_DEFLATED, zip64=False):
    """entries: (name, data or None for a folder, optional external attributes)."""
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", compression) as z:
        for e in entries:
            name, data = e[0], e[1]
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 2, 3, 4, 6))
            info.compress_type = compression if data else zipfile.ZIP_STORED
            if len(e) > 2:
                info.create_system = 3
                info.external_attr = e[2] << 16
            if data is None:
                info.external_attr |= 0x10
                z.writestr(info, b"")
            elif zip64:
                with z.open(info, "w", force_zip64=True) as f:
                    f.write(data)
            else:
                z.writestr(info, data)
    return buf.getvalue()


def zips():
    text = b"local config = { speed = 3, name = 'pack' }\n" * 4
    return {
        "pack_folders_files": zip_bytes([("res/", None), ("res/a.txt", b"alpha\n"), ("res/img/", None),
                                         ("res/img/b.bin", bytes(range(200)))]),
        "pack_no_folder_entries": zip_bytes([("scripts/x/y/main.lua", text), ("top.txt", b"top")]),
        "pack_stored": zip_bytes([("a", b"stored data"), ("b/c", b"")], compression=zipfile.ZIP_STORED),
        "pack_similar_names": zip_bytes([("d/notes.tmq", b"first"), ("d/notes", b"second"), ("d/notes", b"again")]),
        "pack_zip64": zip_bytes([("big/one.dat", b"z" * 3000)], zip64=True),
        "pack_dot_parts": zip_bytes([("./x//y.txt", b"dots"), ("x/", None)]),
        "pack_escape": zip_bytes([("ok.txt", b"ok"), ("../outside.txt", b"no")]),
        "pack_symlink": zip_bytes([("link", b"/etc/passwd", 0o120777), ("after", b"x")]),
        "pack_empty": zip_bytes([]),
        "pack_damaged_data": zip_bytes([("a.txt", text * 3)])[:40] + b"\x00" * 30 +
        zip_bytes([("a.txt", text * 3)])[70:],
    }


# --- XML -------------------------------------------------------------------

def xmls():
    return {
        "version_file": b'<?xml version="1.0"?>\n<files url="http://127.0.0.1/res" version="7">\n'
                        b'  <file path="scripts/main.lua" md5="0123456789abcdef0123456789abcdef"/>\n'
                        b'  <file path="img/a.png" md5="ffff"/>\n</files>\n',
        "local_list": b'<list version="3"><upgrade path="a" md5="1"/><upgrade path="b/c" md5="2"/></list>',
        "client_version": b'<?xml version="1.0" encoding="UTF-8"?>\n<root version="1.0.2.3"/>\n',
        "nested": b'<doc><a x="1" y="2.5" z="true" e=""><b><c u="4294967295" i="-7"/></b></a>'
                  b'<a x="1" x2="&lt;&amp;&#x41;"/>text<!-- c --><![CDATA[ <x/> ]]><last/></doc>',
        "repeated_attribute": b'<r><e a="1" a="2"/></r>',
        "deep": b"<d>" + b"<e>" * 300 + b"</e>" * 300 + b"</d>",
        "no_root": b'<?xml version="1.0"?><!-- nothing -->',
        "broken": b'<a><b x="1"></a>',
    }


# --- the chain updater's files --------------------------------------------

def server_list(version, packs, url="http://127.0.0.1:8080/packs", bak=None):
    attrs = ' url="%s"' % url + (' bak_url="%s"' % bak if bak else "") + ' version="%s"' % version
    out = "<list%s>\n" % attrs
    for p in packs:
        out += "  <pack" + "".join(' %s="%s"' % kv for kv in p) + "/>\n"
    return (out + "</list>\n").encode()


def update_lists():
    # Versions that differ in the third number are reached by packs; a
    # different last number asks for a new application package instead.
    client = b'<?xml version="1.0"?>\n<root version="1.0.0.1"/>\n'
    chain = server_list("1.0.3.1", [
        (("version", "1.0.0.1"), ("file", "p1.zip"), ("next", "1.0.1.1"), ("size", "1200"), ("md5", "ab")),
        (("version", "1.0.1.1"), ("file", "p2.zip"), ("next", "1.0.2.1"), ("size", "3400"), ("isForce", "1")),
        (("version", "1.0.2.1"), ("file", "p3.zip"), ("next", "1.0.3.1")),
    ], bak="http://127.0.0.2/a*https://127.0.0.3/b")
    return {
        "chain_of_three": client + b"\x00" + chain,
        "no_client_file": chain,
        "loop": client + b"\x00" + server_list("1.0.9.1", [
            (("version", "1.0.0.1"), ("file", "a.zip"), ("next", "1.0.1.1")),
            (("version", "1.0.1.1"), ("file", "b.zip"), ("next", "1.0.0.1"))]),
        "broken_chain": client + b"\x00" + server_list("1.0.5.1", [
            (("version", "1.0.0.1"), ("file", "a.zip"), ("next", "1.0.1.1")),
            (("version", "1.0.2.1"), ("file", "c.zip"), ("next", "1.0.5.1"))]),
        "new_package": client + b"\x00" + server_list("1.0.0.5", []),
        "server_older": b'<root version="1.2.0.1"/>\x00' + server_list("1.1.0.1", []),
        "same_version": client + b"\x00" + server_list("1.0.0.1", []),
        "not_http": client + b"\x00" + server_list("1.0.1.1", [], url="file:///etc"),
        "big_sizes": client + b"\x00" + server_list("1.0.1.1", [
            (("version", "1.0.0.1"), ("file", "a.zip"), ("next", "1.0.1.1"), ("size", "4294967296"))]),
        "client_broken": b"<root version=\x00" + chain,
        "client_newer": b'<root version="1.0.2.1"/>\x00' + chain,
        "size_at_the_limit": client + b"\x00" + server_list("1.0.2.1", [
            (("version", "1.0.0.1"), ("file", "a.zip"), ("next", "1.0.1.1"), ("size", "9223372036854775807")),
            (("version", "1.0.1.1"), ("file", "b.zip"), ("next", "1.0.2.1"), ("size", "0"))]),
        "two_large_sizes": client + b"\x00" + server_list("1.0.2.1", [
            (("version", "1.0.0.1"), ("file", "a.zip"), ("next", "1.0.1.1"), ("size", "922337203685477580")),
            (("version", "1.0.1.1"), ("file", "b.zip"), ("next", "1.0.2.1"), ("size", "922337203685477580"))]),
    }


def upgrade_lists():
    packaged = (b'<?xml version="1.0"?>\n<list version="3">\n  <file path="scripts/main.lua" md5="aa"/>\n'
                b'  <file path="img/a.png" md5="bb"/>\n  <file path="img/a.png" md5="cc"/>\n</list>\n')
    saved = (b'<list version="5"><file path="scripts/main.lua" md5="a2"/><upgrade path="new/b.txt" md5="dd"/>'
             b'<upgrade path="" md5="ee"/><upgrade path="new/b.txt" md5="ff"/></list>')
    return {
        "packaged_only": packaged,
        "packaged_and_saved": packaged + b"\x00" + saved,
        "saved_only": b"\x00" + saved,
        "saved_torn": packaged + b"\x00" + saved[:30],
        "packaged_without_root": b"<!-- none -->\x00" + saved,
        "neither": b"\x00",
    }


# --- struct ----------------------------------------------------------------

def structs():
    def case(fmt, data):
        return fmt.encode() + b"\x00" + data
    return {
        "ints_big_endian": case(">I4 H b B", struct.pack(">IHbB", 0xDEADBEEF, 513, -5, 250)),
        "ints_little_endian": case("<i3 I5 l L", bytes(range(1, 25))),
        "aligned": case("!4 b i8 h d", bytes(range(40))),
        "floats": case("<f d", struct.pack("<fd", 1.5, -2.25)),
        "strings": case("s c5 x3 c0", b"hello\x00world\x00\x00\x00\x00"),
        "counted_string": case(">I2 c0", b"\x00\x05abcde"),
        "values_for_pack": case(">i4 s d B", b"\x01" + struct.pack("<q", -77) + b"\x04\x03abc" +
                                b"\x00" + struct.pack("<d", 3.5) + b"\x02\x07"),
        "native": case("=!I h", bytes(8)),
        "bad_digits": case("i99 c-1 !3", b"12345678"),
        "short_data": case(">d", b"\x01\x02"),
    }


# --- images ----------------------------------------------------------------

def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def png(width, height, colour, depth, pixel, palette=None, trns=None, interlaced=False):
    """pixel(x, y) -> bytes of one pixel as stored (depth 8 or 16; depth < 8 only for grey/palette)."""
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]

    def rows(xs, ys):
        out = b""
        for y in ys:
            if depth < 8:
                bits = "".join(format(pixel(x, y)[0], "0%db" % depth) for x in xs)
                bits += "0" * (-len(bits) % 8)
                line = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
            else:
                line = b"".join(pixel(x, y) for x in xs)
            out += b"\x00" + line
        return out

    if interlaced:
        raw = b""
        for x0, y0, dx, dy in ADAM7:
            xs, ys = list(range(x0, width, dx)), list(range(y0, height, dy))
            if xs and ys:
                raw += rows(xs, ys)
    else:
        raw = rows(range(width), range(height))
    out = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0,
                                                                  1 if interlaced else 0))
    if palette:
        out += png_chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    if trns is not None:
        out += png_chunk(b"tRNS", trns)
    out += png_chunk(b"tEXt", b"Comment\x00seed") + png_chunk(b"IDAT", zlib.compress(raw, 9))
    return out + png_chunk(b"IEND", b"")


class BitWriter:
    def __init__(self):
        self.bits = ""

    def put(self, code):
        self.bits += code

    def value(self, v, size):
        if size:
            self.bits += format(v if v >= 0 else v + (1 << size) - 1, "0%db" % size)

    def data(self):
        bits = self.bits + "1" * (-len(self.bits) % 8)
        out = bytearray()
        for i in range(0, len(bits), 8):
            b = int(bits[i:i + 8], 2)
            out.append(b)
            if b == 0xFF:
                out.append(0)  # byte stuffing
        return bytes(out)


def huffman_codes(counts, symbols):
    codes, code, k = {}, 0, 0
    for length, n in enumerate(counts, 1):
        for _ in range(n):
            codes[symbols[k]] = format(code, "0%db" % length)
            code += 1
            k += 1
        code <<= 1
    return codes


DC_COUNTS = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]
DC_SYMBOLS = list(range(12))
AC_COUNTS = [0, 1] + [0] * 14  # one symbol: end of block (code "00")
AC_SYMBOLS = [0x00]


def jpeg_segment(marker, payload):
    return b"\xff" + bytes([marker]) + struct.pack(">H", len(payload) + 2) + payload


def jpeg(width, height, levels, progressive=False):
    """Flat 8 x 8 blocks: levels[c](bx, by) is the level (0..255) of component c in a block."""
    comps = len(levels)
    dc = huffman_codes(DC_COUNTS, DC_SYMBOLS)
    ac = huffman_codes(AC_COUNTS, AC_SYMBOLS)
    out = b"\xff\xd8" + jpeg_segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    out += jpeg_segment(0xDB, b"\x00" + b"\x01" * 64)
    sof = struct.pack(">BHHB", 8, height, width, comps) + b"".join(bytes([c + 1, 0x11, 0]) for c in range(comps))
    out += jpeg_segment(0xC2 if progressive else 0xC0, sof)
    out += jpeg_segment(0xC4, b"\x00" + bytes(DC_COUNTS) + bytes(DC_SYMBOLS))
    out += jpeg_segment(0xC4, b"\x10" + bytes(AC_COUNTS) + bytes(AC_SYMBOLS))
    bw, bh = (width + 7) // 8, (height + 7) // 8

    def scan(ss, se, with_dc, with_ac):
        header = bytes([comps]) + b"".join(bytes([c + 1, 0x00]) for c in range(comps)) + bytes([ss, se, 0])
        w, pred = BitWriter(), [0] * comps
        for by in range(bh):
            for bx in range(bw):
                for c in range(comps):
                    if with_dc:
                        value = 8 * (levels[c](bx, by) - 128)
                        diff, pred[c] = value - pred[c], value
                        size = abs(diff).bit_length()
                        w.put(dc[size])
                        w.value(diff, size)
                    if with_ac:
                        w.put(ac[0x00])
        return jpeg_segment(0xDA, header) + w.data()

    if progressive:
        out += scan(0, 0, True, False)
        # AC scans hold one component each.
        for c in range(comps):
            header = bytes([1, c + 1, 0x00, 1, 63, 0])
            w = BitWriter()
            for _ in range(bw * bh):
                w.put(ac[0x00])
            out += jpeg_segment(0xDA, header) + w.data()
    else:
        out += scan(0, 63, True, True)
    return out + b"\xff\xd9"


def images():
    grey = lambda x, y: bytes([(x * 31 + y * 17) & 0xFF])
    rgb = lambda x, y: bytes([x * 20 & 0xFF, y * 30 & 0xFF, (x ^ y) * 9 & 0xFF])
    rgba = lambda x, y: rgb(x, y) + bytes([(x * y * 7) & 0xFF])
    return {
        "png_grey8": png(7, 5, 0, 8, grey),
        "png_rgb8": png(6, 4, 2, 8, rgb),
        "png_rgba8_interlaced": png(9, 9, 6, 8, rgba, interlaced=True),
        "png_grey_alpha16": png(3, 3, 4, 16, lambda x, y: bytes([x, 0, y, 255, 1, 2])),
        "png_palette2_trns": png(5, 3, 3, 2, lambda x, y: bytes([(x + y) % 3]),
                                 palette=[(10, 20, 30), (200, 100, 0), (0, 255, 1)], trns=b"\x00\x80"),
        "png_grey1": png(10, 2, 0, 1, lambda x, y: bytes([(x + y) & 1])),
        "png_truncated": png(6, 4, 2, 8, rgb)[:60],
        "jpeg_grey": jpeg(16, 8, [lambda bx, by: 40 + 100 * bx]),
        "jpeg_colour": jpeg(8, 16, [lambda bx, by: 90 + 50 * by, lambda bx, by: 128, lambda bx, by: 100]),
        "jpeg_progressive": jpeg(16, 16, [lambda bx, by: 30 * (bx + by), lambda bx, by: 128,
                                          lambda bx, by: 140], progressive=True),
        "jpeg_scan_cut": jpeg(16, 8, [lambda bx, by: 200])[:-4] + b"\xff\xd9",
    }


# --- atlas descriptions, bitmap fonts, armature data -------------------------

def plist_doc(body):
    return (b'<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict>' + body +
            b'</dict></plist>\n')


def plists():
    f2 = (b'<key>a.png</key><dict><key>frame</key><string>{{0,0},{16,16}}</string><key>offset</key>'
          b'<string>{0,0}</string><key>rotated</key><false/><key>sourceSize</key><string>{16,16}</string></dict>'
          b'<key>b.png</key><dict><key>frame</key><string>{{16,0},{8,20}}</string><key>offset</key>'
          b'<string>{1,-1}</string><key>rotated</key><true/><key>sourceSize</key><string>{10,22}</string></dict>')
    f0 = (b'<key>c.png</key><dict><key>x</key><integer>2</integer><key>y</key><integer>2</integer>'
          b'<key>width</key><integer>10</integer><key>height</key><integer>10</integer></dict>')
    f3 = (b'<key>d.png</key><dict><key>textureRect</key><string>{{30,4},{12,12}}</string>'
          b'<key>spriteSize</key><string>{12,12}</string><key>aliases</key><array><string>e.png</string></array></dict>')
    meta = lambda n: b'<key>metadata</key><dict><key>format</key><integer>' + str(n).encode() + b'</integer></dict>'
    return {
        "format2": plist_doc(b"<key>frames</key><dict>" + f2 + b"</dict>" + meta(2)),
        "format0": plist_doc(b"<key>frames</key><dict>" + f0 + b"</dict>" + meta(0)),
        "format3": plist_doc(b"<key>frames</key><dict>" + f3 + b"</dict>" + meta(3)),
        "outside": plist_doc(b"<key>frames</key><dict><key>x.png</key><dict><key>frame</key>"
                             b"<string>{{60,30},{16,16}}</string></dict></dict>" + meta(1)),
        "values": plist_doc(b"<key>n</key><real>1.5</real><key>b</key><true/><key>a</key><array><integer>1</integer>"
                            b"<string>s</string><dict/></array>"),
    }


def bmfonts():
    head = (b'info face="t" size=8\ncommon lineHeight=8 base=7 scaleW=32 scaleH=16 pages=1\n'
            b'page id=0 file="t.png"\nchars count=2\n')
    chars = (b'char id=65 x=0 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=8 page=0\n'
             b'char id=66 x=8 y=0 width=8 height=8 xoffset=1 yoffset=0 xadvance=9 page=0\n')
    return {
        "font": head + chars + b"kernings count=1\nkerning first=65 second=66 amount=-1\n",
        "crlf": (head + chars).replace(b"\n", b"\r\n"),
        "outside": head + b"char id=67 x=30 y=10 width=8 height=8 xoffset=0 yoffset=0 xadvance=8 page=0\n",
        "two_pages": head.replace(b"pages=1", b"pages=2") + b'page id=1 file="u.png"\n' +
        b"char id=68 x=0 y=0 width=4 height=4 xoffset=0 yoffset=0 xadvance=4 page=1\n",
        "no_common": b'info face="t"\npage id=0 file="t.png"\n',
    }


def armatures():
    js = (b'{"config_file_path": ["a.plist"], "armatures": [{"name": "hero", "bones": ['
          b'{"name": "body", "displays": [{"type": "frame", "name": "body.png"}]},'
          b'{"name": "arm", "parent": "body", "z": 2, "display_index": 0, "displays": ['
          b'{"type": "frame", "name": "arm.png"}, {"type": "image", "name": "sword.png"}]}],'
          b'"movements": [{"name": "walk", "frame_count": 10, "loop": true, "bones": [{"name": "arm", "frames": ['
          b'{"frame": 0, "x": 0, "rotation": 0}, {"frame": 5, "x": 10, "opacity": 155, "display_index": 1}]}],'
          b'"events": [{"frame": 7, "bone": "body", "name": "lift"}]}]}]}')
    xml = (b'<?xml version="1.0"?><armature_file><config_file_path path="a.plist"/><armature name="hero">'
           b'<bone name="body"><display type="frame" name="body.png"/></bone>'
           b'<bone name="arm" parent="body" z="2"><display type="frame" name="arm.png"/></bone>'
           b'<movement name="walk" frame_count="10" loop="true"><bone name="arm">'
           b'<frame frame="0" x="0"/><frame frame="5" x="10"/></bone>'
           b'<event frame="7" bone="body" name="lift"/></movement></armature></armature_file>')
    return {
        "json": b"\x00" + js,
        "xml": b"\x01" + xml,
        "json_parent_later": b"\x00" + js.replace(b'"parent": "body"', b'"parent": "leg"'),
        "json_deep": b"\x00" + b"[" * 40 + b"]" * 40,
        "xml_broken": b"\x01<armature_file><armature name=\"x\"><bone/></armature_file>",
    }


def xxtea_encrypt(plain, key):
    """The engine's XXTEA framing: the plaintext words, then its length."""
    k = struct.unpack("<4I", (key.encode()[:16]).ljust(16, b"\0"))
    data = plain + b"\0" * ((-len(plain)) % 4)
    if not data:
        data = b"\0" * 4
    v = list(struct.unpack("<%dI" % (len(data) // 4), data)) + [len(plain)]
    n, delta, total = len(v), 0x9E3779B9, 0
    z = v[n - 1]
    for _ in range(6 + 52 // n):
        total = (total + delta) & 0xFFFFFFFF
        e = (total >> 2) & 3
        for p in range(n):
            y = v[(p + 1) % n]
            mx = (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((total ^ y) + (k[(p & 3) ^ e] ^ z))
            v[p] = (v[p] + (mx & 0xFFFFFFFF)) & 0xFFFFFFFF
            z = v[p]
    return struct.pack("<%dI" % n, *v)


def layouts():
    def widget(kind, options, children=b""):
        return (b'{"classname": "' + kind + b'", "options": {' + options + b'}, "children": [' + children + b']}')
    res = b'{"path": "x.png", "resourceType": 0}'
    kinds = b",".join([
        widget(b"Button", b'"name": "b", "normalData": ' + res + b', "text": "OK", "scale9Enable": true'),
        widget(b"CheckBox", b'"name": "c", "selectedState": true'),
        widget(b"Label", b'"name": "l", "text": "hello", "fontSize": 12'),
        widget(b"LabelAtlas", b'"name": "la", "stringValue": "123", "itemWidth": 8, "itemHeight": 8'),
        widget(b"LabelBMFont", b'"name": "bm", "text": "x"'),
        widget(b"LoadingBar", b'"name": "lb", "percent": 140, "direction": 1'),
        widget(b"TextField", b'"name": "tf", "width": 0, "maxLengthEnable": true, "maxLength": 5, '
                             b'"passwordEnable": true, "passwordStyleText": "*"'),
        widget(b"ImageView", b'"name": "iv", "fileNameData": {"path": "i.png", "resourceType": 1}'),
        widget(b"Slider", b'"name": "s", "percent": 30'),
        widget(b"ScrollView", b'"name": "sv", "innerWidth": 300, "innerHeight": 900, "direction": 1',
               widget(b"Panel", b'"name": "in"')),
        widget(b"ListView", b'"name": "lv"', widget(b"Panel", b'"name": "item"')),
        widget(b"PageView", b'"name": "pv"', widget(b"Panel", b'"name": "page"') + b"," +
               widget(b"ImageView", b'"name": "notpage"')),
        widget(b"Gizmo", b'"name": "unknown"', widget(b"Panel", b'"name": "lost"')),
    ])
    doc = (b'{"version": "1.0.0.0", "designWidth": 480, "designHeight": 320, "textures": ["a.plist", 3], '
           b'"widgetTree": ' + widget(b"Panel", b'"name": "root", "width": 480, "height": 320, "colorType": 2', kinds) +
           b', "animation": {"actionlist": []}}')
    old = doc.replace(b'"1.0.0.0"', b'"0.2.4.0"')
    deep = b'{"widgetTree": ' + b'{"classname": "Panel", "children": [' * 300 + b']}' * 300 + b'}'
    return {
        "plain_all_kinds": b"\x00" + doc,
        "plain_0250": b"\x00" + old,
        "async_all_kinds": b"\x02" + doc,
        "encrypted": b"\x01" + xxtea_encrypt(doc, "fuzz-layout-key"),
        "encrypted_short": b"\x01abcdefg",
        "wrong_types": b'\x00{"version": 250, "textures": {"a": 1}, "designWidth": "w", "widgetTree": '
                       b'{"classname": "Panel", "options": 3, "children": {"x": 1}}}',
        "deep_widgets": b"\x00" + deep,
        "deep_json": b'\x00{"a": ' + b"[" * 1100 + b"]" * 1100 + b"}",
    }


def richtexts():
    """The first byte: bit 0 also as sender line, bit 1 a small budget, bit 2 reloads."""
    cjk = "\u4e00\u4e8c\u4e09\u56db\u4e94\u516d".encode()
    return {
        "plain": b"\x00hello [smile] world\nsecond line",
        "escaped_break": b"\x06one\\ntwo [a][b] [open",
        "cjk_wrap": b"\x02" + cjk * 3 + b"abc\xc3\xa9\xc3\xa9",
        "markup": b'\x04<m><text value="Claim" color="16711680" tag="7" underLine="true"/>'
                  b'<text value="a[f]b"/><image path="faces/a.png" scale="2" rotate="30"/>'
                  b'<image path="frame1" type="1"/><armature config="a.json" armatureName="n" animation="r"/></m>',
        "sender": b'\x07<p><text value="Sender:" color="255"/></p>',
        "unsafe": b'\x00<m><image path="../../etc/passwd" scale="1e9" rotate="nan"/>'
                  b'<armature format="xml" config="/x.xml" plist="../p" armatureName="n" animation="r"/></m>',
        "deep": b"\x04<m>" + b"<a>" * 200 + b'<text value="x"/>' + b"</a>" * 200 + b"</m>",
        "broken_utf8": b"\x02ab\xe4\xb8 \xf0\x9f\x98 \xff\xfe\x80\xbf \xfc\x80\x80\xe4",
        "malformed": b'\x05<m><text value="x"></m><image path=',
        "brackets": b"\x02" + b"[a]" * 300 + b"[" * 50 + b"]" * 50,
    }


def scene_files():
    def comp(cls, name, path, extra=b""):
        return (b'{"classname": "' + cls + b'", "name": "' + name + b'", "fileData": {"path": "' + path +
                b'", "resourceType": 0}' + extra + b'}')
    parts = b",".join([comp(b"CCSprite", b"s", b"img.png"), comp(b"CCTMXTiledMap", b"m", b"map.tmx"),
                       comp(b"CCParticleSystemQuad", b"p", b"fx.plist"),
                       comp(b"CCArmature", b"a", b"arm.json", b', "selectedactionname": "walk"'),
                       comp(b"GUIComponent", b"g", b"ui.json"),
                       b'{"classname": "CCComAudio", "name": "c", "fileData": {"path": "c.ogg"}, "loop": true}',
                       b'{"classname": "CCBackgroundAudio", "name": "b"}',
                       b'{"classname": "CCComAttribute", "name": "t", "attributes": {"hp": 3, "n": "x"}}'])
    doc = (b'{"classname": "CCNode", "x": 1, "y": 2, "tag": 3, "scalex": 2, "visible": false, "components": [' +
           parts + b'], "gameobjects": [{"classname": "CCNode", "zorder": 2, "components": [' +
           comp(b"CCSprite", b"s2", b"img.png") + b']}, null, {"classname": "CCNode"}]}')
    deep = b'{"classname": "CCNode", "gameobjects": [' * 300 + b'{"classname": "CCNode"}' + b']}' * 300
    return {
        "all_kinds": doc,
        "plist_sprite": b'{"classname": "CCNode", "components": [{"classname": "CCSprite", "fileData": '
                        b'{"path": "img.png", "plistFile": "fx.plist", "resourceType": 1}}]}',
        "wrong_types": b'{"classname": "CCNode", "components": {"classname": "CCSprite"}, "gameobjects": 3, '
                       b'"x": "1", "tag": 1e300, "visible": "no"}',
        "bad_armature": b'{"classname": "CCNode", "components": [{"classname": "CCArmature", '
                        b'"fileData": {"path": "ui.json", "resourceType": 0}}]}',
        "deep_objects": deep,
        "deep_json": b'{"classname": "CCNode", "x": ' + b"[" * 1100 + b"]" * 1100 + b"}",
        "not_a_node": b'{"classname": "CCSprite"}',
    }


def main():
    warnings.simplefilter("ignore")  # the duplicate names are meant
    generators = {"netcore": netcore, "zip_unpack": zips, "zip_reader": zips, "xml": xmls,
                  "update_list": update_lists, "upgrade_lists": upgrade_lists, "struct": structs, "image": images,
                  "plist": plists, "bmfont": bmfonts, "armature_data": armatures, "layout": layouts,
                  "richtext": richtexts, "scene_file": scene_files}
    for target, make in generators.items():
        folder = os.path.join(CORPUS, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in make().items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
