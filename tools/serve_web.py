#!/usr/bin/python3
"""Serve a folder of static files on 127.0.0.1, for the web version.

usage: serve_web.py FOLDER PORT    (PORT 0: any free port)

Prints one line "Serving FOLDER on http://127.0.0.1:PORT/" once it listens,
then serves until it is stopped (Ctrl+C or a signal).
"""
import functools
import http.server
import signal
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".mjs": "text/javascript",
    }

    def end_headers(self):
        # A rebuilt page is seen at the next reload.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, fmt, *args):
        pass


def main():
    if len(sys.argv) != 3 or not sys.argv[2].isdigit() or int(sys.argv[2]) > 65535:
        sys.stderr.write("usage: serve_web.py FOLDER PORT\n")
        return 2
    folder, port = sys.argv[1], int(sys.argv[2])
    handler = functools.partial(Handler, directory=folder)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    except OSError as e:
        sys.stderr.write(f"cannot serve on 127.0.0.1:{port}: {e.strerror}\n")
        return 1
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print(f"Serving {folder} on http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
