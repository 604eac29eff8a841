#!/usr/bin/python3
"""Seed corpora for the fuzz harnesses: the samples, and small pictures written now by
ImageMagick, netpbm and Pillow. Usage: make_seeds.py SAMPLES_DIR OUT_DIR

OUT_DIR/<harness>/ gets the seeds of each harness; the LZW harness's seeds are the image
data of the GIF seeds behind the four bytes that choose its picture."""
import os
import shutil
import subprocess
import sys

from PIL import Image

samples, out = sys.argv[1], sys.argv[2]
made = os.path.join(out, 'made')
os.makedirs(made, exist_ok=True)


def run(command):
    # A tool that is missing or fails costs a seed, not the run.
    subprocess.run(command, shell=True, cwd=made, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)


# ImageMagick
run('convert -size 40x24 gradient:red-blue -colors 16 im16.gif')
run('convert -size 33x17 pattern:checkerboard -colors 2 im2.gif')
run('convert -size 64x40 gradient:white-black -interlace GIF im-interlaced.gif')
run('convert -size 40x24 gradient:green-yellow -colors 256 im256.pcx')
run('convert -size 31x9 pattern:checkerboard -type bilevel im1.pcx')
# netpbm
run('pgmramp -lr 48 20 | pamtogif > nb-ramp.gif')
run('ppmpat -g2 37 21 | pnmquant 16 | pamtogif > nb-16.gif')
run('ppmpat -g2 37 21 | pnmquant 16 | ppmtopcx > nb-16.pcx')
run('pbmmake -g 25 13 | ppmtopcx > nb-1.pcx')
run('pgmramp -lr 48 20 | ppmtopcx -8bit > nb-8.pcx')
# Pillow
for mode, size in (('P', (29, 11)), ('L', (16, 16)), ('1', (19, 7))):
    im = Image.new(mode, size)
    im.putdata([(x * 7 + y * 3) % (2 if mode == '1' else 256) for y in range(size[1])
                for x in range(size[0])])
    im.save(os.path.join(made, 'pil-%s.gif' % mode))
    im.save(os.path.join(made, 'pil-%s.pcx' % mode))
pal = Image.new('P', (20, 12))
pal.putdata([(x ^ y) & 3 for y in range(12) for x in range(20)])
pal.putpalette([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255])
pal.save(os.path.join(made, 'pil-small.gif'), interlace=1)

pictures = [os.path.join(samples, f) for f in sorted(os.listdir(samples))]
pictures += [os.path.join(made, f) for f in sorted(os.listdir(made))]
extensions = {'gif': ('.gif',), 'pcx': ('.pcx',), 'pic': ('.pic',), 'bsave': ('.bsv',),
              'clip': ('.clp',), 'writers': ('.gif', '.pcx', '.pic', '.bsv', '.clp')}
for harness, exts in extensions.items():
    target = os.path.join(out, harness)
    os.makedirs(target, exist_ok=True)
    for path in pictures:
        if path.lower().endswith(exts) and os.path.getsize(path) > 0:
            shutil.copy(path, os.path.join(target, os.path.basename(path)))


def lzw_seed(data):
    """The first image's data of a GIF, behind the LZW harness's four picture bytes."""
    if data[:3] != b'GIF' or len(data) < 13:
        return None
    at = 13
    if data[10] & 0x80:
        at += 3 << ((data[10] & 7) + 1)
    while at < len(data) and data[at] != 0x2C:
        if data[at] == 0x21:
            at += 2
            while at < len(data) and data[at]:
                at += data[at] + 1
        at += 1
    if at + 10 > len(data):
        return None
    width = data[at + 5] | (data[at + 6] << 8)
    height = data[at + 7] | (data[at + 8] << 8)
    flags = data[at + 9]
    at += 10
    if flags & 0x80:
        at += 3 << ((flags & 7) + 1)
    if width > 0x3FF or height > 255:
        return None
    interlace = 8 if flags & 0x40 else 0
    return bytes([width & 0xFF, width >> 8, height, interlace]) + data[at:]


lzw = os.path.join(out, 'lzw')
os.makedirs(lzw, exist_ok=True)
for path in pictures:
    if path.lower().endswith('.gif'):
        seed = lzw_seed(open(path, 'rb').read())
        if seed:
            open(os.path.join(lzw, os.path.basename(path) + '.lzw'), 'wb').write(seed)

# The keys: what terminals send for their keys, and key scripts as people write them.
terminal_seeds = {
    'arrows': b'\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1bOH\x1bOF',
    'editing': b'\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[7~\x1b[8~\x1b[H\x1b[F',
    'modified': b'\x1b[1;2A\x1b[1;5C\x1b[Z\x1bq\x1bw\x1b',
    'plain': b'w+-*0123456789 \r\n\t\x7f\x08\x03',
    'keypad': b'\x1bOp\x1bOq\x1bOM\x1bOk\x1bOm\x1bOj\x1bOo\x1bOn',
}
scripts = {
    'keys': b'esc enter space tab backspace return',
    'moves': b'up down left right home end pgup pgdn ins del',
    'alt': b'shift-tab alt-q + - * w 0 9',
    'snaps': b'snap:a.png w snap:/tmp/b.png\tesc\nsnap:c',
}
for harness, seeds in (('terminal_keys', terminal_seeds), ('key_script', scripts)):
    target = os.path.join(out, harness)
    os.makedirs(target, exist_ok=True)
    for name, data in seeds.items():
        open(os.path.join(target, name), 'wb').write(data)
