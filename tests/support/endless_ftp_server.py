#!/usr/bin/python3
"""A hostile FTP server for the tests on 127.0.0.1. Modes:
  reply      greets with a reply that never ends;
  listing    logs in any user and answers every listing with lines that never end;
  drip       greets one byte every --interval seconds, for --drip-for seconds
             (--greeting sets the text: a mail server drips the same way);
  drip-data  logs in, takes uploads and sends every download one byte every
             --interval seconds, for --drip-for seconds;
  bomb       logs in, takes uploads (telling their sizes) and answers every download with --bomb bytes.
Prints "PORT <n>" once it listens; serves until killed."""
import argparse
import socket
import threading
import time

p = argparse.ArgumentParser()
p.add_argument("--mode", choices=["reply", "listing", "drip", "drip-data", "bomb"], required=True)
p.add_argument("--interval", type=float, default=0.5)
p.add_argument("--drip-for", type=float, default=150)
p.add_argument("--bomb", type=int, default=4 << 30)
p.add_argument("--greeting", default="220 Welcome to a very slow server. ")
a = p.parse_args()

LONG = b"x" * 60000


def endless(conn, line):
    try:
        while True:
            conn.sendall(line)
    except OSError:
        pass


def drip(conn, text):
    end = time.monotonic() + a.drip_for
    try:
        i = 0
        while time.monotonic() < end:
            conn.sendall(text[i % len(text):i % len(text) + 1])
            i += 1
            time.sleep(a.interval)
    except OSError:
        pass


def bomb(conn):
    block = b"\0" * (1 << 20)
    left = a.bomb
    try:
        while left > 0:
            n = min(left, len(block))
            conn.sendall(block[:n])
            left -= n
    except OSError:
        pass


def session(conn):
    def send(text):
        conn.sendall(text.encode() + b"\r\n")

    if a.mode == "reply":
        endless(conn, b"220-" + LONG + b"\r\n")
        conn.close()
        return
    if a.mode == "drip":
        drip(conn, a.greeting.encode())
        conn.close()
        return
    send("220 Hostile server here.")
    data = None
    stored = {}  # the size of each upload, told by SIZE
    f = conn.makefile("rb")
    for raw in f:
        cmd = raw.decode(errors="replace").strip()
        verb = cmd.split(" ")[0].upper()
        if verb == "USER":
            send("331 Password please.")
        elif verb == "PASS":
            send("230 Logged in.")
        elif verb in ("TYPE", "OPTS"):
            send("200 OK.")
        elif verb == "PWD":
            send('257 "/" is the current directory.')
        elif verb == "CWD":
            send("250 OK.")
        elif verb in ("PASV", "EPSV"):
            data = socket.socket()
            data.bind(("127.0.0.1", 0))
            data.listen(1)
            port = data.getsockname()[1]
            if verb == "PASV":
                send("227 Entering Passive Mode (127,0,0,1,%d,%d)." % (port >> 8, port & 255))
            else:
                send("229 Entering Extended Passive Mode (|||%d|)." % port)
        elif verb in ("LIST", "MLSD", "NLST") and data:
            send("150 Here it comes.")
            d, _ = data.accept()
            if a.mode == "listing":
                endless(d, b"-rw-r--r--   1 owner group 1024 Jan 01  2024 file-with-a-long-name-" + b"y" * 100 + b"\r\n")
            d.close()
            data = None
            send("226 Done.")
        elif verb == "STOR" and data:
            send("150 Send it.")
            d, _ = data.accept()
            size = 0
            while True:
                chunk = d.recv(65536)
                if not chunk:
                    break
                size += len(chunk)
            stored[cmd[5:]] = size
            d.close()
            data = None
            send("226 Stored.")
        elif verb == "SIZE" and cmd[5:] in stored:
            send("213 %d" % stored[cmd[5:]])
        elif verb == "RETR" and data:
            send("150 Here it comes.")
            d, _ = data.accept()
            if a.mode == "bomb":
                bomb(d)
            else:
                drip(d, b"slow data ")
            try:
                d.close()
                send("226 Done.")
            except OSError:
                break
            data = None
        elif verb == "QUIT":
            send("221 Bye.")
            break
        else:
            send("502 Not implemented.")
    conn.close()


server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 0))
server.listen(5)
print("PORT %d" % server.getsockname()[1], flush=True)
while True:
    c, _ = server.accept()
    threading.Thread(target=session, args=(c,), daemon=True).start()
