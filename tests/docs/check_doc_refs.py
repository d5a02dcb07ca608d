#!/usr/bin/env python3
"""Checks the references of a Markdown page against the source tree.

Usage: check_doc_refs.py PAGE [PAGE ...] ROOT

Every backticked path must exist below ROOT (a "*" matches as in a glob, a
name without "/" may lie in any folder, NAME stands for any name; paths with
"<...>" are build output and not checked). Every backticked name (an
identifier, "A::B", "f()") must occur as a whole word, each part of it, in the
files and folders cited on the same line, or in src/ when the line cites none.
A line is a paragraph line, a list item or a table row; a list item's or
paragraph's continuation lines belong to it. Fenced code is skipped. A table
cell of more than MAX_CELL_WORDS words is refused too: detail belongs in prose.
Prints each broken reference and their count; exits 1 when there is one.
"""
import fnmatch
import glob
import os
import re
import sys

IDENT = re.compile(r"^[A-Za-z_]\w*(::[A-Za-z_]\w*)*(\(\))?$")
PATHLIKE = re.compile(r"^[\w.*<>/-]+$")
SKIP_DIRS = {".git", "build"}
MAX_CELL_WORDS = 40


def logical_lines(text):
    """(first line number, text) of each paragraph line, list item or table row."""
    out = []
    fenced = False
    for number, line in enumerate(text.splitlines(), 1):
        stripped = line.strip()
        if stripped.startswith("```"):
            fenced = not fenced
            continue
        if fenced or not stripped:
            if not fenced:
                out.append(None)  # a blank line ends the item
            continue
        starts_item = (re.match(r"^\s*([-*+]|\d+\.)\s", line) or stripped.startswith("|")
                       or stripped.startswith("#"))
        if starts_item or not out or out[-1] is None:
            out.append([number, stripped])
        else:
            out[-1][1] += " " + stripped
    return [(n, t) for n, t in (x for x in out if x is not None)]


def is_path(token):
    if not PATHLIKE.match(token):
        return False
    return "/" in token or re.search(r"\.(cpp|h|py|sh|cmake|md|txt|buj|json)$", token) is not None


def path_matches(root, token):
    pattern = token.replace("NAME", "*")
    if "/" in pattern:
        return glob.glob(os.path.join(root, pattern))
    found = []
    for folder, dirs, names in os.walk(root):
        dirs[:] = [d for d in dirs if d not in SKIP_DIRS]
        found += [os.path.join(folder, n) for n in fnmatch.filter(names + dirs, pattern)]
    return found


def files_below(paths):
    for path in paths:
        if os.path.isdir(path):
            for folder, dirs, names in os.walk(path):
                dirs[:] = [d for d in dirs if d not in SKIP_DIRS]
                for name in names:
                    yield os.path.join(folder, name)
        else:
            yield path


def word_in(word, paths, cache):
    pattern = re.compile(r"\b" + re.escape(word) + r"\b")
    for path in files_below(paths):
        if path not in cache:
            try:
                with open(path, encoding="utf-8", errors="replace") as f:
                    cache[path] = f.read()
            except OSError:
                cache[path] = ""
        if pattern.search(cache[path]):
            return True
    return False


def check(page, root):
    with open(page, encoding="utf-8") as f:
        text = f.read()
    broken = []
    cache = {}
    paths_checked = names_checked = 0
    for number, line in logical_lines(text):
        if line.startswith("|"):
            for cell in line.strip("|").split("|"):
                words = len(cell.split())
                if words > MAX_CELL_WORDS:
                    broken.append(f"{page}:{number}: a table cell of {words} words (at most {MAX_CELL_WORDS})")
        tokens = re.findall(r"`([^`]+)`", line)
        cited = []
        for token in tokens:
            if "<" in token or not is_path(token):
                continue
            paths_checked += 1
            matches = path_matches(root, token)
            if matches:
                cited.extend(matches)
            else:
                broken.append(f"{page}:{number}: no such path: {token}")
        where = cited or [os.path.join(root, "src")]
        for token in tokens:
            if is_path(token) or not IDENT.match(token):
                continue
            names_checked += 1
            name = token.removesuffix("()")
            for part in name.split("::"):
                if not word_in(part, where, cache):
                    shown = ", ".join(os.path.relpath(p, root) for p in where)
                    broken.append(f"{page}:{number}: {part} (of {token}) not found in {shown}")
                    break
    for line in broken:
        print(line)
    print(f"{page}: {paths_checked} paths and {names_checked} names checked, {len(broken)} broken references")
    return 1 if broken else 0


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    root = sys.argv[-1]
    results = [check(page, root) for page in sys.argv[1:-1]]
    sys.exit(max(results))
