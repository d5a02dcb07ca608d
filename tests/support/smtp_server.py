#!/usr/bin/python3
"""An aiosmtpd server for the tests on 127.0.0.1. Prints "PORT <n>" once it
listens. Each delivered message goes to OUT/msg-<n>.eml with OUT/msg-<n>.json
(envelope, TLS, authenticated user); every MAIL, RCPT and AUTH the server sees
is appended to OUT/events.txt."""
import argparse
import asyncio
import hashlib
import hmac
import json
import os
import ssl

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword, MISSING

p = argparse.ArgumentParser()
p.add_argument("--out", required=True)
p.add_argument("--cert", help="certificate and key for STARTTLS or implicit TLS")
p.add_argument("--key")
p.add_argument("--client-ca", help="ask for a client certificate issued by this CA")
p.add_argument("--implicit", action="store_true", help="TLS from the first byte")
p.add_argument("--user", help="accept this user with --password; offers AUTH")
p.add_argument("--password")
p.add_argument("--cram", action="store_true", help="also offer CRAM-MD5 and CRAM-SHA1")
p.add_argument("--exclude", action="append", default=[], help="do not offer this mechanism")
p.add_argument("--refuse", action="append", default=[], help="refuse this recipient")
a = p.parse_args()


def event(text):
    with open(os.path.join(a.out, "events.txt"), "a") as f:
        f.write(text + "\n")


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login == a.user.encode() \
        and auth_data.password == a.password.encode()
    event("AUTH %s %s %s" % (mechanism, auth_data.login.decode(errors="replace"), "ok" if ok else "refused"))
    return AuthResult(success=ok, handled=False, auth_data=auth_data)


async def cram(server, mechanism, digestmod):
    challenge = ("<%s@vaultkeep.test>" % os.urandom(8).hex()).encode()
    answer = await server.challenge_auth(challenge)
    if answer is MISSING:
        return AuthResult(success=False, handled=True)
    user, _, digest = answer.partition(b" ")
    expected = hmac.new(a.password.encode(), challenge, digestmod).hexdigest().encode()
    ok = user == a.user.encode() and hmac.compare_digest(digest, expected)
    event("AUTH %s %s %s" % (mechanism, user.decode(errors="replace"), "ok" if ok else "refused"))
    return AuthResult(success=ok, handled=False, auth_data=user)


def client_cn(cert):
    for rdn in (cert or {}).get("subject", ()):
        for key, value in rdn:
            if key == "commonName":
                return value
    return ""


class Handler:
    count = 0

    async def handle_MAIL(self, server, session, envelope, address, options):
        event("MAIL %s %s" % (address, " ".join(options)))
        envelope.mail_from = address
        envelope.mail_options.extend(options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, options):
        event("RCPT %s" % address)
        if address in a.refuse:
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        Handler.count += 1
        base = os.path.join(a.out, "msg-%d" % Handler.count)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        info = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "mail_options": envelope.mail_options,
            "tls": server.transport.get_extra_info("ssl_object") is not None,
            "authenticated": bool(session.authenticated),
            "client_cert": client_cn(server.transport.get_extra_info("peercert")),
        }
        with open(base + ".json", "w") as f:
            json.dump(info, f)
        return "250 Message accepted"


if a.cram:
    async def auth_CRAM__MD5(self, server, args):
        return await cram(server, "CRAM-MD5", hashlib.md5)

    async def auth_CRAM__SHA1(self, server, args):
        return await cram(server, "CRAM-SHA1", hashlib.sha1)

    Handler.auth_CRAM__MD5 = auth_CRAM__MD5
    Handler.auth_CRAM__SHA1 = auth_CRAM__SHA1

tls = None
if a.cert:
    tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    tls.load_cert_chain(a.cert, a.key)
    if a.client_ca:
        tls.verify_mode = ssl.CERT_OPTIONAL
        tls.load_verify_locations(a.client_ca)

handler = Handler()


def factory():
    kwargs = dict(auth_require_tls=False, auth_exclude_mechanism=a.exclude)
    if a.user:
        kwargs["authenticator"] = authenticator
    else:
        # No AUTH at all: every mechanism is withdrawn.
        kwargs["auth_exclude_mechanism"] = ["LOGIN", "PLAIN", "CRAM-MD5", "CRAM-SHA1"]
    if tls and not a.implicit:
        kwargs["tls_context"] = tls
    return SMTP(handler, hostname="vaultkeep.test", **kwargs)


async def main():
    loop = asyncio.get_running_loop()
    server = await loop.create_server(factory, "127.0.0.1", 0, ssl=tls if a.implicit else None)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()


asyncio.run(main())
