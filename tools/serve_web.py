#!/usr/bin/python3
"""Serve a folder of static files on 127.0.0.1, for the web version.

usage: serve_web.py FOLDER PORT    (PORT 0: any free port)

Prints one line "Serving FOLDER on http://127.0.0.1:PORT/" once it listens,
then serves until it is stopped (Ctrl+C or a signal).

A file with a gzip copy beside it (NAME.gz, as the web build writes them, and
no older than NAME) is sent as that copy to a browser that takes gzip, with
Content-Encoding: gzip and NAME's own Content-Type; every answer for such a
file says Vary: Accept-Encoding.
"""
import email.utils
import functools
import http.server
import os
import signal
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".mjs": "text/javascript",
        ".webmanifest": "application/manifest+json",
    }
    has_copy = False

    def takes_gzip(self):
        """Whether the request's Accept-Encoding takes gzip (a q of 0 refuses it)."""
        named, star = None, None
        for part in self.headers.get("Accept-Encoding", "").split(","):
            name, _, params = part.strip().partition(";")
            q = 1.0
            for param in params.split(";"):
                key, _, value = param.strip().partition("=")
                if key.strip().lower() == "q":
                    try:
                        q = float(value)
                    except ValueError:
                        q = 0.0
            name = name.strip().lower()
            if name in ("gzip", "x-gzip"):
                named = q > 0 if named is None else named or q > 0
            elif name == "*":
                star = q > 0
        return named if named is not None else bool(star)

    def send_head(self):
        self.has_copy = False
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            if not self.path.split("?", 1)[0].split("#", 1)[0].endswith("/"):
                return super().send_head()  # the redirect to the folder's own address
            path = os.path.join(path, "index.html")
        copy = path + ".gz"
        try:
            fresh = os.path.isfile(path) and os.stat(copy).st_mtime >= os.stat(path).st_mtime
        except OSError:
            fresh = False
        self.has_copy = fresh
        if not fresh or not self.takes_gzip():
            return super().send_head()
        try:
            f = open(copy, "rb")
        except OSError:
            return super().send_head()
        st = os.fstat(f.fileno())
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(st.st_size))
        self.send_header("Last-Modified", email.utils.formatdate(os.stat(path).st_mtime, usegmt=True))
        self.end_headers()
        return f

    def end_headers(self):
        # A rebuilt page is seen at the next reload.
        self.send_header("Cache-Control", "no-cache")
        if self.has_copy:
            self.send_header("Vary", "Accept-Encoding")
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
