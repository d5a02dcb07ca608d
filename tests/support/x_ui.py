#!/usr/bin/python3
"""Looks at the program's windows on an X display without a window manager,
for tests that drive them with real input events.

Usage:
  x_ui.py DISPLAY windows
      one line per viewable top-level window, bottom to top of the stack:
      "ID X Y WIDTH HEIGHT TITLE"
  x_ui.py DISPLAY buttons ID bottom|top [PNG]
      the buttons of the window's lowest (or highest) row as its pixels show
      them, left to right, one "X Y WIDTH HEIGHT" line each in screen
      coordinates; with PNG the window's picture is saved there too.

A button is told by its frame: a connected region of pixels that differ from
the window's background at its margin, between 16 and 60 pixels high, and no text line is.
"""
import struct
import sys
import zlib

from Xlib import X, display

d = display.Display(sys.argv[1])
root = d.screen().root
net_name = d.intern_atom("_NET_WM_NAME")
utf8 = d.intern_atom("UTF8_STRING")


def title(w):
    prop = w.get_full_property(net_name, utf8)
    return prop.value.decode("utf-8", "replace") if prop else (w.get_wm_name() or "")


def geometry(w):
    g = w.get_geometry()
    at = w.translate_coords(root, 0, 0)
    return -at.x, -at.y, g.width, g.height


def windows():
    for w in root.query_tree().children:
        if w.get_attributes().map_state != X.IsViewable:
            continue
        x, y, width, height = geometry(w)
        print(w.id, x, y, width, height, title(w).replace("\n", " "))


def picture(x, y, width, height):
    """Rows of (r, g, b) as seen on the screen."""
    raw = root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF).data
    stride = len(raw) // height
    return [[(raw[r * stride + 4 * c + 2], raw[r * stride + 4 * c + 1], raw[r * stride + 4 * c])
             for c in range(width)] for r in range(height)]


def save_png(rows, path):
    body = b"".join(b"\0" + bytes(v for px in row for v in px) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(body)) +
                chunk(b"IEND", b""))


def boxes(rows, edge):
    """Bounding boxes (left, top, right, bottom) of the regions that differ
    from the background, 8-connected; the background is the most common
    colour of the row Edge, the window's margin."""
    counts = {}
    for px in rows[edge]:
        counts[px] = counts.get(px, 0) + 1
    back = max(counts, key=counts.get)
    height, width = len(rows), len(rows[0])
    mask = [[sum(abs(a - b) for a, b in zip(px, back)) > 30 for px in row] for row in rows]
    seen = [[False] * width for _ in range(height)]
    found = []
    for r in range(height):
        for c in range(width):
            if not mask[r][c] or seen[r][c]:
                continue
            seen[r][c] = True
            stack, box = [(r, c)], [c, r, c, r]
            while stack:
                y, x = stack.pop()
                box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
                for ny in (y - 1, y, y + 1):
                    for nx in (x - 1, x, x + 1):
                        if 0 <= ny < height and 0 <= nx < width and mask[ny][nx] and not seen[ny][nx]:
                            seen[ny][nx] = True
                            stack.append((ny, nx))
            found.append(box)
    return found


def buttons(wid, side, png):
    w = d.create_resource_object("window", wid)
    x, y, width, height = geometry(w)
    if png:
        save_png(picture(x, y, width, height), png)
    # The row lies in the band at that side of the window.
    top = max(0, height - 120) if side == "bottom" else 0
    band = picture(x, y + top, width, min(height, 120))
    every = boxes(band, -1 if side == "bottom" else 0)
    # Not those inside another (an icon or a caption on a button).
    found = [b for b in every
             if 16 <= b[3] - b[1] + 1 <= 60 and 16 <= b[2] - b[0] + 1 <= 400 and
             not any(o is not b and o[0] <= b[0] and o[1] <= b[1] and o[2] >= b[2] and o[3] >= b[3] for o in every)]
    if not found:
        return
    if side == "bottom":
        edge = max(b[3] for b in found)
        row = sorted(b for b in found if edge - b[3] <= 6)
    else:
        edge = min(b[1] for b in found)
        row = sorted(b for b in found if b[1] - edge <= 6)
    for left, btop, right, bottom in row:
        print(x + left, y + top + btop, right - left + 1, bottom - btop + 1)


if sys.argv[2] == "windows":
    windows()
elif sys.argv[2] == "buttons":
    buttons(int(sys.argv[3]), sys.argv[4], sys.argv[5] if len(sys.argv) > 5 else None)
