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
p.add_argument("--rate", type=int, default=0, help="data bytes per second")
a = p.parse_args()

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
        if cmd == "STOR" and a.drop_on_stor or cmd == "RETR" and a.drop_on_retr:
            self.close()
            return
        if cmd == "STOR" and a.stor_reply:
            self.respond(a.stor_reply)
            return
        return super().pre_process_command(line, cmd, arg)


if a.rate:
    class Dtp(ThrottledDTPHandler):
        read_limit = a.rate
        write_limit = a.rate
    if a.cert:
        from pyftpdlib.handlers import TLS_DTPHandler
        class Dtp(TLS_DTPHandler):  # noqa: F811  (throttling does not combine with TLS here)
            pass
    Handler.dtp_handler = Dtp

auth = DummyAuthorizer()
auth.add_user(a.user, a.password, a.root, perm="elradfmwMT")
Handler.authorizer = auth
Handler.banner = "Test server ready."
Handler.permit_foreign_addresses = False
Handler.passive_ports = None
server = FTPServer((a.host, a.port), Handler)
print("PORT %d" % server.address[1], flush=True)
sys.stdout.flush()
server.serve_forever(handle_exit=True)
