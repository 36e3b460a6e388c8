#!/usr/bin/env python3
"""A misbehaving HTTP server for the download tests (what nginx cannot do).

Usage: bad_http_server.py [--idle SECONDS]

It listens on a free 127.0.0.1 port, writes "port N" as its first line on
standard output, and exits after SECONDS (default 120) without a request, or
when killed. The C++ driver is tests/servers/http/BadHttpServer.h.

Every body is the pattern of its size: byte i is 'a' + i % 26. GET and HEAD
are answered (HEAD: the same headers, no body). Paths (n, k: byte counts):

  /pack/n              a well-behaved file: Content-Length, Range (206 with
                       Content-Range; 416 when the range starts at or past n)
  /norange/n           ignores Range: always 200 with the whole file
  /badrange/n          answers any Range with a 206 whose Content-Range
                       starts at 0 (a misplaced range)
  /rangeerror/n/code   a Range request gets status `code` (with an error
                       page of 1500 bytes); a plain request gets the file
  /http10/n            "HTTP/1.0 200 OK" with Content-Length
  /http10close/n       "HTTP/1.0 200 OK" without a length, closed at the end
  /chunked/n           HTTP/1.1 200, chunked, no Content-Length
  /chunkedcut/n        chunked, closed before the last chunk
  /longer/n            Content-Length n + 100, n bytes sent, then closed
  /shorter/n           Content-Length n - 100 (at least 0), n bytes sent
  /close/n/k           Content-Length n, closed after k bytes
  /stall/n             Content-Length n, 10 bytes, then silence (60 s at most)
  /stallhead           accepts the connection and never answers (60 s)
  /lower/n             header names in lower case ("content-length")
  /mismatch/key/n/bad[/name]  the first `bad` requests for `key` announce n + 7
                       bytes in a chunked body of n bytes (Content-Length
                       beside Transfer-Encoding), later ones are correct;
                       name (ignored) gives the client a file name
  /status/code[/n]     that status with an n-byte body (default 1500)
  /redirect/code/rest  status `code` with "Location: /rest"
  /_count/rest         the number of requests answered so far for "/rest"
                       (as text)
"""

import argparse
import os
import socket
import socketserver
import sys
import threading
import time

LETTERS = b'abcdefghijklmnopqrstuvwxyz'
REASONS = {200: 'OK', 206: 'Partial Content', 301: 'Moved Permanently', 302: 'Found',
           304: 'Not Modified', 403: 'Forbidden', 404: 'Not Found', 416: 'Range Not Satisfiable',
           500: 'Internal Server Error', 503: 'Service Unavailable'}

_lock = threading.Lock()
_counts = {}
_last_request = [time.monotonic()]


def pattern(n, start=0):
    if n <= 0:
        return b''
    reps = (start % 26 + n) // 26 + 2
    return (LETTERS * reps)[start % 26:start % 26 + n]


def count(path):
    with _lock:
        _counts[path] = _counts.get(path, 0) + 1
        return _counts[path]


class Handler(socketserver.BaseRequestHandler):
    def setup(self):
        self.request.settimeout(70)

    def read_request(self):
        data = b''
        while b'\r\n\r\n' not in data:
            chunk = self.request.recv(4096)
            if not chunk:
                return None
            data += chunk
            if len(data) > 65536:
                return None
        head = data.split(b'\r\n\r\n', 1)[0].decode('latin-1')
        lines = head.split('\r\n')
        parts = lines[0].split(' ')
        if len(parts) < 2:
            return None
        headers = {}
        for line in lines[1:]:
            if ':' in line:
                k, v = line.split(':', 1)
                headers[k.strip().lower()] = v.strip()
        return parts[0], parts[1], headers

    def send(self, data):
        try:
            self.request.sendall(data)
            return True
        except OSError:
            return False

    def respond(self, status, headers, body, version='HTTP/1.1', head=False):
        lines = ['%s %d %s' % (version, status, REASONS.get(status, 'Status'))]
        lines += ['%s: %s' % kv for kv in headers]
        out = ('\r\n'.join(lines) + '\r\n\r\n').encode('latin-1')
        self.send(out if head else out + body)

    def handle(self):
        req = self.read_request()
        if req is None:
            return
        method, path, headers = req
        _last_request[0] = time.monotonic()
        head = method == 'HEAD'
        seg = [s for s in path.split('?', 1)[0].split('/') if s]
        if not seg:
            return self.respond(404, [('Content-Length', '0'), ('Connection', 'close')], b'', head=head)
        if seg[0] != '_count':
            count(path)
        try:
            self.route(seg, path, headers, head)
        except (ValueError, IndexError):
            self.respond(400, [('Content-Length', '0'), ('Connection', 'close')], b'', head=head)

    def parse_range(self, headers, n):
        r = headers.get('range', '')
        if not r.startswith('bytes='):
            return None
        first_range = r[6:].split(',')[0]
        first, _, last = first_range.partition('-')
        start = int(first) if first else 0
        end = int(last) if last else n - 1
        return start, min(end, n - 1)

    def route(self, seg, path, headers, head):
        kind = seg[0]
        close = ('Connection', 'close')
        if kind == '_count':
            with _lock:
                body = str(_counts.get('/' + '/'.join(seg[1:]), 0)).encode()
            return self.respond(200, [('Content-Length', str(len(body))), close], body)
        if kind in ('pack', 'norange', 'badrange', 'rangeerror'):
            n = int(seg[1])
            rng = self.parse_range(headers, n)
            if rng is None or kind == 'norange':
                return self.respond(200, [('Content-Length', str(n)), ('Accept-Ranges', 'bytes'), close],
                                    pattern(n), head=head)
            if kind == 'rangeerror':
                code = int(seg[2])
                return self.respond(code, [('Content-Length', '1500'), close], pattern(1500), head=head)
            start, end = rng
            if kind == 'badrange':
                start, end = 0, n - 1
            if start >= n:
                return self.respond(416, [('Content-Range', 'bytes */%d' % n), ('Content-Length', '0'), close],
                                    b'', head=head)
            body = pattern(end - start + 1, start)
            return self.respond(206, [('Content-Range', 'bytes %d-%d/%d' % (start, end, n)),
                                      ('Content-Length', str(len(body))), close], body, head=head)
        if kind == 'http10':
            n = int(seg[1])
            return self.respond(200, [('Content-Length', str(n))], pattern(n), version='HTTP/1.0', head=head)
        if kind == 'http10close':
            return self.respond(200, [], pattern(int(seg[1])), version='HTTP/1.0', head=head)
        if kind in ('chunked', 'chunkedcut', 'mismatch'):
            if kind == 'mismatch':
                key, n, bad = seg[1], int(seg[2]), int(seg[3])
                nth = count('mismatch:' + key)
                extra = [('Content-Length', str(n + 7))] if nth <= bad else []
            else:
                n = int(seg[1])
                extra = []
            self.respond(200, [('Transfer-Encoding', 'chunked'), close] + extra, b'', head=head)
            if head:
                return
            body = pattern(n)
            for i in range(0, n, 1000):
                piece = body[i:i + 1000]
                if not self.send(b'%x\r\n' % len(piece) + piece + b'\r\n'):
                    return
            if kind != 'chunkedcut':
                self.send(b'0\r\n\r\n')
            return
        if kind == 'longer':
            n = int(seg[1])
            return self.respond(200, [('Content-Length', str(n + 100)), close], pattern(n), head=head)
        if kind == 'shorter':
            n = int(seg[1])
            return self.respond(200, [('Content-Length', str(max(0, n - 100))), close], pattern(n), head=head)
        if kind == 'close':
            n, k = int(seg[1]), int(seg[2])
            return self.respond(200, [('Content-Length', str(n)), close], pattern(k), head=head)
        if kind == 'stall':
            n = int(seg[1])
            self.respond(200, [('Content-Length', str(n)), close], b'' if head else pattern(min(10, n)), head=head)
            return self.stall()
        if kind == 'stallhead':
            return self.stall()
        if kind == 'lower':
            n = int(seg[1])
            lines = 'HTTP/1.1 200 OK\r\ncontent-length: %d\r\nconnection: close\r\n\r\n' % n
            return self.send(lines.encode() + (b'' if head else pattern(n)))
        if kind == 'status':
            code = int(seg[1])
            n = int(seg[2]) if len(seg) > 2 else 1500
            return self.respond(code, [('Content-Length', str(n)), close], pattern(n), head=head)
        if kind == 'redirect':
            code = int(seg[1])
            return self.respond(code, [('Location', '/' + '/'.join(seg[2:])), ('Content-Length', '5'), close],
                                b'moved', head=head)
        return self.respond(404, [('Content-Length', '0'), close], b'', head=head)

    def stall(self):
        # Silence until the client goes away (or 60 s pass).
        self.request.settimeout(1)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            try:
                if not self.request.recv(1024):
                    return
            except socket.timeout:
                continue
            except OSError:
                return


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--idle', type=float, default=120)
    args = parser.parse_args()
    server = Server(('127.0.0.1', 0), Handler)
    print('port %d' % server.server_address[1], flush=True)

    def watchdog():
        while True:
            time.sleep(0.5)
            if time.monotonic() - _last_request[0] > args.idle:
                os._exit(0)
            if os.getppid() == 1:  # the driver is gone
                os._exit(0)

    threading.Thread(target=watchdog, daemon=True).start()
    server.serve_forever(poll_interval=0.2)


if __name__ == '__main__':
    sys.exit(main())
