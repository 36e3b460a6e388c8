#!/usr/bin/env python3
"""Writes the small seed corpus of the receive-path fuzz target.

First byte of every input: bit 0 selects the framing (0 format G, 1 format
T), bits 1-6 the size of each simulated read (1 + value % 97), bit 7 drains
the queue after every pass. The rest is the byte stream.
"""
import os
import random
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def g(msg_id, body, msg_type=1, flag=0, extra=0, declared=None):
    length = len(body) if declared is None else declared
    return struct.pack("<IHHBBHIII", length, 0, 1, msg_type, 0, msg_id, 0, flag, extra) + body


def t(msg_id, body, declared=None):
    total = 16 + len(body) if declared is None else declared
    return struct.pack(">IIII", total, msg_id, 0, 0) + body


def mode(fmt_t=False, read=0, drain=False):
    return bytes([(1 if fmt_t else 0) | ((read % 64) << 1) | (0x80 if drain else 0)])


def main():
    os.makedirs(HERE, exist_ok=True)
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
    for name, data in seeds.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
