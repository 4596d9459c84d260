#!/usr/bin/env python3
"""Packs the installer's skin archive.

    python3 zip_skin.py <layout folder> <picture folder> <out.zip>

The archive holds the layouts (*.xml of the layout folder) at its root,
deflated, then the folder entry "img/" and every picture of
<picture folder>/img, each deflated only when that makes it smaller. It is
the same byte for byte for the same inputs: fixed entry times and modes,
sorted names, no comment. The archive is written beside its final name and
renamed over it, so a failed run leaves no half archive.
"""
import sys
import zipfile
import zlib
from pathlib import Path

STAMP = (2024, 1, 1, 0, 0, 0)


def entry(name, data, deflate):
    info = zipfile.ZipInfo(name, STAMP)
    info.external_attr = (0o40755 << 16) | 0x10 if name.endswith("/") else 0o100644 << 16
    info.create_system = 3
    info.compress_type = zipfile.ZIP_DEFLATED if deflate else zipfile.ZIP_STORED
    return info, data


def smaller_deflated(data):
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    return len(packer.compress(data) + packer.flush()) < len(data)


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: zip_skin.py <layout folder> <picture folder> <out.zip>")
    layouts, pictures, out = Path(sys.argv[1]), Path(sys.argv[2]) / "img", Path(sys.argv[3])
    entries = [entry(f.name, f.read_bytes(), True) for f in sorted(layouts.glob("*.xml"))]
    entries.append(entry("img/", b"", False))
    for f in sorted(pictures.glob("*.png")):
        data = f.read_bytes()
        entries.append(entry("img/" + f.name, data, smaller_deflated(data)))
    out.parent.mkdir(parents=True, exist_ok=True)
    tmp = out.with_name(out.name + ".tmp")
    with zipfile.ZipFile(tmp, "w", compresslevel=9) as z:
        for info, data in entries:
            z.writestr(info, data)
    tmp.replace(out)


if __name__ == "__main__":
    main()
