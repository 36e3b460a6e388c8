#!/usr/bin/env python3
"""A small game server for the network tests, driven over a control channel.

It speaks both message formats of the game client on loopback only:

  format G: 24-byte little-endian header, then the body
      offset 0  u32 body length L      offset 10 u16 message id
      offset 4  u16 district           offset 12 u32 reserved
      offset 6  u16 header mark (1)    offset 16 u32 body flag (1 zlib body, 2 extra word)
      offset 8  u8  message type       offset 20 u32 extra
      offset 9  u8  net group
  format T: 16-byte big-endian header, then the body
      offset 0 u32 total length (16 + body)   offset 8  u32 user id
      offset 4 u32 message id                 offset 12 u32 session id

Usage: game_server.py [--host 127.0.0.1|::1] [--idle SECONDS] [--g-port N] [--t-port N] [--verbose]

It listens on two ports, one per format (0 picks free ports), and writes one
line to the control channel:  ready host=H g=PORT t=PORT pid=PID

Control channel: standard input and standard output (a pipe, a socket or a
terminal). One command per input line, exactly one reply per command, in
order: "ok [key=value ...]" or "err <text>". Arguments are key=value words;
numbers are decimal or 0x-hex, bytes are hex. Commands run one after the
other, so a waiting command delays the next one. The server exits when the
control channel reaches end of file, on "quit", or when no command has come
for --idle seconds (default 60).

Connections get ids 1, 2, ... in accept order. "conn=N" picks one; without
it a command uses the latest accepted connection.

  ping                                  -> ok
  wait_accept [timeout=S]               next connection not yet reported ->
                                           ok conn=N format=g|t peer=ADDR
  wait_closed [conn=N] [timeout=S]      until the connection has ended -> ok conn=N
  send [conn=N] [id=] [body=HEX | size=N [fill=B]] [count=N]
       [mode=separate|together|split] [chunks=3,10] [gap=MS] [wait=1]
       format G: [type=] [district=] [group=] [mark=1] [reserved=0]
                 [compress=1] [extra=] [flag=] [length=]
       format T: [user=] [session=] [total= (or length=)]
                                        -> ok bytes=N
       count messages, message k carrying id+k. size=N generates N bytes,
       byte i = i % 251 (or all B with fill=B). compress=1 zlib-compresses
       the body and sets flag 1; extra= sets flag 2; flag= overrides both.
       length= overrides the length word, G's L or T's total (the body is
       sent as is).
       mode separate: one write per message; together: all in one write;
       split: each message in writes of the chunk sizes (default 3,10) and
       the rest, gap ms apart (default 50). wait=0 replies once queued.
  raw hex=HEX [conn=N] [wait=1]         writes the bytes as they are
  garbage [conn=N] [size=N]             N bytes 0xff (default: a header's
                                           worth, an impossible length word)
  overlong [conn=N] [length=N]          a header alone declaring a message of
                                           N bytes (default 600000)
  flushed [conn=N] [timeout=S]          until everything queued is written
  echo on|off                           send every received message back
  stall [conn=N] / resume [conn=N]      stop / restart reading the connection
  close [conn=N] [rst=1]                close after the queued writes (rst=1:
                                           abortive close, the peer gets a reset)
  refuse                                stop listening (connects are refused)
  listen                                listen again on the same ports
  received [conn=N] [wait=N] [timeout=S] [brief=1]
                                        waits until N messages are pending
                                        (all connections without conn=), then
                                        reports and forgets them (brief=1:
                                        without the bodies):
                                        ok count=K, then K lines
          msg conn=N format=g len= district= mark= type= group= id= reserved= flag= extra= body=HEX
          msg conn=N format=t total= id= user= session= body=HEX
  status [conn=N]                       ok accepted= open= listening= [and with conn=:
                                           open= bytes_in= bytes_out= errors= stalled=]
  quit                                  ok, then exit

A received stream that cannot be framed (a G header declaring more than
16 MiB, a T total below 16 or above 16 MiB) counts as an error and the
connection is closed.
"""

import argparse
import asyncio
import os
import socket
import struct
import sys
import time
import zlib

G_HEADER = struct.Struct('<IHHBBHIII')
T_HEADER = struct.Struct('>IIII')
assert G_HEADER.size == 24 and T_HEADER.size == 16

MAX_FRAME = 16 * 1024 * 1024
DEFAULT_TIMEOUT = 10.0
MAX_TIMEOUT = 300.0
LOOPBACK = ('127.0.0.1', '::1')


# ---------------------------------------------------------------- formats

def pattern_bytes(size, fill=None):
    if fill is not None:
        return bytes([fill & 0xFF]) * size
    block = bytes(range(251))
    return (block * (size // 251 + 1))[:size]


def encode_g(msg_id, body=b'', msg_type=0, district=0, group=0, mark=1, reserved=0,
             flag=0, extra=0, length=None):
    """One format G message; fields are cut to their widths."""
    L = len(body) if length is None else length
    header = G_HEADER.pack(L & 0xFFFFFFFF, district & 0xFFFF, mark & 0xFFFF, msg_type & 0xFF,
                           group & 0xFF, msg_id & 0xFFFF, reserved & 0xFFFFFFFF,
                           flag & 0xFFFFFFFF, extra & 0xFFFFFFFF)
    return header + body


def encode_t(msg_id, body=b'', user=0, session=0, total=None):
    T = 16 + len(body) if total is None else total
    return T_HEADER.pack(T & 0xFFFFFFFF, msg_id & 0xFFFFFFFF, user & 0xFFFFFFFF,
                         session & 0xFFFFFFFF) + body


def decode_g(frame):
    L, district, mark, msg_type, group, msg_id, reserved, flag, extra = G_HEADER.unpack_from(frame)
    return {'format': 'g', 'len': L, 'district': district, 'mark': mark, 'type': msg_type,
            'group': group, 'id': msg_id, 'reserved': reserved, 'flag': flag, 'extra': extra,
            'body': frame[24:]}


def decode_t(frame):
    total, msg_id, user, session = T_HEADER.unpack_from(frame)
    return {'format': 't', 'total': total, 'id': msg_id, 'user': user, 'session': session,
            'body': frame[16:]}


class FramingError(Exception):
    pass


class Framer:
    """Cuts a received byte stream into whole messages of one format."""

    def __init__(self, fmt):
        self.fmt = fmt
        self.buf = bytearray()

    def feed(self, data):
        self.buf += data
        frames = []
        while True:
            if self.fmt == 'g':
                if len(self.buf) < 24:
                    break
                total = struct.unpack_from('<I', self.buf)[0] + 24
            else:
                if len(self.buf) < 4:
                    break
                total = struct.unpack_from('>I', self.buf)[0]
                if total < 16:
                    raise FramingError('total length %d shorter than the header' % total)
            if total > MAX_FRAME:
                raise FramingError('declared length %d beyond %d' % (total, MAX_FRAME))
            if len(self.buf) < total:
                break
            frames.append(bytes(self.buf[:total]))
            del self.buf[:total]
        return frames


def decode(fmt, frame):
    return decode_g(frame) if fmt == 'g' else decode_t(frame)


def describe(conn_id, msg, brief=False):
    """The control channel's line for one received message (brief: without the body)."""
    if msg['format'] == 'g':
        keys = ('len', 'district', 'mark', 'type', 'group', 'id', 'reserved', 'flag', 'extra')
    else:
        keys = ('total', 'id', 'user', 'session')
    fields = ' '.join('%s=%d' % (k, msg[k]) for k in keys)
    line = 'msg conn=%d format=%s %s' % (conn_id, msg['format'], fields)
    return line if brief else line + ' body=' + msg['body'].hex()


# ------------------------------------------------------------ connections

class CommandError(Exception):
    pass


class Connection(asyncio.Protocol):
    """One accepted client. Writes go through a queue so that commands keep their order."""

    def __init__(self, server, conn_id, fmt):
        self.server = server
        self.id = conn_id
        self.fmt = fmt
        self.framer = Framer(fmt)
        self.transport = None
        self.peer = ''
        self.open = True
        self.stalled = False
        self.bytes_in = 0
        self.bytes_out = 0
        self.errors = 0
        self.closed = asyncio.Event()
        self.jobs = asyncio.Queue()
        self.idle = asyncio.Event()
        self.idle.set()
        self.pending_jobs = 0
        self.can_write = asyncio.Event()
        self.can_write.set()
        self.writer = None

    # protocol callbacks
    def connection_made(self, transport):
        self.transport = transport
        # Pause whenever anything is buffered: a finished write job means the
        # kernel has all its bytes.
        transport.set_write_buffer_limits(high=0)
        sock = transport.get_extra_info('socket')
        try:
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        except OSError:
            pass
        peer = transport.get_extra_info('peername')
        if peer:
            self.peer = ('[%s]:%d' if ':' in peer[0] else '%s:%d') % (peer[0], peer[1])
        self.writer = asyncio.ensure_future(self.write_loop())

    def data_received(self, data):
        self.bytes_in += len(data)
        try:
            frames = self.framer.feed(data)
        except FramingError as e:
            self.errors += 1
            self.server.log('conn %d: framing error: %s; closing' % (self.id, e))
            self.transport.abort()
            return
        for frame in frames:
            self.server.on_message(self, decode(self.fmt, frame))
            if self.server.echo:
                self.enqueue([(frame, 0)])

    def eof_received(self):
        return False  # close our side as well

    def connection_lost(self, exc):
        self.open = False
        self.can_write.set()
        self.closed.set()
        self.server.cond_changed()

    def pause_writing(self):
        self.can_write.clear()

    def resume_writing(self):
        self.can_write.set()

    # writes
    def enqueue(self, chunks, close=None):
        """chunks: (bytes, delay seconds after); close: None, 'fin' or 'rst'. -> future."""
        done = asyncio.get_running_loop().create_future()
        if self.writer is None and not self.open:  # its set-up failed: no writer will come
            done.set_result((0, 'connection %d closed' % self.id))
            return done
        self.pending_jobs += 1
        self.idle.clear()
        self.jobs.put_nowait((chunks, close, done))
        return done

    async def write_loop(self):
        while True:
            chunks, close, done = await self.jobs.get()
            written = 0
            error = None
            try:
                for data, delay in chunks:
                    if not self.open:
                        raise CommandError('connection %d closed' % self.id)
                    if data:
                        self.transport.write(data)
                        written += len(data)
                        self.bytes_out += len(data)
                    await self.can_write.wait()
                    if delay > 0:
                        await asyncio.sleep(delay)
                if close and self.open:
                    if close == 'rst':
                        sock = self.transport.get_extra_info('socket')
                        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
                        self.transport.abort()
                    else:
                        self.transport.close()
                    await self.closed.wait()
            except CommandError as e:
                error = str(e)
            except (OSError, RuntimeError) as e:
                error = 'write failed: %s' % e
            if not done.done():
                done.set_result((written, error))
            self.pending_jobs -= 1
            if self.pending_jobs == 0:
                self.idle.set()


# ----------------------------------------------------------------- server

def parse_args(words):
    args, positional = {}, []
    for w in words:
        if '=' in w:
            k, v = w.split('=', 1)
            args[k] = v
        else:
            positional.append(w)
    return args, positional


def num(args, key, default=None):
    if key not in args:
        return default
    try:
        return int(args[key], 0)
    except ValueError:
        raise CommandError('bad number %s=%s' % (key, args[key]))


def seconds(args):
    try:
        t = float(args.get('timeout', DEFAULT_TIMEOUT))
    except ValueError:
        raise CommandError('bad timeout')
    return max(0.0, min(t, MAX_TIMEOUT))


def hexbytes(args, key):
    try:
        return bytes.fromhex(args.get(key, ''))
    except ValueError:
        raise CommandError('bad hex in %s' % key)


class GameServer:
    def __init__(self, host, ports, idle, verbose):
        self.host = host
        self.ports = dict(ports)  # format -> port
        self.idle_limit = idle
        self.verbose = verbose
        self.listeners = {}       # format -> (socket, accept task)
        self.conns = {}
        self.next_id = 1
        self.unreported = []      # accepted, not yet returned by wait_accept
        self.inbox = []           # (conn id, decoded message)
        self.echo = False
        self.changed = None
        self.last_activity = time.monotonic()
        self.busy = False
        self.stopping = None

    def log(self, text):
        if self.verbose:
            sys.stderr.write('game_server: %s\n' % text)
            sys.stderr.flush()

    def cond_changed(self):
        self.changed.set()

    async def wait_for(self, predicate, timeout):
        """Waits until predicate() holds, re-checking on every state change."""
        deadline = time.monotonic() + timeout
        while not predicate():
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            self.changed.clear()
            try:
                await asyncio.wait_for(self.changed.wait(), left)
            except asyncio.TimeoutError:
                pass
        return True

    # listening
    def open_listener(self, fmt):
        family = socket.AF_INET6 if ':' in self.host else socket.AF_INET
        sock = socket.socket(family, socket.SOCK_STREAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        if family == socket.AF_INET6:
            sock.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        try:
            sock.bind((self.host, self.ports.get(fmt, 0)))
            sock.listen(64)
        except OSError:
            sock.close()
            raise
        sock.setblocking(False)
        self.ports[fmt] = sock.getsockname()[1]
        task = asyncio.ensure_future(self.accept_loop(sock, fmt))
        self.listeners[fmt] = (sock, task)

    def close_listeners(self):
        for sock, task in self.listeners.values():
            task.cancel()
            sock.close()
        self.listeners = {}

    async def accept_loop(self, sock, fmt):
        loop = asyncio.get_running_loop()
        while True:
            try:
                client, _ = await loop.sock_accept(sock)
            except asyncio.CancelledError:
                raise
            except OSError as e:
                self.log('accept failed: %s' % e)
                await asyncio.sleep(0.05)
                continue
            conn = Connection(self, self.next_id, fmt)
            self.next_id += 1
            self.conns[conn.id] = conn
            try:
                await loop.connect_accepted_socket(lambda: conn, client)
            except OSError as e:
                conn.open = False
                client.close()
                self.log('conn %d: setup failed: %s' % (conn.id, e))
            # Reported only now, with its transport and peer address in place.
            self.unreported.append(conn.id)
            self.log('conn %d (%s) accepted from %s' % (conn.id, fmt, conn.peer))
            self.cond_changed()

    def on_message(self, conn, msg):
        self.inbox.append((conn.id, msg))
        self.cond_changed()

    # commands
    def pick(self, args):
        if 'conn' in args:
            cid = num(args, 'conn')
            if cid in self.conns:
                return self.conns[cid]
            if cid != 0:
                raise CommandError('no connection %d' % cid)
        if not self.conns:
            raise CommandError('no connection')
        return self.conns[max(self.conns)]

    async def finish(self, conn, future, wait):
        if not wait:
            return 'ok queued'
        written, error = await future
        if error:
            raise CommandError(error)
        return 'ok bytes=%d' % written

    def build_messages(self, conn, args):
        count = num(args, 'count', 1)
        if count < 1:
            raise CommandError('count must be at least 1')
        if 'size' in args:
            body = pattern_bytes(num(args, 'size'), num(args, 'fill'))
        else:
            body = hexbytes(args, 'body')
        msg_id = num(args, 'id', 1)
        messages = []
        if conn.fmt == 'g':
            extra = num(args, 'extra')
            flag = 0
            if num(args, 'compress', 0):
                body = zlib.compress(body)
                flag = 1
            elif extra is not None:
                flag = 2
            flag = num(args, 'flag', flag)
            for k in range(count):
                messages.append(encode_g(msg_id + k, body, num(args, 'type', 0), num(args, 'district', 0),
                                         num(args, 'group', 0), num(args, 'mark', 1),
                                         num(args, 'reserved', 0), flag, extra or 0,
                                         num(args, 'length')))
        else:
            for key in ('compress', 'extra', 'flag', 'type', 'district', 'group', 'mark', 'reserved'):
                if key in args:
                    raise CommandError('%s has no meaning in format T' % key)
            total = num(args, 'total', num(args, 'length'))
            for k in range(count):
                messages.append(encode_t(msg_id + k, body, num(args, 'user', 0), num(args, 'session', 0), total))
        return messages

    async def cmd_send(self, args, positional):
        conn = self.pick(args)
        messages = self.build_messages(conn, args)
        mode = args.get('mode', 'separate')
        gap = num(args, 'gap', 50) / 1000.0
        if mode == 'separate':
            chunks = [(m, 0) for m in messages]
        elif mode == 'together':
            chunks = [(b''.join(messages), 0)]
        elif mode == 'split':
            try:
                sizes = [int(s, 0) for s in args.get('chunks', '3,10').split(',') if s]
            except ValueError:
                raise CommandError('bad chunks')
            chunks = []
            for m in messages:
                pos = 0
                for s in sizes:
                    if pos < len(m):
                        chunks.append((m[pos:pos + s], gap))
                        pos += s
                if pos < len(m):
                    chunks.append((m[pos:], gap))
            if chunks:
                chunks[-1] = (chunks[-1][0], 0)
        else:
            raise CommandError('unknown mode %s' % mode)
        return await self.finish(conn, conn.enqueue(chunks), num(args, 'wait', 1))

    async def cmd_raw(self, args, positional):
        conn = self.pick(args)
        return await self.finish(conn, conn.enqueue([(hexbytes(args, 'hex'), 0)]), num(args, 'wait', 1))

    async def cmd_garbage(self, args, positional):
        conn = self.pick(args)
        size = num(args, 'size', 24 if conn.fmt == 'g' else 16)
        return await self.finish(conn, conn.enqueue([(b'\xff' * size, 0)]), num(args, 'wait', 1))

    async def cmd_overlong(self, args, positional):
        conn = self.pick(args)
        length = num(args, 'length', 600000)
        if conn.fmt == 'g':
            data = encode_g(1, b'', length=max(0, length - 24))
        else:
            data = encode_t(1, b'', total=length)
        return await self.finish(conn, conn.enqueue([(data, 0)]), num(args, 'wait', 1))

    async def cmd_close(self, args, positional):
        conn = self.pick(args)
        how = 'rst' if num(args, 'rst', 0) else 'fin'
        written, error = await conn.enqueue([], close=how)
        return 'ok conn=%d' % conn.id

    async def cmd_flushed(self, args, positional):
        conn = self.pick(args)
        try:
            await asyncio.wait_for(conn.idle.wait(), seconds(args))
        except asyncio.TimeoutError:
            raise CommandError('timeout')
        return 'ok conn=%d' % conn.id

    async def cmd_stall(self, args, positional):
        conn = self.pick(args)
        if conn.open and conn.transport and not conn.stalled:
            conn.transport.pause_reading()
        conn.stalled = True
        return 'ok conn=%d' % conn.id

    async def cmd_resume(self, args, positional):
        conn = self.pick(args)
        if conn.open and conn.transport and conn.stalled:
            conn.transport.resume_reading()
        conn.stalled = False
        return 'ok conn=%d' % conn.id

    async def cmd_echo(self, args, positional):
        word = positional[0] if positional else args.get('on', 'on')
        if word not in ('on', 'off', '1', '0'):
            raise CommandError('echo on|off')
        self.echo = word in ('on', '1')
        return 'ok echo=%d' % int(self.echo)

    async def cmd_refuse(self, args, positional):
        self.close_listeners()
        return 'ok'

    async def cmd_listen(self, args, positional):
        if not self.listeners:
            try:
                for fmt in ('g', 't'):
                    self.open_listener(fmt)
            except OSError as e:
                self.close_listeners()
                raise CommandError('listen failed: %s' % e)
        return 'ok g=%d t=%d' % (self.ports['g'], self.ports['t'])

    async def cmd_wait_accept(self, args, positional):
        if not await self.wait_for(lambda: self.unreported, seconds(args)):
            raise CommandError('timeout')
        conn = self.conns[self.unreported.pop(0)]
        return 'ok conn=%d format=%s peer=%s' % (conn.id, conn.fmt, conn.peer)

    async def cmd_wait_closed(self, args, positional):
        conn = self.pick(args)
        if not await self.wait_for(lambda: not conn.open, seconds(args)):
            raise CommandError('timeout')
        return 'ok conn=%d' % conn.id

    async def cmd_received(self, args, positional):
        cid = num(args, 'conn', 0)
        if cid and cid not in self.conns:
            raise CommandError('no connection %d' % cid)
        wanted = num(args, 'wait', 0)

        def mine():
            return [(c, m) for c, m in self.inbox if not cid or c == cid]

        if not await self.wait_for(lambda: len(mine()) >= wanted, seconds(args)):
            raise CommandError('timeout: %d of %d messages' % (len(mine()), wanted))
        taken = mine()
        self.inbox = [(c, m) for c, m in self.inbox if cid and c != cid]
        brief = bool(num(args, 'brief', 0))
        return '\n'.join(['ok count=%d' % len(taken)] + [describe(c, m, brief) for c, m in taken])

    async def cmd_status(self, args, positional):
        line = 'ok accepted=%d open=%d listening=%d' % (
            self.next_id - 1, sum(1 for c in self.conns.values() if c.open), int(bool(self.listeners)))
        if 'conn' in args:
            c = self.pick(args)
            line += ' conn=%d format=%s open=%d bytes_in=%d bytes_out=%d errors=%d stalled=%d' % (
                c.id, c.fmt, int(c.open), c.bytes_in, c.bytes_out, c.errors, int(c.stalled))
        return line

    async def cmd_ping(self, args, positional):
        return 'ok'

    async def cmd_quit(self, args, positional):
        self.stopping.set()
        return 'ok'

    async def run_command(self, line):
        words = line.split()
        if not words:
            return None
        handler = getattr(self, 'cmd_' + words[0], None)
        if handler is None:
            return 'err unknown command %s' % words[0]
        args, positional = parse_args(words[1:])
        try:
            return await handler(args, positional)
        except CommandError as e:
            return 'err %s' % e
        except Exception as e:  # a fault here must not end the control channel
            return 'err internal %s: %s' % (type(e).__name__, e)

    # control channel
    async def control_loop(self, lines):
        while True:
            line = await lines.get()
            if line is None:
                break
            self.busy = True
            self.last_activity = time.monotonic()
            reply = await self.run_command(line.decode('utf-8', 'replace'))
            if reply is not None:
                write_out(reply + '\n')
            self.busy = False
            self.last_activity = time.monotonic()
            if self.stopping.is_set():
                break
        self.stopping.set()

    async def idle_watch(self):
        while True:
            await asyncio.sleep(0.2)
            if not self.busy and time.monotonic() - self.last_activity > self.idle_limit:
                self.log('idle for %g s; exiting' % self.idle_limit)
                self.stopping.set()
                return

    async def serve(self):
        self.changed = asyncio.Event()
        self.stopping = asyncio.Event()
        for fmt in ('g', 't'):
            self.open_listener(fmt)
        lines = start_control_reader()
        write_out('ready host=%s g=%d t=%d pid=%d\n' % (self.host, self.ports['g'], self.ports['t'], os.getpid()))
        tasks = [asyncio.ensure_future(self.control_loop(lines)), asyncio.ensure_future(self.idle_watch())]
        await self.stopping.wait()
        for t in tasks:
            t.cancel()
        self.close_listeners()
        for c in self.conns.values():
            if c.writer:
                c.writer.cancel()
            if c.open and c.transport:
                c.transport.abort()
        await asyncio.sleep(0)


def write_out(text):
    # Plain blocking writes on descriptor 1: the reader is the test, waiting for this line.
    data = text.encode()
    while data:
        try:
            n = os.write(1, data)
        except BrokenPipeError:
            return
        data = data[n:]


def start_control_reader():
    """Lines of descriptor 0 into a queue; None marks the end of the channel."""
    loop = asyncio.get_running_loop()
    lines = asyncio.Queue()
    pending = bytearray()

    def readable():
        nonlocal pending
        try:
            data = os.read(0, 1 << 16)
        except BlockingIOError:
            return
        except OSError:
            data = b''
        if not data:
            loop.remove_reader(0)
            if pending:
                lines.put_nowait(bytes(pending))
            lines.put_nowait(None)
            return
        pending += data
        while True:
            nl = pending.find(b'\n')
            if nl < 0:
                break
            lines.put_nowait(bytes(pending[:nl]).rstrip(b'\r'))
            del pending[:nl + 1]

    # add_reader leaves the descriptor blocking: read() on a readable pipe,
    # socket or terminal returns what is there without waiting.
    loop.add_reader(0, readable)
    return lines


def main(argv=None):
    parser = argparse.ArgumentParser(description='loopback game server for the network tests')
    parser.add_argument('--host', default='127.0.0.1', choices=LOOPBACK)
    parser.add_argument('--idle', type=float, default=60.0)
    parser.add_argument('--g-port', type=int, default=0)
    parser.add_argument('--t-port', type=int, default=0)
    parser.add_argument('--verbose', action='store_true')
    opts = parser.parse_args(argv)
    server = GameServer(opts.host, {'g': opts.g_port, 't': opts.t_port}, opts.idle, opts.verbose)
    try:
        asyncio.run(server.serve())
    except OSError as e:
        write_out('err cannot listen: %s\n' % e)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
