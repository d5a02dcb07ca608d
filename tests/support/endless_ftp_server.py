#!/usr/bin/python3
"""A hostile FTP server for the tests on 127.0.0.1: it greets with a reply that
never ends ("reply"), or logs in any user and answers every listing with lines
that never end ("listing"). Prints "PORT <n>" once it listens; serves until killed."""
import argparse
import socket
import threading

p = argparse.ArgumentParser()
p.add_argument("--mode", choices=["reply", "listing"], required=True)
a = p.parse_args()

LONG = b"x" * 60000


def endless(conn, line):
    try:
        while True:
            conn.sendall(line)
    except OSError:
        pass


def session(conn):
    def send(text):
        conn.sendall(text.encode() + b"\r\n")

    if a.mode == "reply":
        endless(conn, b"220-" + LONG + b"\r\n")
        conn.close()
        return
    send("220 Endless listings here.")
    data = None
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
            endless(d, b"-rw-r--r--   1 owner group 1024 Jan 01  2024 file-with-a-long-name-" + b"y" * 100 + b"\r\n")
            d.close()
            send("226 Done.")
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
