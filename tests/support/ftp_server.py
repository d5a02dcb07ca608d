#!/usr/bin/python3
"""A pyftpdlib server for the tests: one user, a root folder, optional TLS and
scripted faults. Prints "PORT <n>" once it listens."""
import argparse
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

p = argparse.ArgumentParser()
p.add_argument("--root", required=True)
p.add_argument("--user", default="tester")
p.add_argument("--password", default="secret")
p.add_argument("--host", default="127.0.0.1")
p.add_argument("--port", type=int, default=0)
p.add_argument("--log", help="file that receives every command line")
p.add_argument("--cert")
p.add_argument("--key")
p.add_argument("--client-ca", help="require a client certificate issued by this CA")
p.add_argument("--stor-reply", help="answer every STOR with this reply")
p.add_argument("--drop-on-stor", action="store_true", help="close the session on every STOR")
p.add_argument("--drop-on-retr", action="store_true", help="close the session on every RETR")
p.add_argument("--cut-retr", action="store_true", help="send half of every download, then report success")
p.add_argument("--rate", type=int, default=0, help="data bytes per second")
p.add_argument("--drop-before", help="close the session when this command arrives, before running it")
p.add_argument("--drop-after", help="run this command, then close the session without a reply")
p.add_argument("--drop-times", type=int, default=-1, help="drop only this many times (all sessions)")
p.add_argument("--drop-skip", type=int, default=0, help="let this many of the commands to drop pass first")
p.add_argument("--list-fault", choices=["451", "huge", "endless-reply"],
               help="answer the listings of the folders named --list-fault-in with a 451, a listing of 40 MiB, "
                    "or a reply that never ends")
p.add_argument("--list-fault-in", default="", help="the folders' name; empty: every folder")
p.add_argument("--list-lines", help="a file of LIST lines: the listing of the folders named --list-lines-in "
                                    "(MLSD is not offered)")
p.add_argument("--list-lines-in", default="")
p.add_argument("--site-utime", action="store_true",
               help="set times by SITE UTIME file atime mtime ctime UTC instead of MFMT")
p.add_argument("--corrupt-uploads", choices=["flip", "grow"],
               help="after each upload, flip one byte of the file or add one")
p.add_argument("--stall-stor", type=int, default=-1,
               help="stop reading an upload after this many bytes and never answer that session again")
p.add_argument("--stall-retr", type=int, default=-1,
               help="stop sending a download after this many bytes and never answer that session again")
p.add_argument("--stall-times", type=int, default=-1, help="stall only this many transfers (all sessions)")
p.add_argument("--hold-stor", help="read no upload data until this file exists")
p.add_argument("--hold-after", type=int, default=0, help="with --hold-stor: the first uploads pass")
p.add_argument("--hold", help="answer this command only once the file --hold-until exists")
p.add_argument("--hold-until")
p.add_argument("--list-options", choices=["refuse", "empty"],
               help="LIST with an option such as -a: refuse it (501), or list nothing as for an unknown name")
p.add_argument("--cut-stor", type=int, default=-1,
               help="keep only this many bytes of every upload, as a server that lost the rest, and report success")
p.add_argument("--no-size", action="store_true", help="offer no SIZE command")
p.add_argument("--perm", default="elradfmwMT", help="the user's permissions")
p.add_argument("--fold-case", action="store_true",
               help="names compare regardless of case, as on a FAT disk: an entry whose name differs only in case "
                    "is the one meant")
a = p.parse_args()
drops_left = [a.drop_times]
skips_left = [a.drop_skip]
stalls_left = [a.stall_times]


def take_drop(cmd, wanted):
    if not wanted or cmd != wanted.upper() or drops_left[0] == 0:
        return False
    if skips_left[0] > 0:
        skips_left[0] -= 1
        return False
    drops_left[0] -= 1
    return True

base = FTPHandler
if a.cert:
    from OpenSSL import SSL
    from pyftpdlib.handlers import TLS_FTPHandler
    base = TLS_FTPHandler
    ctx = SSL.Context(SSL.TLS_METHOD)
    ctx.use_certificate_chain_file(a.cert)
    ctx.use_privatekey_file(a.key)
    if a.client_ca:
        ctx.load_verify_locations(a.client_ca)
        ctx.set_session_id(b"vaultkeep-test")
        ctx.set_verify(SSL.VERIFY_PEER | SSL.VERIFY_FAIL_IF_NO_PEER_CERT, lambda *args: args[-1])
    TLS_FTPHandler.ssl_context = ctx


class Handler(base):
    def pre_process_command(self, line, cmd, arg):
        if a.log:
            with open(a.log, "a") as f:
                f.write(line + "\n")
        if a.hold and cmd == a.hold.upper():
            self._run_when_released(line, cmd, arg)
            return
        self._run_command(line, cmd, arg)

    def _run_when_released(self, line, cmd, arg):
        import os
        if getattr(self, "_closed", False):
            return
        if not os.path.exists(a.hold_until):
            # The client waits for the reply; the session reads nothing meanwhile.
            self.ioloop.call_later(0.01, self._run_when_released, line, cmd, arg, _errback=self.handle_error)
            return
        self._run_command(line, cmd, arg)

    def _run_command(self, line, cmd, arg):
        if cmd == "STOR" and a.drop_on_stor or cmd == "RETR" and a.drop_on_retr:
            self.close()
            return
        if cmd == "STOR" and a.stor_reply:
            self.respond(a.stor_reply)
            return
        if cmd == "LIST" and arg.startswith("-") and a.list_options:
            if a.list_options == "refuse":
                self.respond("501 Options are not supported.")
            else:
                from pyftpdlib.handlers import BufferedIteratorProducer
                self.push_dtp_data(BufferedIteratorProducer(iter([])), isproducer=True, cmd="LIST")
            return
        if cmd in ("LIST", "MLSD", "NLST") and self._listing_scripted(cmd):
            return
        if take_drop(cmd, a.drop_before):
            self.close()
            return
        if take_drop(cmd, a.drop_after):
            self.respond = lambda *args, **kwargs: None
            super().pre_process_command(line, cmd, arg)
            self.close()
            return
        return super().pre_process_command(line, cmd, arg)

    def _in_folder(self, name):
        import posixpath
        return name == "" or posixpath.basename(self.fs.cwd.rstrip("/")) == name

    def _listing_scripted(self, cmd):
        from pyftpdlib.handlers import BufferedIteratorProducer
        if a.list_fault and self._in_folder(a.list_fault_in):
            if a.list_fault == "451":
                self.respond("451 Listing failed.")
            elif a.list_fault == "huge":
                line = b"-rw-r--r--   1 owner group 1024 Jan 01  2024 " + b"n" * 200 + b"\r\n"
                lines = (line for _ in range((40 << 20) // len(line)))
                self.push_dtp_data(BufferedIteratorProducer(lines), isproducer=True, cmd=cmd)
            else:
                self._endless_reply()
            return True
        if a.list_lines and self._in_folder(a.list_lines_in):
            with open(a.list_lines, "rb") as f:
                data = f.read()
            self.push_dtp_data(BufferedIteratorProducer(iter([data])), isproducer=True, cmd=cmd)
            return True
        return False

    def _endless_reply(self):
        if getattr(self, "_closed", False):
            return
        # A few blocks ahead of the client, never the whole reply in memory.
        if len(self.producer_fifo) < 4:
            self.push("150-" + "x" * 60000 + "\r\n")
        self.ioloop.call_later(0.001, self._endless_reply, _errback=self.handle_error)

    def ftp_RETR(self, file):
        if not a.cut_retr:
            return super().ftp_RETR(file)
        with open(file, "rb") as f:
            data = f.read()
        self.push_dtp_data(data[: len(data) // 2], isproducer=False, cmd="RETR")

    def on_file_received(self, file):
        # Runs before the server reads the client's next command.
        if a.cut_stor >= 0:
            with open(file, "r+b") as f:
                f.truncate(a.cut_stor)
        if not a.corrupt_uploads:
            return
        with open(file, "r+b") as f:
            if a.corrupt_uploads == "grow":
                f.seek(0, 2)
                f.write(b"!")
                return
            data = f.read()
            if data:
                f.seek(len(data) // 2)
                f.write(bytes([data[len(data) // 2] ^ 0x01]))

    def ftp_SITE_UTIME(self, line):
        import calendar
        import os
        import time
        parts = line.split(" ")
        if len(parts) < 5 or parts[-1].upper() != "UTC":
            self.respond("501 Syntax: SITE UTIME file atime mtime ctime UTC")
            return
        path = self.fs.ftp2fs(" ".join(parts[:-4]))
        try:
            mtime = calendar.timegm(time.strptime(parts[-3], "%Y%m%d%H%M%S"))
            os.utime(path, (mtime, mtime))
        except (OSError, ValueError) as e:
            self.respond("550 %s" % e)
            return
        self.respond("200 Time set.")


if a.rate:
    class Dtp(ThrottledDTPHandler):
        read_limit = a.rate
        write_limit = a.rate
    if a.cert:
        from pyftpdlib.handlers import TLS_DTPHandler
        class Dtp(TLS_DTPHandler):  # noqa: F811  (throttling does not combine with TLS here)
            pass
    Handler.dtp_handler = Dtp

if a.stall_stor >= 0 or a.stall_retr >= 0:
    base_dtp = Handler.dtp_handler

    class StallingDtp(base_dtp):
        def use_sendfile(self):
            return False  # every block of a download passes send()

        def __init__(self, sock, cmd_channel):
            super().__init__(sock, cmd_channel)
            self._stall_count = 0
            self._stalled = False
            # A small window: the client blocks soon after the server stops reading or sending.
            import socket
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4096)

        def stall(self, limit):
            if self._stalled or limit < 0 or self._stall_count < limit or stalls_left[0] == 0:
                return
            stalls_left[0] -= 1
            self._stalled = True
            # Neither the data nor the control connection is served again.
            self.del_channel()
            self.cmd_channel.del_channel()

        def recv(self, buffer_size):
            chunk = super().recv(buffer_size)
            if self.receive:
                self._stall_count += len(chunk)
                self.stall(a.stall_stor)
            return chunk

        def send(self, data):
            sent = super().send(data)
            if not self.receive:
                self._stall_count += sent
                self.stall(a.stall_retr)
            return sent

    Handler.dtp_handler = StallingDtp

if a.hold_stor:
    import os
    held_dtp = Handler.dtp_handler
    uploads_seen = [0]

    class HoldingDtp(held_dtp):
        def enable_receiving(self, type, cmd):
            super().enable_receiving(type, cmd)
            uploads_seen[0] += 1
            if uploads_seen[0] > a.hold_after and not os.path.exists(a.hold_stor):
                # The upload waits in the socket buffers; the client waits for the reply.
                self.del_channel()
                self.ioloop.call_later(0.01, self._check_hold, _errback=self.handle_error)

        def _check_hold(self):
            if getattr(self, "_closed", False):
                return
            if os.path.exists(a.hold_stor):
                self.add_channel(events=self.ioloop.READ)
            else:
                self.ioloop.call_later(0.01, self._check_hold, _errback=self.handle_error)

    Handler.dtp_handler = HoldingDtp

if a.no_size:
    cmds = dict(Handler.proto_cmds)
    del cmds["SIZE"]
    Handler.proto_cmds = cmds

if a.list_lines:
    cmds = dict(Handler.proto_cmds)
    del cmds["MLSD"]
    del cmds["MLST"]
    Handler.proto_cmds = cmds

if a.site_utime:
    cmds = dict(Handler.proto_cmds)
    del cmds["MFMT"]
    cmds["SITE UTIME"] = dict(perm=None, auth=True, arg=True,
                              help="Syntax: SITE UTIME <SP> file atime mtime ctime UTC")
    Handler.proto_cmds = cmds

if a.fold_case:
    import os
    from pyftpdlib.filesystems import AbstractedFS

    class FoldingFS(AbstractedFS):
        def ftp2fs(self, ftppath):
            path = super().ftp2fs(ftppath)
            root = os.path.normpath(self.root)
            if not path.startswith(root + os.sep):
                return path
            real = root
            for part in path[len(root) + 1:].split(os.sep):
                try:
                    names = os.listdir(real)
                except OSError:
                    names = []
                if part not in names:
                    part = next((n for n in names if n.casefold() == part.casefold()), part)
                real = os.path.join(real, part)
            return real

    Handler.abstracted_fs = FoldingFS

auth = DummyAuthorizer()
auth.add_user(a.user, a.password, a.root, perm=a.perm)
Handler.authorizer = auth
Handler.banner = "Test server ready."
Handler.permit_foreign_addresses = False
Handler.passive_ports = None
server = FTPServer((a.host, a.port), Handler)
print("PORT %d" % server.address[1], flush=True)
sys.stdout.flush()
server.serve_forever(handle_exit=True)
