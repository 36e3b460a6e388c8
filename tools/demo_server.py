#!/usr/bin/env python3
"""A tiny game server on loopback for the demo game.

Usage: demo_server.py [--port 37410] [--port-file PATH] [--format g|t]
                      [--host 127.0.0.1|::1] [--timeout 30] [--break-after 0.5]

It speaks the client's message format G (24-byte little-endian header; see
tests/servers/game_server.py, whose codec it shares) or, with --format t,
format T. The conversation, by message id:

  client -> server  1  LOGIN    body: the player's name
  server -> client  2  WELCOME  "welcome, NAME" (after a reconnect: "welcome back, NAME")
  server -> client  3  NEWS     plain text                       (first session only)
  server -> client  4  NEWS     zlib-compressed text, body flag 1 (first session only;
                                plain in format T, which has no flag)
  server -> client  5  SCORE    "score", body flag 2 with the extra word 1234
                                (first session only; format G)
  client -> server  any other id: sent back unchanged (an echo)

After the first session's messages it closes that connection once
(--break-after seconds later), so the demo can show "connect_broken" and a
reconnect. It exits when a client leaves on its own, or after --timeout
seconds (30) in any case. --port 0 picks a free port; --port-file writes the
port there once the server listens (for a run script to wait on).
"""

import argparse
import asyncio
import os
import sys
import zlib

sys.dont_write_bytecode = True  # keep the source tree clean of caches
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'servers'))
import game_server as gs  # noqa: E402

LOGIN, WELCOME, NEWS, NEWS_ZIPPED, SCORE = 1, 2, 3, 4, 5
ZIPPED_TEXT = ''.join('day %d: the caravan reached the oasis and traded salt for silk.\n' % d
                      for d in range(1, 25))


def say(text):
    print('[demo-server] %s' % text, flush=True)


class DemoServer:
    def __init__(self, opts):
        self.opts = opts
        self.fmt = opts.format
        self.sessions = 0
        self.done = None

    def encode(self, msg_id, body, flag=0, extra=0):
        if self.fmt == 'g':
            return gs.encode_g(msg_id, body, msg_type=1, flag=flag, extra=extra)
        return gs.encode_t(msg_id, body)

    async def session(self, reader, writer):
        self.sessions += 1
        number = self.sessions
        say('connection %d from %s' % (number, writer.get_extra_info('peername')[0]))
        framer = gs.Framer(self.fmt)
        closed_by_us = False
        try:
            while not closed_by_us:
                data = await reader.read(65536)
                if not data:
                    break
                for frame in framer.feed(data):
                    msg = gs.decode(self.fmt, frame)
                    if msg['id'] != LOGIN:
                        say('echo of message %d (%d bytes)' % (msg['id'], len(msg['body'])))
                        writer.write(frame)
                        continue
                    name = msg['body'].decode('utf-8', 'replace') or 'player'
                    say('login of "%s" on connection %d' % (name, number))
                    if number == 1:
                        self.first_session(writer, name)
                        await writer.drain()
                        await asyncio.sleep(self.opts.break_after)
                        say('closing connection %d once, to show a reconnect' % number)
                        closed_by_us = True
                        break
                    writer.write(self.encode(WELCOME, ('welcome back, %s' % name).encode()))
                await writer.drain()
        except gs.FramingError as e:
            say('connection %d sent bytes that cannot be framed (%s)' % (number, e))
        except ConnectionError:
            pass
        writer.close()
        if not closed_by_us:
            say('connection %d closed by the demo; exiting' % number)
            self.done.set()

    def first_session(self, writer, name):
        writer.write(self.encode(WELCOME, ('welcome, %s' % name).encode()))
        writer.write(self.encode(NEWS, b'the market opens at dawn'))
        text = ZIPPED_TEXT.encode()
        if self.fmt == 'g':
            writer.write(self.encode(NEWS_ZIPPED, zlib.compress(text), flag=1))
            writer.write(self.encode(SCORE, b'score', flag=2, extra=1234))
        else:
            writer.write(self.encode(NEWS_ZIPPED, text))

    async def serve(self):
        self.done = asyncio.Event()
        server = await asyncio.start_server(self.session, self.opts.host, self.opts.port)
        port = server.sockets[0].getsockname()[1]
        if self.opts.port_file:
            tmp = self.opts.port_file + '.tmp'
            with open(tmp, 'w') as f:
                f.write('%d\n' % port)
            os.replace(tmp, self.opts.port_file)  # readers never see half a number
        say('listening on %s:%d (format %s)' % (self.opts.host, port, self.fmt.upper()))
        try:
            await asyncio.wait_for(self.done.wait(), self.opts.timeout)
        except asyncio.TimeoutError:
            say('%g s are up; exiting' % self.opts.timeout)
        server.close()


def main():
    parser = argparse.ArgumentParser(description='loopback game server for the demo')
    parser.add_argument('--host', default='127.0.0.1', choices=gs.LOOPBACK)
    parser.add_argument('--port', type=int, default=37410)
    parser.add_argument('--port-file')
    parser.add_argument('--format', default='g', choices=('g', 't'))
    parser.add_argument('--timeout', type=float, default=30.0)
    parser.add_argument('--break-after', type=float, default=0.5)
    opts = parser.parse_args()
    try:
        asyncio.run(DemoServer(opts).serve())
    except OSError as e:
        say('cannot listen on %s:%d: %s' % (opts.host, opts.port, e))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
