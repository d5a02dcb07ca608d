#!/usr/bin/python3
"""An SMTP server for the tests on 127.0.0.1 that sends its greeting one byte
every --interval seconds, for --drip-for seconds, then closes. Prints
"PORT <n>" once it listens; serves until killed."""
import argparse
import socket
import threading
import time

p = argparse.ArgumentParser()
p.add_argument("--interval", type=float, default=0.5)
p.add_argument("--drip-for", type=float, default=150)
a = p.parse_args()


def session(conn):
    text = b"220 mail.example.org ESMTP at its own pace "
    end = time.monotonic() + a.drip_for
    try:
        i = 0
        while time.monotonic() < end:
            conn.sendall(text[i % len(text):i % len(text) + 1])
            i += 1
            time.sleep(a.interval)
    except OSError:
        pass
    conn.close()


server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 0))
server.listen(5)
print("PORT %d" % server.getsockname()[1], flush=True)
while True:
    c, _ = server.accept()
    threading.Thread(target=session, args=(c,), daemon=True).start()
