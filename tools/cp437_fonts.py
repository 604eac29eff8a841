#!/usr/bin/env python3
"""Writes the C++ source of the code page 437 character sets in 8, 14 and 16 lines.

The glyphs come from Debian's console fonts. 16 lines: console-data's default8x16,
each character found through the font's Unicode table, then console-setup's VGA
typeface. 8 and 14 lines: console-data's code page 865 sets, which keep code page
437's order and shapes (console-setup's 8- and 14-line tables send the Greek letters,
the triangles and the pilcrow to other shapes), and for the three places where 865
differs (cent, yen, right guillemet) console-setup's VGA typeface through its table.
Usage: cp437_fonts.py FONT_DIR OUTPUT.cpp
"""
import glob
import gzip
import os
import struct
import sys

# Code page 437 as Unicode: the control codes show their graphic characters.
LOW = "\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"

# Where code page 865 has other characters than 437.
NOT_IN_865 = (0x9B, 0x9D, 0xAF)


def cp437():
    out = []
    for c in range(256):
        if c < 32:
            out.append(ord(LOW[c]))
        elif c == 0x7F:
            out.append(0x2302)
        else:
            out.append(ord(bytes([c]).decode("cp437")))
    return out


def load_psf(path):
    """(height, glyphs, {code point: glyph index}) of a PSF 1 or 2 font, 8 dots wide."""
    data = gzip.open(path).read()
    table = {}
    if data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        glyphs = [data[4 + i * height : 4 + (i + 1) * height] for i in range(count)]
        if mode & 2:
            p = 4 + count * height
            for i in range(count):
                while True:
                    (u,) = struct.unpack_from("<H", data, p)
                    p += 2
                    if u == 0xFFFF:
                        break
                    if u != 0xFFFE:
                        table.setdefault(u, i)
        return height, glyphs, table
    magic, _, header, flags, count, size, height, width = struct.unpack_from("<8I", data)
    if magic != 0x864AB572 or width != 8:
        raise SystemExit(f"{path}: not an 8-dot PSF font")
    glyphs = [data[header + i * size : header + (i + 1) * size] for i in range(count)]
    if flags & 1:
        p = header + count * size
        for i in range(count):
            end = data.index(b"\xff", p)
            for ch in data[p:end].split(b"\xfe")[0].decode("utf-8"):
                table.setdefault(ord(ch), i)
            p = end + 1
    return height, glyphs, table


def vga_fonts(font_dir, height):
    """console-setup's VGA typeface in one height, the broadest sets first."""
    first = [os.path.join(font_dir, f"{n}-VGA{height}.psf.gz") for n in ("Uni2", "Uni1", "Lat15")]
    found = sorted(glob.glob(os.path.join(font_dir, f"*-VGA{height}.psf.gz")))
    return [f for f in first if f in found] + [f for f in found if f not in first]


def by_table(paths, height, code_point):
    for path in paths:
        h, glyphs, table = load_psf(path)
        if h == height and code_point in table:
            return glyphs[table[code_point]]
    return None


def build(font_dir, height):
    code_points = cp437()
    vga = vga_fonts(font_dir, height)
    if height == 16:
        paths = [os.path.join(font_dir, "default8x16.psf.gz")] + vga
        glyphs = [by_table(paths, 16, u) for u in code_points]
    else:
        h, ordered, _ = load_psf(os.path.join(font_dir, f"cp865-8x{height}.psf.gz"))
        if h != height or len(ordered) < 256:
            raise SystemExit(f"cp865-8x{height} is not a {height}-line set of 256")
        glyphs = list(ordered[:256])
        for code in NOT_IN_865:
            glyphs[code] = by_table(vga, height, code_points[code])
    glyphs[0] = bytes(height)  # the null character is blank
    for code, g in enumerate(glyphs):
        if g is None:
            raise SystemExit(f"character {code:02X}h has no {height}-line glyph")
    return glyphs


def main():
    font_dir, output = sys.argv[1], sys.argv[2]
    lines = [
        "// Generated from Debian's console fonts by tools/cp437_fonts.py; do not edit.",
        "#include <cstdint>",
        "",
        "namespace taviq::pc {",
        "",
    ]
    for height in (8, 14, 16):
        glyphs = build(font_dir, height)
        lines.append(f"extern const uint8_t kCp437Font{height}[256 * {height}];")
        lines.append(f"const uint8_t kCp437Font{height}[256 * {height}] = {{")
        for code, g in enumerate(glyphs):
            lines.append("    " + ", ".join(f"0x{b:02X}" for b in g[:height]) + f",  // {code:02X}h")
        lines.append("};")
        lines.append("")
    lines.append("}  // namespace taviq::pc")
    tmp = output + ".tmp"
    with open(tmp, "w") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, output)


if __name__ == "__main__":
    main()
