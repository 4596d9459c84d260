#!/usr/bin/env python3
"""Makes the sample skin's archive: the layouts of skin/ and pictures drawn here.

    python3 make_sample_skin.py <layout folder> <out.zip>

Every picture is drawn by this script (8-bit RGBA PNGs written with zlib), so
the skin carries nothing made elsewhere. The archive is the same byte for byte
on every run: fixed entry times, sorted entries, layouts deflated and pictures
stored (the skin reader takes both).
"""
import math
import struct
import sys
import zipfile
import zlib
from pathlib import Path


class Picture:
    """An RGBA picture with straight (not premultiplied) alpha."""

    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width = width
        self.height = height
        self.px = [list(fill) for _ in range(width * height)]

    def set(self, x, y, rgba):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.px[y * self.width + x] = list(rgba)

    def rect(self, x0, y0, x1, y1, rgba):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.set(x, y, rgba)

    def round_rect(self, x0, y0, x1, y1, radius, rgba, border=None):
        """Fills a rounded rectangle; pixels whose centre lies inside count.
        With a border colour the outermost ring takes it."""
        def inside(x, y, inset):
            cx = min(max(x + 0.5, x0 + radius), x1 - radius)
            cy = min(max(y + 0.5, y0 + radius), y1 - radius)
            if radius == 0:
                return x0 + inset <= x + 0.5 <= x1 - inset and y0 + inset <= y + 0.5 <= y1 - inset
            return math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= radius - inset
        for y in range(y0, y1):
            for x in range(x0, x1):
                if not inside(x, y, 0):
                    continue
                if border is not None and not inside(x, y, 1):
                    self.set(x, y, border)
                else:
                    self.set(x, y, rgba)

    def circle(self, cx, cy, r, rgba):
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                if math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= r:
                    self.set(x, y, rgba)

    def line(self, x0, y0, x1, y1, width, rgba):
        """A thick straight line: pixels within width/2 of the segment."""
        dx, dy = x1 - x0, y1 - y0
        length2 = dx * dx + dy * dy
        for y in range(self.height):
            for x in range(self.width):
                px, py = x + 0.5, y + 0.5
                t = max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / length2))
                if math.hypot(px - (x0 + t * dx), py - (y0 + t * dy)) <= width / 2:
                    self.set(x, y, rgba)

    def png(self):
        rows = b"".join(b"\x00" + bytes(c for p in self.px[y * self.width:(y + 1) * self.width] for c in p)
                        for y in range(self.height))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) +
                chunk(b"IEND", b""))


WHITE = (255, 255, 255, 255)
BLUE = (0x2F, 0x6F, 0xD6, 255)
BLUE_HOT = (0x4A, 0x86, 0xE8, 255)
BLUE_PUSHED = (0x22, 0x55, 0xAA, 255)
GREY = (0xC8, 0xCC, 0xD2, 255)
DARK = (0x40, 0x44, 0x4C, 255)
RED = (0xE0, 0x44, 0x33, 255)


def pictures():
    out = {}

    # The window's panel: white with a grey frame, drawn as a 9-grid (corner 6).
    p = Picture(24, 24)
    p.round_rect(0, 0, 24, 24, 6, WHITE, border=GREY)
    out["img/panel.png"] = p

    # The title band: a vertical blue gradient.
    p = Picture(8, 40)
    for y in range(40):
        t = y / 39
        p.rect(0, y, 8, y + 1, (int(0x2F + 0x20 * t), int(0x6F + 0x20 * t), int(0xD6 + 0x10 * t), 255))
    out["img/title.png"] = p

    # A round logo with a soft (half-transparent) ring: exercises alpha blending.
    p = Picture(24, 24)
    p.circle(12, 12, 12, (255, 255, 255, 96))
    p.circle(12, 12, 9, (0xF5, 0xA6, 0x23, 255))
    p.circle(12, 12, 4, WHITE)
    out["img/logo.png"] = p

    # Buttons, 9-grid with corner 4.
    for name, colour in (("normal", BLUE), ("hot", BLUE_HOT), ("pushed", BLUE_PUSHED)):
        p = Picture(16, 16)
        p.round_rect(0, 0, 16, 16, 4, colour)
        out[f"img/btn_{name}.png"] = p
    p = Picture(16, 16)
    p.round_rect(0, 0, 16, 16, 4, GREY)
    out["img/btn_disabled.png"] = p

    # Caption buttons: close (a cross) and minimise (a bar), plain and hot.
    for name, back, fore in (("normal", (0, 0, 0, 0), WHITE), ("hot", RED, WHITE)):
        p = Picture(16, 16)
        p.round_rect(0, 0, 16, 16, 3, back)
        p.line(4, 4, 12, 12, 1.6, fore)
        p.line(12, 4, 4, 12, 1.6, fore)
        out[f"img/close_{name}.png"] = p
        p = Picture(16, 16)
        p.round_rect(0, 0, 16, 16, 3, back if name == "normal" else (255, 255, 255, 64))
        p.rect(4, 10, 12, 12, fore)
        out[f"img/min_{name}.png"] = p

    # Option (a ring, a dot when selected) and check box (a box, a tick when selected).
    p = Picture(16, 16)
    p.circle(8, 8, 7.5, GREY)
    p.circle(8, 8, 6.5, WHITE)
    out["img/opt_normal.png"] = p
    p = Picture(16, 16)
    p.circle(8, 8, 7.5, BLUE)
    p.circle(8, 8, 6.5, WHITE)
    p.circle(8, 8, 3.5, BLUE)
    out["img/opt_selected.png"] = p
    p = Picture(16, 16)
    p.round_rect(0, 0, 16, 16, 2, WHITE, border=GREY)
    out["img/check_normal.png"] = p
    p = Picture(16, 16)
    p.round_rect(0, 0, 16, 16, 2, BLUE)
    p.line(3.5, 8, 6.5, 11, 2, WHITE)
    p.line(6.5, 11, 12.5, 5, 2, WHITE)
    out["img/check_selected.png"] = p

    # Tab heads: a flat strip with a blue underline when selected.
    p = Picture(8, 28)
    out["img/tab_normal.png"] = p
    p = Picture(8, 28)
    p.rect(0, 25, 8, 28, BLUE)
    out["img/tab_selected.png"] = p

    # The edit box frame, and the progress bar's track and fill (corner 3).
    p = Picture(12, 12)
    p.round_rect(0, 0, 12, 12, 3, WHITE, border=GREY)
    out["img/edit.png"] = p
    p = Picture(12, 6)
    p.round_rect(0, 0, 12, 6, 3, (0xE6, 0xE8, 0xEC, 255))
    out["img/progress_track.png"] = p
    p = Picture(12, 6)
    p.round_rect(0, 0, 12, 6, 3, BLUE)
    out["img/progress_fill.png"] = p

    # Tiles: four swatches.
    for i, colour in enumerate(((0x2F, 0x6F, 0xD6, 255), (0x2E, 0xA0, 0x6B, 255), (0xF5, 0xA6, 0x23, 255),
                                (0xE0, 0x44, 0x33, 255))):
        p = Picture(32, 32)
        p.round_rect(0, 0, 32, 32, 5, colour)
        out[f"img/tile_{i}.png"] = p
    return out


def more_pictures():
    """Pictures of the extended controls' page (sample_extras.xml)."""
    out = {}
    for name, colour in (("slider_thumb", BLUE), ("slider_thumb_hot", BLUE_HOT)):
        p = Picture(16, 16)
        p.circle(8, 8, 7.5, colour)
        p.circle(8, 8, 3, WHITE)
        out[f"img/{name}.png"] = p
    p = Picture(8, 8)
    p.circle(4, 4, 4, DARK)
    p.circle(4, 4, 2.5, WHITE)
    out["img/palette_thumb.png"] = p
    return out


def gif(width, height, palette, frames):
    """A GIF of one-colour-index frames: frames are (index, delay in 1/100 s).
    The pixel codes are written with a clear code before every second pixel,
    so that the code size stays at 3 bits."""
    def word(v):
        return struct.pack("<H", v)

    def pixels(count, index):
        acc, bits, out = 0, 0, bytearray()
        codes = []
        for i in range(count):
            if i % 2 == 0:
                codes.append(4)
            codes.append(index)
        codes.append(5)
        for code in codes:
            acc |= code << bits
            bits += 3
            while bits >= 8:
                out.append(acc & 0xFF)
                acc >>= 8
                bits -= 8
        if bits:
            out.append(acc & 0xFF)
        return bytes(out)

    table = b"".join(bytes(c) for c in palette)
    data = b"GIF89a" + word(width) + word(height) + bytes([0x81, 0, 0]) + table
    for index, delay in frames:
        data += bytes([0x21, 0xF9, 4, 0]) + word(delay) + bytes([0, 0])
        data += bytes([0x2C]) + word(0) + word(0) + word(width) + word(height) + bytes([0, 2])
        body = pixels(width * height, index)
        for at in range(0, len(body), 255):
            chunk = body[at:at + 255]
            data += bytes([len(chunk)]) + chunk
        data += bytes([0])
    return data + bytes([0x3B])


def animations():
    """The animated images: three frames of 100, 100 and 50 ms."""
    palette = ((0x2F, 0x6F, 0xD6), (0x2E, 0xA0, 0x6B), (0xF5, 0xA6, 0x23), (255, 255, 255))
    return {"img/spinner.gif": gif(48, 24, palette, ((0, 10), (1, 0), (2, 5)))}


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_sample_skin.py <layout folder> <out.zip>")
    layouts = Path(sys.argv[1])
    out = Path(sys.argv[2])
    entries = {f.name: f.read_bytes() for f in sorted(layouts.glob("*.xml"))}
    stored = {name: pic.png() for name, pic in pictures().items()}
    stored.update({name: pic.png() for name, pic in more_pictures().items()})
    stored.update(animations())
    out.parent.mkdir(parents=True, exist_ok=True)
    tmp = out.with_suffix(".tmp")
    with zipfile.ZipFile(tmp, "w") as z:
        stamp = (2024, 1, 1, 0, 0, 0)
        z.writestr(zipfile.ZipInfo("img/", stamp), b"")
        for name in sorted(entries):
            z.writestr(zipfile.ZipInfo(name, stamp), entries[name], compress_type=zipfile.ZIP_DEFLATED)
        for name in sorted(stored):
            z.writestr(zipfile.ZipInfo(name, stamp), stored[name], compress_type=zipfile.ZIP_STORED)
    tmp.replace(out)


if __name__ == "__main__":
    main()
