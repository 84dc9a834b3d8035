#!/usr/bin/env python3
"""Renders the program's pictures from the icon set into what the executables carry.

    make_images.py DEF_FILE ICONS_DIR CACHE_DIR OUT_DIR

DEF_FILE lists the named pictures (QZ_IMAGE(Name, "icon") lines, in image-index order); ICONS_DIR
holds the set's SVG files (<icon>_<size>_regular.svg). For each pixel size the program asks for
(16, 20, 24 and 32 px at the text scales 100, 125, 150 and 200 %) all pictures are drawn side by
side into one SVG, which rsvg-convert renders in one go; the strip is kept as 32-bit pixels,
zlib-compressed, in the resource format that foundation/ui/uQZImages.cpp reads. The program's own
icon (a multi-size .ico) is made from the same set. Everything lands in a folder of CACHE_DIR
named by a digest of its inputs, so a new build folder (or a CI clone) on the same machine does
not render again; OUT_DIR receives a copy and QZImages.rc, the resource script that carries them.
"""
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

BASE_SIZES = (16, 20, 24, 32)
SCALES = (100, 125, 150, 200)
DESIGN_SIZES = (10, 12, 16, 20, 24, 28, 32, 48)
ICO_SIZES = (16, 20, 24, 32, 40, 48, 64, 256)
# The program icon: the set's folder-swap outline, white on a rounded square of the set's blue,
# so that it reads on light and dark taskbars alike.
PROGRAM_ICON = "folder_swap"
PROGRAM_BACK = "#0F6CBD"
STRIP_MAGIC = b"QZIS"


def pixel_sizes():
    return sorted({(b * s + 50) // 100 for b in BASE_SIZES for s in SCALES})


def read_table(def_file):
    rows = []
    with open(def_file, encoding="utf-8") as f:
        for line in f:
            m = re.match(r'\s*QZ_IMAGE\(\s*(\w+)\s*,\s*"([a-z0-9_]+)"\s*\)', line)
            if m:
                rows.append((m.group(1), m.group(2)))
    if not rows:
        sys.exit("make_images: no QZ_IMAGE rows in " + def_file)
    return rows


def design_file(icons_dir, icon, px):
    """The drawing of the icon made for the size nearest to px (the smaller one on a tie)."""
    have = [d for d in DESIGN_SIZES if os.path.exists(os.path.join(icons_dir, f"{icon}_{d}_regular.svg"))]
    if not have:
        sys.exit(f"make_images: the icon set has no picture '{icon}'")
    d = min(have, key=lambda d: (abs(px - d) / d, d > px, d))
    return d, os.path.join(icons_dir, f"{icon}_{d}_regular.svg")


def inner_svg(path, prefix):
    """The drawing inside the file's root element, its ids made unique within a strip."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    start = text.index(">", text.index("<svg")) + 1
    end = text.rindex("</svg>")
    body = text[start:end]
    body = re.sub(r'id="([^"]+)"', lambda m: f'id="{prefix}{m.group(1)}"', body)
    body = re.sub(r"url\(#([^)]+)\)", lambda m: f"url(#{prefix}{m.group(1)})", body)
    body = re.sub(r'href="#([^"]+)"', lambda m: f'href="#{prefix}{m.group(1)}"', body)
    return body


def render(svg_text, width, height, tmp):
    """RGBA pixels (straight alpha, top-down rows) of an SVG drawn at width x height."""
    src = os.path.join(tmp, "in.svg")
    png = os.path.join(tmp, "out.png")
    with open(src, "w", encoding="utf-8") as f:
        f.write(svg_text)
    subprocess.run(["rsvg-convert", "-f", "png", "-w", str(width), "-h", str(height), "-o", png, src], check=True)
    raw = subprocess.run(["convert", png, "-depth", "8", "RGBA:-"], check=True, stdout=subprocess.PIPE).stdout
    if len(raw) != width * height * 4:
        sys.exit(f"make_images: {png} did not convert to {width}x{height} pixels")
    return raw


def strip(rows, icons_dir, px, tmp):
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
             f'width="{px * len(rows)}" height="{px}" viewBox="0 0 {px * len(rows)} {px}">']
    for i, (_, icon) in enumerate(rows):
        d, path = design_file(icons_dir, icon, px)
        parts.append(f'<svg x="{i * px}" y="0" width="{px}" height="{px}" viewBox="0 0 {d} {d}" fill="#000">'
                     f"{inner_svg(path, f'i{i}_')}</svg>")
    parts.append("</svg>")
    rgba = render("".join(parts), px * len(rows), px, tmp)
    # Stored as BGRA: the outline's coverage is its alpha; the colour is put in at load time.
    bgra = bytearray(len(rgba))
    bgra[0::4] = rgba[2::4]
    bgra[1::4] = rgba[1::4]
    bgra[2::4] = rgba[0::4]
    bgra[3::4] = rgba[3::4]
    head = STRIP_MAGIC + struct.pack("<IIII", 1, len(rows), px, len(bgra))
    return head + zlib.compress(bytes(bgra), 9)


def program_icon_rgba(icons_dir, px, tmp):
    # The glyph fills 3/4 of the square; below 24 px the square's corners round less.
    d, path = design_file(icons_dir, PROGRAM_ICON, px * 3 // 4)
    radius = max(2, px // 6)
    inset = px / 8
    svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{px}" height="{px}" viewBox="0 0 {px} {px}">'
           f'<rect x="0" y="0" width="{px}" height="{px}" rx="{radius}" fill="{PROGRAM_BACK}"/>'
           f'<svg x="{inset}" y="{inset}" width="{px - 2 * inset}" height="{px - 2 * inset}" viewBox="0 0 {d} {d}" '
           f'fill="#FFFFFF">{inner_svg(path, "p_")}</svg></svg>')
    return render(svg, px, px, tmp)


def png_bytes(rgba, px):
    rows = b"".join(b"\0" + rgba[y * px * 4:(y + 1) * px * 4] for y in range(px))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", px, px, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def dib_bytes(rgba, px):
    """A 32-bit icon image: bottom-up BGRA rows and an AND mask (all visible; alpha decides)."""
    head = struct.pack("<IiiHHIIiiII", 40, px, px * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in range(px - 1, -1, -1):
        line = bytearray(rgba[y * px * 4:(y + 1) * px * 4])
        line[0::4], line[2::4] = line[2::4], line[0::4]
        rows.append(bytes(line))
    mask_stride = ((px + 31) // 32) * 4
    return head + b"".join(rows) + b"\0" * (mask_stride * px)


def program_ico(icons_dir, tmp):
    images = []
    for px in ICO_SIZES:
        rgba = program_icon_rgba(icons_dir, px, tmp)
        images.append((px, png_bytes(rgba, px) if px >= 256 else dib_bytes(rgba, px)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for px, data in images:
        out += struct.pack("<BBBBHHII", px % 256, px % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def tool_version(args):
    try:
        return subprocess.run(args, check=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT).stdout
    except (OSError, subprocess.CalledProcessError):
        return b"?"


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    def_file, icons_dir, cache_dir, out_dir = sys.argv[1:]
    rows = read_table(def_file)
    key = hashlib.sha256()
    with open(def_file, "rb") as f:
        key.update(f.read())
    with open(__file__, "rb") as f:
        key.update(f.read())
    key.update(os.path.abspath(icons_dir).encode())
    key.update(tool_version(["rsvg-convert", "--version"]))
    out = os.path.join(cache_dir, "rendered-" + key.hexdigest()[:16])
    if not os.path.exists(os.path.join(out, ".done")):
        os.makedirs(cache_dir, exist_ok=True)
        work = tempfile.mkdtemp(prefix=".render.", dir=cache_dir)
        try:
            for px in pixel_sizes():
                with open(os.path.join(work, f"strip{px}.bin"), "wb") as f:
                    f.write(strip(rows, icons_dir, px, work))
            with open(os.path.join(work, "Quazelbrook.ico"), "wb") as f:
                f.write(program_ico(icons_dir, work))
            for name in ("in.svg", "out.png"):
                if os.path.exists(os.path.join(work, name)):
                    os.remove(os.path.join(work, name))
            open(os.path.join(work, ".done"), "w").close()
            try:
                os.rename(work, out)
            except OSError:
                pass  # another build rendered the same inputs meanwhile: theirs is as good
        finally:
            if os.path.isdir(work):
                shutil.rmtree(work)
    # The build folder keeps its own copy, so that a cleared cache never leaves it with a
    # resource script that names missing files.
    os.makedirs(out_dir, exist_ok=True)
    names = ["Quazelbrook.ico"] + [f"strip{px}.bin" for px in pixel_sizes()]
    for name in names:
        shutil.copyfile(os.path.join(out, name), os.path.join(out_dir, name))
    icon = f'1 ICON "{os.path.join(out_dir, "Quazelbrook.ico")}"'
    strips = [f'QZIMG{px} RCDATA "{os.path.join(out_dir, f"strip{px}.bin")}"' for px in pixel_sizes()]
    head = "// Generated by make_images.py from " + os.path.basename(def_file)
    with open(os.path.join(out_dir, "QZImages.rc"), "w", encoding="utf-8") as f:
        f.write("\n".join([head, icon] + strips) + "\n")

if __name__ == "__main__":
    main()
