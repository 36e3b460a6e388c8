#!/usr/bin/env python3
"""Serves the demo game's update on loopback (tools/run-demo.sh starts it).

Usage: serve_update.py [--port 0] [--port-file PATH] [--root DIR]
                       [--version 2] [--timeout 60]

At start it builds, under --root (default build/demo-update):
  version.xml   the version file of AutoUpgradeHelper: the root carries the
                base URL of the files ("url", this server's /files) and the
                version (--version); one <file path=".." md5=".."/> per file
                of tools/demo_update/files/, with the MD5 of its bytes
  files/...     a copy of tools/demo_update/files/
  pack.zip      a zip pack of tools/demo_update/pack/ with a folder entry
                before the files of each folder (what NewResUpdater and the
                other pack updaters download and unpack), stored without
                compression: a pack below 1 KiB counts as broken; the demo
                passes an empty digest, which accepts any complete download
Then it serves --root over HTTP/1.1 on 127.0.0.1 (--port 0 picks a free
port; --port-file gets the port once it listens) and exits after --timeout
seconds.

To build the same by hand: put the files in a folder, write version.xml as
above (md5sum gives the digests), and zip the pack folder with its folder
entries, e.g. `cd pack && zip -r ../pack.zip update_demo`.
"""

import argparse
import hashlib
import http.server
import os
import shutil
import sys
import threading
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))


def build(root, base_url, version):
    if os.path.isdir(root):
        shutil.rmtree(root)
    shutil.copytree(os.path.join(HERE, 'files'), os.path.join(root, 'files'))
    entries = []
    files_dir = os.path.join(root, 'files')
    for folder, _, names in sorted(os.walk(files_dir)):
        for name in sorted(names):
            full = os.path.join(folder, name)
            rel = os.path.relpath(full, files_dir).replace(os.sep, '/')
            with open(full, 'rb') as f:
                entries.append((rel, hashlib.md5(f.read()).hexdigest()))
    lines = ['<version url="%s/files" version="%d">' % (base_url, version)]
    lines += ['  <file path="%s" md5="%s"/>' % e for e in entries]
    lines.append('</version>')
    with open(os.path.join(root, 'version.xml'), 'w') as f:
        f.write('\n'.join(lines) + '\n')

    pack_dir = os.path.join(HERE, 'pack')
    with zipfile.ZipFile(os.path.join(root, 'pack.zip'), 'w', zipfile.ZIP_STORED) as z:
        for folder, dirs, names in os.walk(pack_dir):
            dirs.sort()
            rel = os.path.relpath(folder, pack_dir).replace(os.sep, '/')
            if rel != '.':
                z.writestr(rel + '/', b'')
            for name in sorted(names):
                arc = name if rel == '.' else rel + '/' + name
                z.write(os.path.join(folder, name), arc)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, fmt, *args):
        sys.stderr.write('[demo update server] ' + (fmt % args) + '\n')


def main():
    sys.dont_write_bytecode = True
    parser = argparse.ArgumentParser()
    parser.add_argument('--port', type=int, default=0)
    parser.add_argument('--port-file')
    parser.add_argument('--root', default=os.path.join(HERE, '..', '..', 'build', 'demo-update'))
    parser.add_argument('--version', type=int, default=2)
    parser.add_argument('--timeout', type=float, default=60)
    args = parser.parse_args()

    root = os.path.abspath(args.root)
    handler = lambda *a, **k: QuietHandler(*a, directory=root, **k)  # noqa: E731
    server = http.server.ThreadingHTTPServer(('127.0.0.1', args.port), handler)
    port = server.server_address[1]
    build(root, 'http://127.0.0.1:%d' % port, args.version)
    if args.port_file:
        tmp = args.port_file + '.tmp'
        with open(tmp, 'w') as f:
            f.write('%d\n' % port)
        os.replace(tmp, args.port_file)
    print('port %d' % port, flush=True)
    threading.Timer(args.timeout, server.shutdown).start()
    server.serve_forever()


if __name__ == '__main__':
    main()
