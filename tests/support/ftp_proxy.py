#!/usr/bin/python3
"""A proxy for the FTP tests. With an FTP log-in form it accepts exactly that
form, connects to the server named in it (127.0.0.1 only) and relays the
control connection and passive data connections (PASV and EPSV; active mode is
refused). With --form http it is an HTTP CONNECT proxy. Every line the client
sends (the CONNECT request lines for http) goes to --log. Prints "PORT <n>"
once it listens."""
import argparse
import base64
import re
import socket
import sys
import threading

p = argparse.ArgumentParser()
p.add_argument("--form", required=True,
               choices=["user-site", "site", "open", "user-pass", "transparent", "user-host-fwid", "novell", "http"])
p.add_argument("--proxy-user", default="", help="the proxy's own user; empty: no proxy log-in")
p.add_argument("--proxy-password", default="")
p.add_argument("--upstream-port", type=int, default=0, help="server port of the transparent form")
p.add_argument("--log", required=True)
a = p.parse_args()

ALLOWED_HOSTS = ("127.0.0.1", "localhost")
log_lock = threading.Lock()


def log(line):
    with log_lock:
        with open(a.log, "a") as f:
            f.write(line + "\n")


class Refused(Exception):
    pass


def split_target(target):
    """host[:port] or [v6]:port; only the loopback address is served."""
    m = re.fullmatch(r"\[?([^\]]*?)\]?(?::(\d+))?", target)
    host, port = (m.group(1), int(m.group(2) or 21)) if m else ("", 0)
    if host not in ALLOWED_HOSTS:
        raise Refused("host %s is not served" % target)
    return host, port


def pipe(src, dst):
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            dst.sendall(data)
    except OSError:
        pass
    try:
        dst.shutdown(socket.SHUT_WR)
    except OSError:
        pass


def relay_both(x, y):
    t = threading.Thread(target=pipe, args=(y, x), daemon=True)
    t.start()
    pipe(x, y)
    t.join()
    x.close()
    y.close()


def start_data_relay(upstream_port):
    """Listens for the client's data connection and joins it to the server's."""
    ls = socket.socket()
    ls.bind(("127.0.0.1", 0))
    ls.listen(1)
    ls.settimeout(30)

    def run():
        try:
            client, _ = ls.accept()
        except OSError:
            return
        finally:
            ls.close()
        server = socket.create_connection(("127.0.0.1", upstream_port), timeout=30)
        client.settimeout(None)
        server.settimeout(None)
        relay_both(client, server)

    threading.Thread(target=run, daemon=True).start()
    return ls.getsockname()[1]


class FtpSession:
    def __init__(self, conn):
        self.c = conn
        self.cr = conn.makefile("rb")
        self.u = None
        self.ur = None
        self.epsv = False

    def send(self, text):
        self.c.sendall((text + "\r\n").encode())

    def client_line(self):
        line = self.cr.readline()
        if not line:
            raise EOFError
        line = line.decode("utf-8", "surrogateescape").rstrip("\r\n")
        log(line)
        return line

    def expect(self, verb):
        cmd, _, arg = self.client_line().partition(" ")
        if cmd.upper() != verb:
            raise Refused("expected %s" % verb)
        return arg

    def server_reply(self):
        lines = [self.ur.readline().decode("utf-8", "surrogateescape").rstrip("\r\n")]
        if len(lines[0]) > 3 and lines[0][3] == "-":
            while True:
                line = self.ur.readline()
                if not line:
                    break
                lines.append(line.decode("utf-8", "surrogateescape").rstrip("\r\n"))
                if lines[-1].startswith(lines[0][:3] + " "):
                    break
        return lines

    def server_cmd(self, cmd):
        self.u.sendall((cmd + "\r\n").encode())
        return self.server_reply()

    def forward(self, lines):
        self.c.sendall("".join(line + "\r\n" for line in lines).encode())

    def connect(self, target):
        self.u = socket.create_connection(split_target(target), timeout=30)
        self.u.settimeout(None)
        self.ur = self.u.makefile("rb")
        if not self.server_reply()[0].startswith("220"):
            raise Refused("no greeting")

    def proxy_login(self):
        if not a.proxy_user:
            return
        if self.expect("USER") != a.proxy_user:
            raise Refused("proxy user")
        self.send("331 Proxy password, please.")
        if self.expect("PASS") != a.proxy_password:
            raise Refused("proxy password")
        self.send("230 Logged in to the proxy.")

    def server_login(self, user, password_of=lambda pw: pw, account=False):
        reply = self.server_cmd("USER " + user)
        self.forward(reply)
        if not reply[0].startswith("331"):
            raise Refused("server user")
        reply = self.server_cmd("PASS " + password_of(self.expect("PASS")))
        if account and reply[0].startswith("230"):
            self.send("332 Proxy account, please.")
            if self.expect("ACCT") != a.proxy_password:
                raise Refused("proxy account")
        self.forward(reply)

    def check_proxy_user(self, given):
        if given != a.proxy_user:
            raise Refused("proxy user")

    def check_proxy_password(self, given):
        if given != a.proxy_password:
            raise Refused("proxy password")

    def login(self):
        form = a.form
        if form == "user-site":
            self.proxy_login()
            user, _, target = self.expect("USER").rpartition("@")
            self.connect(target)
            self.server_login(user)
        elif form in ("site", "open"):
            self.proxy_login()
            target = self.expect(form.upper())
            self.connect(target)
            self.send("200 Connected to %s." % target)
            self.server_login(self.expect("USER"))
        elif form == "transparent":
            self.proxy_login()
            self.connect("127.0.0.1:%d" % a.upstream_port)
            self.server_login(self.expect("USER"))
        elif form == "user-pass":
            user, proxy_user, target = self.expect("USER").rsplit("@", 2)
            self.combined_login(proxy_user, user, target, lambda pw: pw.rpartition("@")[::2])
        elif form == "user-host-fwid":
            user_host, _, proxy_user = self.expect("USER").partition(" ")
            self.check_proxy_user(proxy_user)
            user, _, target = user_host.rpartition("@")
            self.connect(target)
            self.server_login(user, account=True)
        elif form == "novell":
            proxy_user, user, target = self.expect("USER").split("$", 2)
            self.combined_login(proxy_user, user, target, lambda pw: pw.partition("$")[::-2])

    def combined_login(self, proxy_user, user, target, split_password):
        """One USER names the proxy user too; split_password gives (password, proxy password)."""
        self.check_proxy_user(proxy_user)
        self.connect(target)

        def password_of(pw):
            real, proxy_pw = split_password(pw)
            self.check_proxy_password(proxy_pw)
            return real
        self.server_login(user, password_of)

    def pump(self):
        """Server to client, with passive replies pointing at the proxy."""
        try:
            while True:
                line = self.ur.readline()
                if not line:
                    break
                text = line.decode("utf-8", "surrogateescape")
                m = re.search(r"(\d+),(\d+),(\d+),(\d+),(\d+),(\d+)", text) if text.startswith("227 ") else None
                if m:
                    port = start_data_relay(int(m.group(5)) * 256 + int(m.group(6)))
                    if self.epsv:
                        text = "229 Entering Extended Passive Mode (|||%d|)\r\n" % port
                    else:
                        text = "227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n" % (port >> 8, port & 255)
                self.c.sendall(text.encode("utf-8", "surrogateescape"))
        except OSError:
            pass
        try:
            self.c.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def run(self):
        try:
            self.send("220 Test proxy ready.")
            self.login()
            threading.Thread(target=self.pump, daemon=True).start()
            while True:
                line = self.client_line()
                cmd = line.split(" ", 1)[0].upper()
                if cmd in ("PORT", "EPRT"):
                    self.send("502 Active mode does not pass this proxy.")
                    continue
                if cmd in ("PASV", "EPSV"):
                    self.epsv = cmd == "EPSV"
                    line = "PASV"
                self.u.sendall((line + "\r\n").encode("utf-8", "surrogateescape"))
        except Refused as e:
            log("REFUSED %s" % e)
            try:
                self.send("530 Proxy log-in refused.")
            except OSError:
                pass
        except (EOFError, OSError, ValueError):
            pass
        finally:
            for s in (self.u, self.c):
                if s:
                    try:
                        s.close()
                    except OSError:
                        pass


def http_session(conn):
    reader = conn.makefile("rb")
    request = reader.readline().decode("latin-1").rstrip("\r\n")
    headers = {}
    while True:
        line = reader.readline().decode("latin-1").rstrip("\r\n")
        if not line:
            break
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    log(request)
    method, target, _ = (request.split(" ") + ["", "", ""])[:3]
    if a.proxy_user:
        wanted = "Basic " + base64.b64encode(("%s:%s" % (a.proxy_user, a.proxy_password)).encode()).decode()
        if headers.get("proxy-authorization") != wanted:
            log("REFUSED authorization")
            conn.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                         b"Proxy-Authenticate: Basic realm=\"test\"\r\nContent-Length: 0\r\n\r\n")
            conn.close()
            return
    try:
        if method != "CONNECT":
            raise Refused("method")
        server = socket.create_connection(split_target(target), timeout=30)
        server.settimeout(None)
    except (Refused, OSError) as e:
        log("REFUSED %s" % e)
        conn.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
        conn.close()
        return
    conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
    relay_both(conn, server)


def serve(conn):
    if a.form == "http":
        http_session(conn)
    else:
        FtpSession(conn).run()


listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(16)
print("PORT %d" % listener.getsockname()[1], flush=True)
sys.stdout.flush()
while True:
    c, _ = listener.accept()
    threading.Thread(target=serve, args=(c,), daemon=True).start()
