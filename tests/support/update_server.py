#!/usr/bin/env python3
"""An update server for the tests: serves a folder over HTTP or HTTPS on
127.0.0.1 with the standard library's http.server, prints "PORT <n>" once it
listens and appends each request path to --log.

  --dir D        the folder served
  --log F        request paths, one a line
  --cert C --key K   HTTPS with that certificate and key
  --redirect A=B     a GET of /A answers 301 with Location /B
  --silent           accepts connections and never answers
  --stall-after N    sends the headers and N bytes of a file, then nothing
  --flood N          answers every GET with N bytes made on the fly
  --no-length        with --flood: announces no length (the end is the close)
  --drip S           answers every GET with a long body, one byte every S seconds
"""
import argparse
import functools
import http.server
import socket
import ssl
import sys
import threading
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dir", default=".")
    ap.add_argument("--log")
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--redirect", action="append", default=[])
    ap.add_argument("--silent", action="store_true")
    ap.add_argument("--stall-after", type=int, default=-1)
    ap.add_argument("--flood", type=int, default=-1)
    ap.add_argument("--no-length", action="store_true")
    ap.add_argument("--drip", type=float, default=-1)
    args = ap.parse_args()

    if args.silent:
        srv = socket.socket()
        srv.bind(("127.0.0.1", 0))
        srv.listen(16)
        print("PORT %d" % srv.getsockname()[1], flush=True)
        held = []
        while True:
            conn, _ = srv.accept()
            held.append(conn)  # never answered, never closed

    redirects = dict(r.split("=", 1) for r in args.redirect)

    class Handler(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *a):
            pass

        def do_GET(self):
            if args.log:
                with open(args.log, "a") as f:
                    f.write(self.path + "\n")
            name = self.path.lstrip("/")
            if name in redirects:
                self.send_response(301)
                self.send_header("Location", "/" + redirects[name])
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if args.flood >= 0 or args.drip >= 0:
                self.send_response(200)
                self.send_header("Content-Type", "text/plain")
                if args.drip >= 0 or not args.no_length:
                    self.send_header("Content-Length", str(args.flood if args.flood >= 0 else 1000))
                self.end_headers()
                try:
                    if args.drip >= 0:
                        for _ in range(1000):
                            self.wfile.write(b"6")
                            self.wfile.flush()
                            time.sleep(args.drip)
                    else:
                        chunk = b"6.4.4.0|" * 8192
                        left = args.flood
                        while left > 0:
                            self.wfile.write(chunk[:left])
                            left -= len(chunk)
                except OSError:
                    pass
                self.close_connection = True
                return
            if args.stall_after >= 0:
                f = self.send_head()
                if f:
                    self.wfile.write(f.read(args.stall_after))
                    self.wfile.flush()
                    time.sleep(3600)
                return
            super().do_GET()

    handler = functools.partial(Handler, directory=args.dir)
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    httpd.daemon_threads = True
    if args.cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.cert, args.key)
        httpd.socket = ctx.wrap_socket(httpd.socket, server_side=True)
    print("PORT %d" % httpd.server_address[1], flush=True)
    httpd.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
