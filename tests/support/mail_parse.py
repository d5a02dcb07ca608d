#!/usr/bin/python3
"""Parses one e-mail file with Python's email package and prints its structure
as JSON: the decoded headers, the defects found and the tree of parts with
their decoded payloads (hexadecimal)."""
import email
import email.policy
import json
import sys


def part_info(part):
    info = {
        "type": part.get_content_type(),
        "charset": part.get_content_charset(),
        "cte": part.get("Content-Transfer-Encoding"),
        "disposition": part.get_content_disposition(),
        "filename": part.get_filename(),
        "defects": [type(d).__name__ for d in part.defects],
    }
    if part.is_multipart():
        info["parts"] = [part_info(p) for p in part.iter_parts()]
    else:
        info["payload"] = (part.get_payload(decode=True) or b"").hex()
    return info


data = open(sys.argv[1], "rb").read()
msg = email.message_from_bytes(data, policy=email.policy.default)
out = {
    "headers": [[k, str(v)] for k, v in msg.items()],
    "max_line": max(len(line) for line in data.split(b"\r\n")),
    "bare_lf": data.replace(b"\r\n", b"").count(b"\n"),
    "root": part_info(msg),
}
print(json.dumps(out))
