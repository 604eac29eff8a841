#!/usr/bin/python3
"""Writes the sample pictures under samples/: GIF and PCX through ImageMagick and Pillow,
PIC, BSAVE-style and clip pictures through the writers below.

Run from anywhere: tools/make_samples.py [output directory]
"""
import os
import struct
import subprocess
import sys
import tempfile

from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run(*args):
    subprocess.run(args, check=True)


def pack_runs(data, marker):
    """PIC run-length tokens for data with the given run marker."""
    out = bytearray()
    i = 0
    while i < len(data):
        v = data[i]
        n = 1
        while i + n < len(data) and data[i + n] == v and n < 65535:
            n += 1
        if n >= 4 or v == marker:
            if n < 256:
                out += bytes([marker, n, v])
            else:
                out += bytes([marker, 0]) + struct.pack('<H', n) + bytes([v])
        else:
            out += bytes([v]) * n
        i += n
    return out


def packed_block(data):
    counts = [0] * 256
    for b in data:
        counts[b] += 1
    marker = counts.index(min(counts))  # the rarest byte introduces runs
    tokens = pack_runs(data, marker)
    return struct.pack('<HHB', len(tokens) + 5, len(data), marker) + tokens


def packed_blocks(data, size=8192):
    return [packed_block(data[i:i + size]) for i in range(0, len(data), size)]


def picture_rows(image, bits):
    """Bytes of one plane: rows bottom first, pixels packed from the high bits."""
    w, h = image.size
    px = image.load()
    per = 8 // bits
    rows = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray((w * bits + 7) // 8)
        for x in range(w):
            row[x // per] |= (px[x, y] & ((1 << bits) - 1)) << (8 - bits * (x % per + 1))
        rows += row
    return bytes(rows)


def planes_of(image, planes):
    """Bit k of each index in plane k, one bit per pixel."""
    return [picture_rows(image.point(lambda v, k=k: (v >> k) & 1), 1) for k in range(planes)]


def write_pic(path, image, bits, planes, mode_letter, palette_kind, palette):
    w, h = image.size
    plane_data = planes_of(image, planes) if planes > 1 else [picture_rows(image, bits)]
    blocks = [b for plane in plane_data for b in packed_blocks(plane)]
    head = struct.pack('<HHHHHBBBHH', 0x1234, w, h, 0, 0, ((planes - 1) << 4) | bits, 0xFF,
                       ord(mode_letter), palette_kind, len(palette))
    with open(path, 'wb') as f:
        f.write(head + bytes(palette) + struct.pack('<H', len(blocks)) + b''.join(blocks))


def cga_dump(image):
    """The 320x200 four-colour screen memory: even rows in bank 0, odd rows in bank 1."""
    rows = [picture_rows(image.crop((0, y, 320, y + 1)), 2) for y in range(200)]
    mem = bytearray(16384)
    for y, row in enumerate(rows):
        at = (y % 2) * 8192 + (y // 2) * 80
        mem[at:at + 80] = row
    return mem


def bsave_header(length):
    return bytes([0xFD]) + struct.pack('<HHH', 0xB800, 0, length)


def write_clip(path, image, bits):
    w, h = image.size
    data = picture_rows(image, bits)
    tokens = bytes([0xF7]) + pack_runs(data, 0xF7)
    with open(path, 'wb') as f:
        f.write(struct.pack('<HHHHHBB', 12 + len(tokens), w, h, 0, 0, 0xFF, bits) + tokens)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'samples')
    os.makedirs(out, exist_ok=True)
    tmp = tempfile.mkdtemp()

    def at(name):
        return os.path.join(out, name)

    # 256 colours: a plasma with a fixed seed, 320x200, the shape of the VGA's 256-colour mode.
    plasma = os.path.join(tmp, 'plasma.png')
    run('convert', '-size', '320x200', '-seed', '1988', 'plasma:fractal', '-blur', '0x1',
        plasma)
    run('convert', plasma, '+dither', '-colors', '256', at('sample.gif'))
    run('convert', plasma, '+dither', '-colors', '256', '-interlace', 'GIF', at('interlac.gif'))
    run('convert', 'logo:', '-resize', '640x350!', '+dither', '-colors', '16', at('logo16.gif'))

    base = Image.open(at('sample.gif')).convert('RGB').quantize(256, dither=Image.Dither.NONE)
    base.save(at('sample.pcx'))  # 8 bits, with the 256-colour palette behind the data
    logo = Image.open(at('logo16.gif'))
    # netpbm writes up to 16 colours as four planes of one bit, as the EGA painters did.
    with open(at('logo16.pcx'), 'wb') as f:
        ppm = subprocess.run(['giftopnm', at('logo16.gif')], check=True, capture_output=True)
        f.write(subprocess.run(['ppmtopcx'], input=ppm.stdout, check=True,
                               capture_output=True).stdout)

    # PIC: the same plasma, 8 bits packed, with a kind-4 palette of levels 0-63.
    pal = base.getpalette()[:768]
    pal += [0] * (768 - len(pal))
    write_pic(at('sample.pic'), base, 8, 1, 'L', 4, [v >> 2 for v in pal])
    # PIC: the 16-colour logo as four planes of one bit for the EGA, kind-5 palette.
    lpal = logo.getpalette()[:48]
    lpal += [0] * (48 - len(lpal))
    write_pic(at('logo16.pic'), logo, 1, 4, 'G', 5, [v >> 2 for v in lpal])

    # BSAVE-style dump of the CGA four-colour screen with the signature and palette bytes.
    cga = base.resize((320, 200)).quantize(4, dither=Image.Dither.NONE)
    mem = cga_dump(cga)
    mem[8000:8007] = b'Pixmora'
    mem[8007] = 0
    mem[8012:8014] = bytes([1, 0])
    with open(at('cga.bsv'), 'wb') as f:
        f.write(bsave_header(len(mem)) + mem)
    # The same dump packed in blocks.
    blocks = packed_blocks(bytes(mem))
    with open(at('cgapack.bsv'), 'wb') as f:
        f.write(bsave_header(0) + struct.pack('<HH', len(mem), len(blocks)) + b''.join(blocks))

    # A clip picture: a small four-colour cut-out, packed.
    write_clip(at('sample.clp'), cga.crop((80, 50, 240, 150)), 2)


if __name__ == '__main__':
    main()
