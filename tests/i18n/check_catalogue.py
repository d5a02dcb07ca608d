#!/usr/bin/env python3
"""Checks a shipped translation against the template the build extracted.

Usage: check_catalogue.py LANG.po DOMAIN.pot

Fails when msgfmt refuses the translation, when a text of the template has no
translation or only a fuzzy one, or when a translation's placeholders (%s, %u,
%d, %1 .. %9), line breaks or accelerator marks differ from its original, or
when it uses a word of the language that the catalogues replace by another
(one word for one thing throughout).
"""
import os
import re
import subprocess
import sys

PLACEHOLDER = re.compile(r"%%|%[sud]|%[1-9]")

# Per language: a word stem the translations avoid -> the one they use.
AVOIDED_WORDS = {
    "de": {"kennw": "Passwort"},
}


def unquote(text):
    return bytes(text, "utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8")


def read_entries(path):
    """The entries of a .po or .pot file: msgid -> (msgstr, flags)."""
    entries = {}
    with open(path, encoding="utf-8") as f:
        blocks = f.read().split("\n\n")
    for block in blocks:
        flags, msgid, msgstr, field = set(), [], [], None
        for line in block.splitlines():
            if line.startswith("#,"):
                flags.update(flag.strip() for flag in line[2:].split(","))
            elif line.startswith("#~"):
                field = None  # obsolete entries are not shipped
                break
            elif line.startswith("#"):
                continue
            elif line.startswith("msgid "):
                field = msgid
                field.append(line[6:])
            elif line.startswith("msgstr "):
                field = msgstr
                field.append(line[7:])
            elif line.startswith('"') and field is not None:
                field.append(line)
        if field is None or not msgid:
            continue
        key = unquote("".join(part.strip()[1:-1] for part in msgid))
        if key:
            entries[key] = (unquote("".join(part.strip()[1:-1] for part in msgstr)), flags)
    return entries


def accelerators(text):
    return len(re.findall(r"&(?!&)", text.replace("&&", "")))


def main():
    po, pot = sys.argv[1], sys.argv[2]
    problems = []
    check = subprocess.run(["msgfmt", "--check", "-o", "/dev/null", po], capture_output=True, text=True)
    if check.returncode != 0:
        problems.append("msgfmt refuses the file:\n" + check.stderr)
    translations = read_entries(po)
    template = read_entries(pot)
    if not template:
        problems.append("the template holds no texts: " + pot)
    for msgid in sorted(template):
        if msgid not in translations:
            problems.append("not translated: " + repr(msgid))
            continue
        msgstr, flags = translations[msgid]
        if "fuzzy" in flags:
            problems.append("fuzzy: " + repr(msgid))
        if not msgstr:
            problems.append("empty translation: " + repr(msgid))
            continue
        if sorted(PLACEHOLDER.findall(msgid)) != sorted(PLACEHOLDER.findall(msgstr)):
            problems.append("placeholders differ: %r -> %r" % (msgid, msgstr))
        if msgid.count("\n") != msgstr.count("\n"):
            problems.append("line breaks differ: %r -> %r" % (msgid, msgstr))
        if accelerators(msgid) != accelerators(msgstr):
            problems.append("accelerator marks differ: %r -> %r" % (msgid, msgstr))
    lang = os.path.basename(os.path.dirname(os.path.abspath(po)))
    for msgid, (msgstr, _) in sorted(translations.items()):
        for avoided, used in AVOIDED_WORDS.get(lang, {}).items():
            if avoided in msgstr.lower():
                problems.append("say %r: %r -> %r" % (used, msgid, msgstr))
    for msgid in sorted(set(translations) - set(template)):
        problems.append("no longer in the program: " + repr(msgid))
    for problem in problems:
        print(po + ": " + problem)
    print("%s: %d texts checked, %d problems" % (po, len(template), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
