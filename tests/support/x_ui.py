#!/usr/bin/python3
"""Looks at the program's windows on an X display without a window manager,
for tests that drive them with real input events.

Usage:
  x_ui.py DISPLAY windows
      one line per viewable top-level window, bottom to top of the stack:
      "ID X Y WIDTH HEIGHT TITLE"
  x_ui.py DISPLAY buttons ID bottom|top [PNG [LEFT TOP WIDTH HEIGHT]]
      the buttons of the window's lowest (or highest) row as its pixels show
      them, left to right, one "X Y WIDTH HEIGHT" line each in screen
      coordinates; with PNG the window's picture is saved there too (unless
      it is "-"). The row is looked for in the band of 120 pixels at that
      side, or in the area of the window given.

A button is told by its frame: a connected region of pixels that differ from
the window's background at its margin, between 16 and 60 pixels high, and no text line is.
"""
import array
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
    """The pixels as seen on the screen: 32-bit words 0xXXRRGGBB, row by row."""
    raw = root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF).data
    words = array.array("I")
    words.frombytes(bytes(raw))
    stride = len(words) // height
    if stride != width:
        words = array.array("I", b"".join(words[r * stride:r * stride + width].tobytes() for r in range(height)))
    return words


def save_png(words, width, height, path):
    raw = words.tobytes()
    rgb = bytearray(len(words) * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = raw[2::4], raw[1::4], raw[0::4]
    body = b"".join(b"\0" + rgb[r * width * 3:(r + 1) * width * 3] for r in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(body)) +
                chunk(b"IEND", b""))


def boxes(words, width, height, edge):
    """Bounding boxes (left, top, right, bottom) of the regions that differ
    from the background, 8-connected; the background is the most common
    colour of the row Edge, the window's margin."""
    margin = words[edge * width:(edge + 1) * width]
    back = max(set(margin), key=margin.count)
    br, bg, bb = back >> 16 & 255, back >> 8 & 255, back & 255
    mask = bytearray(abs((v >> 16 & 255) - br) + abs((v >> 8 & 255) - bg) + abs((v & 255) - bb) > 30 for v in words)
    found = []
    for start in range(len(mask)):
        if not mask[start]:
            continue
        mask[start] = 0
        stack = [start]
        left = right = start % width
        top = bottom = start // width
        while stack:
            i = stack.pop()
            r, c = divmod(i, width)
            left, right, top, bottom = min(left, c), max(right, c), min(top, r), max(bottom, r)
            for nr in (r - 1, r, r + 1):
                if 0 <= nr < height:
                    for nc in (c - 1, c, c + 1):
                        n = nr * width + nc
                        if 0 <= nc < width and mask[n]:
                            mask[n] = 0
                            stack.append(n)
        found.append((left, top, right, bottom))
    return found


def buttons(wid, side, png, area):
    w = d.create_resource_object("window", wid)
    x, y, width, height = geometry(w)
    if png and png != "-":
        save_png(picture(x, y, width, height), width, height, png)
    # The row lies in the band at that side of the window, or in the area.
    if area:
        left, top, width, rows = area
        x += left
    else:
        rows = min(height, 120)
        top = height - rows if side == "bottom" else 0
    every = boxes(picture(x, y + top, width, rows), width, rows, rows - 1 if side == "bottom" else 0)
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
    buttons(int(sys.argv[3]), sys.argv[4], sys.argv[5] if len(sys.argv) > 5 else None,
            [int(v) for v in sys.argv[6:10]] if len(sys.argv) > 9 else None)
