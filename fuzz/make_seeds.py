#!/usr/bin/env python3
"""Writes the fuzzers' seed inputs into seeds/<target>/ from the shipped models and a fixed random
stream: run from the repository root after a model changes."""
import os
import random
import struct

FD_MODEL = 'models/fd/fast_face_detect_model_full_angle_16_CHAR.dat'
LD_FOLDER = 'models/ld'
OUT = 'fuzz/seeds'


class Input:
    """Bytes as the fuzzers' data provider reads them: integers from the back, one byte per eight
    bits of their range, the most significant first; byte runs from the front."""

    def __init__(self):
        self.front = b''
        self.back = []

    def int(self, value, low, high):
        span = high - low
        digits = []
        v = value - low
        while span > 0:
            digits.append(v & 0xFF)
            v >>= 8
            span >>= 8
        self.back += reversed(digits)  # most significant read first
        return self

    def pick(self, index):
        return self.int(index, 0, 255)

    def bytes(self, data):
        self.front += data
        return self

    def done(self):
        return self.front + bytes(reversed(self.back))


def write(target, name, data):
    os.makedirs(os.path.join(OUT, target), exist_ok=True)
    with open(os.path.join(OUT, target, name), 'wb') as f:
        f.write(data)


def stages(model):
    at, out = 0, []
    while at + 8 <= len(model):
        count, threshold = struct.unpack_from('<ii', model, at)
        out.append((threshold, [model[at + 8 + 274 * i:at + 8 + 274 * (i + 1)] for i in range(count)]))
        at += 8 + 274 * count
    return out


def thin(model, keep):
    """The model with only the first `keep` classifiers of each stage."""
    return b''.join(struct.pack('<ii', len(c[:keep]), t) + b''.join(c[:keep]) for t, c in stages(model))


def fd_seeds():
    model = open(FD_MODEL, 'rb').read()
    write('fd_model_fuzzer', 'empty_stages', struct.pack('<ii', 0, 0) * 70)
    write('fd_model_fuzzer', 'one_per_stage', thin(model, 1))
    write('fd_model_fuzzer', 'three_per_stage', thin(model, 3))
    write('fd_model_fuzzer', 'shipped_head', model[:6000])
    bad = bytearray(thin(model, 1))
    struct.pack_into('<i', bad, 3 * 282, -5)  # a negative count
    write('fd_model_fuzzer', 'negative_count', bytes(bad))
    bad = bytearray(thin(model, 1))
    struct.pack_into('<H', bad, 8, 768)  # a cell past the window
    write('fd_model_fuzzer', 'cell_past_window', bytes(bad))


def ld_header(i, mode, file, profile=True, level=2, stabilizer=True, orientation=0, view=0, roll=0):
    return (i.int(mode, 0, 3).int(file, 0, 11).int(profile, 0, 255).int(level, 0, 2)
            .int(stabilizer, 0, 255).int(orientation, 0, 3).int(view, 0, 2).pick(roll))


def ld_seeds():
    names = sorted(n for n in os.listdir(LD_FOLDER) if n.endswith('.dat'))
    sizes = [os.path.getsize(os.path.join(LD_FOLDER, n)) for n in names]
    # Shipped files untouched (a mode-2 input without patches), at each level and view.
    for level in range(3):
        for view in range(3):
            write('ld_model_fuzzer', f'shipped_level{level}_view{view}',
                  ld_header(Input(), 2, 0, level=level, view=view).done())
    for f, (name, size) in enumerate(zip(names, sizes)):
        stem = name[:-4]
        i = ld_header(Input(), 1, f)
        write('ld_model_fuzzer', f'cut_{stem}', i.int(size // 2 + 2, 0, size).done())
        i = ld_header(Input(), 2, f, view=f % 3)
        for k in range(3):  # a NaN, an infinity and a huge value somewhere in the file
            word = [b'\x00\x00\xc0\x7f', b'\x00\x00\x80\x7f', b'\xff\x7f\xff\x7f'][k]
            i.int((size // 4 * (k + 1)) & ~3, 0, size - 4)
            for byte in word:
                i.int(byte, 0, 255)
        write('ld_model_fuzzer', f'patched_{stem}', i.done())
    i = ld_header(Input(), 0, 3).bytes(bytes(range(256)) * 4)
    write('ld_model_fuzzer', 'replaced_short', i.done())
    i = ld_header(Input(), 3, 0)
    for _ in range(12):
        i.int(64, 0, 1 << 16)
    write('ld_model_fuzzer', 'all_twelve_tiny', i.bytes(bytes(random.Random(9).randrange(256) for _ in range(768))).done())


def bmp(width, height, bits, topdown=False, palette=True):
    channels = bits // 8
    stride = (width * channels + 3) & ~3
    offset = 54 + (1024 if bits == 8 and palette else 0)
    pixels = bytes((x * 7 + y * 13) & 0xFF for y in range(height) for x in range(stride))
    header = b'BM' + struct.pack('<IHHI', offset + len(pixels), 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', 40, width, -height if topdown else height, 1, bits, 0, len(pixels), 2835,
                       2835, 0, 0)
    pal = bytes(v for i in range(256) for v in (i, i, i, 0)) if bits == 8 and palette else b''
    return header + info + pal + pixels


def bmp_seeds():
    write('bmp_fuzzer', 'grey_5x3', bmp(5, 3, 8))
    write('bmp_fuzzer', 'colour_3x2', bmp(3, 2, 24))
    write('bmp_fuzzer', 'colour_topdown', bmp(4, 4, 24, topdown=True))
    write('bmp_fuzzer', 'grey_no_palette', bmp(6, 2, 8, palette=False))
    write('bmp_fuzzer', 'colour_cut', bmp(7, 5, 24)[:-9])


def effects_seeds():
    rng = random.Random(5)
    for k, size in enumerate([48, 300, 900, 2600]):
        write('effects_fuzzer', f'random_{k}', bytes(rng.randrange(256) for _ in range(size)))


def calls_seeds():
    # initialize is implicit; a preview size (indices into the fuzzer's table of awkward sides:
    # 13 is 129, 14 240, 15 241, 16 320, 17 321) with smoothing, eyes and slimming; the face held
    # while the search finds it, then sliding towards an edge; the queries; a still.
    def unit(value, low, high):  # a double drawn in [low, high]
        return int((value - low) / (high - low) * (2**64 - 1))

    sides = {13: 129, 14: 240, 15: 241, 16: 320, 17: 321}

    def slide(name, across, down, turn, x, y, dx, dy, still_across, still_down, scale=1.1):
        w, h, sw, sh = sides[across], sides[down], sides[still_across], sides[still_down]
        i = Input()
        i.int(0, 0, 7).int(0, 0, 3).pick(across).int(0, 0, 3).pick(down)
        for prop in (0, 2, 3):
            i.int(2, 0, 7).int(prop, 0, 4).int(8, -2, 10)
        for step, frames in ((0, 6), (1, 10)):
            i.int(4, 0, 7).int(unit(scale, 0.15, 2.0), 0, 2**64 - 1)
            i.int(x, -w, w).int(y, -h, h).int(dx * step, -40, 40).int(dy * step, -40, 40)
            i.int(turn, 0, 3).int(frames, 1, 12)
        i.int(7, 0, 7).int(0, -2, 11)
        i.int(1, 0, 7).int(0, 0, 3).pick(still_across).int(0, 0, 3).pick(still_down).int(1, -1, 4)
        i.int(5, 0, 7).int(unit(1.1, 0.15, 2.0), 0, 2**64 - 1).int(0, -sw, sw).int(0, -sh, sh).int(turn, 0, 3)
        write('lumesse_calls_fuzzer', name, i.done())

    slide('slide_right', 16, 14, 0, 0, -40, 30, 0, 17, 14)  # the still odd: refused with effects on
    slide('slide_up_turned', 14, 16, 1, -40, 0, 0, -30, 14, 16)
    slide('slide_left_odd', 17, 15, 2, 0, -40, -30, 0, 16, 14, 0.9)
    slide('slide_down_small', 13, 13, 3, -10, -20, 0, 12, 13, 13, 0.45)
    rng = random.Random(7)
    for k, size in enumerate([40, 160]):
        write('lumesse_calls_fuzzer', f'random_{k}', bytes(rng.randrange(256) for _ in range(size)))


if __name__ == '__main__':
    fd_seeds()
    ld_seeds()
    bmp_seeds()
    effects_seeds()
    calls_seeds()
