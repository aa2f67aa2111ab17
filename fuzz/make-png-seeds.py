#!/usr/bin/env python3
"""Writes the PNG decoder's committed files: the hostile files of the tests and the soak
(tests/fixtures/hostile-png/) and the fuzzer's seeds, one small complete image for each chunk
type a PNG may carry (fuzz/corpus/png-decoder/). Run from anywhere; the output is committed.

    python3 fuzz/make-png-seeds.py
"""
import pathlib
import struct
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
HOSTILE = ROOT / "tests/fixtures/hostile-png"
SEEDS = ROOT / "fuzz/corpus/png-decoder"
SIGNATURE = b"\x89PNG\r\n\x1a\n"
HUGE = 0x7FFFFFFF  # the largest length a chunk may declare


def chunk(kind: bytes, data: bytes) -> bytes:
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def ihdr(width, height, depth=8, colour=0, interlace=0) -> bytes:
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace))


def image(width, height, depth, colour, rows: bytes, extra=(), interlace=0, level=9) -> bytes:
    before = b"".join(chunk(kind, data) for kind, data in extra)
    return (SIGNATURE + ihdr(width, height, depth, colour, interlace) + before +
            chunk(b"IDAT", zlib.compress(rows, level)) + chunk(b"IEND", b""))


def announcing(kind: bytes) -> bytes:
    """A file that ends inside a chunk announcing 2 GiB: signature, IHDR, the chunk's header
    and two bytes of its data (42 or 43 bytes)."""
    return SIGNATURE + ihdr(8, 8, 1, 0) + struct.pack(">I", HUGE) + kind + b"\x00\x01"


def grey8(width, height, value=lambda x, y: (x * 7 + y * 3) % 256) -> bytes:
    return b"".join(b"\x00" + bytes(value(x, y) for x in range(width)) for y in range(height))


def write(folder: pathlib.Path, name: str, data: bytes):
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def hostile_files():
    for kind in (b"pCAL", b"sCAL", b"eXIf", b"hIST", b"iCCP", b"tEXt", b"zTXt", b"iTXt", b"sPLT",
                 b"prVt"):
        write(HOSTILE, f"announces-2gib-{kind.decode()}.png", announcing(kind))
    # A header that declares 10000 x 10000 and no image data at all.
    write(HOSTILE, "declares-10000x10000-no-data.png",
          SIGNATURE + ihdr(10000, 10000) + chunk(b"IEND", b""))
    # 10000 x 10000 with a kilobyte of image data: far too little to fill the rows.
    write(HOSTILE, "declares-10000x10000-1kb-data.png",
          SIGNATURE + ihdr(10000, 10000) + chunk(b"IDAT", zlib.compress(bytes(1024))[:1024]) +
          chunk(b"IEND", b""))
    # A real picture: one bit per pixel, 10000 x 10000, all black, compressed to a few kB.
    row = b"\x00" + bytes(1250)
    write(HOSTILE, "black-1bit-10000x10000.png", image(10000, 10000, 1, 0, row * 10000, level=6))


def seeds():
    rows = grey8(9, 10)
    rgb_rows = b"".join(b"\x00" + bytes((x * 29 + y) % 256 for x in range(9) for _ in range(3))
                        for y in range(10))
    ancillary = {
        b"bKGD": struct.pack(">H", 200),
        b"cHRM": struct.pack(">8I", 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000),
        b"gAMA": struct.pack(">I", 45455),
        b"iCCP": b"profile\x00\x00" + zlib.compress(b"\x00" * 128),
        b"sBIT": b"\x05",
        b"sRGB": b"\x00",
        b"tEXt": b"Title\x00A window",
        b"zTXt": b"Comment\x00\x00" + zlib.compress(b"compressed text"),
        b"iTXt": b"Author\x00\x00\x00en\x00Autor\x00someone",
        b"pHYs": struct.pack(">IIB", 3780, 3780, 1),
        b"sPLT": b"colours\x00\x08" + bytes(range(60)),
        b"tIME": struct.pack(">HBBBBB", 2024, 5, 6, 7, 8, 9),
        b"oFFs": struct.pack(">iiB", 10, -10, 0),
        b"pCAL": b"temperature\x00" + struct.pack(">iiBB", 0, 100, 0, 2) + b"K\x000\x001",
        b"sCAL": b"\x011.5\x002.5",
        b"eXIf": b"MM\x00\x2a\x00\x00\x00\x08\x00\x00",
        b"hIST": struct.pack(">4H", 1, 2, 3, 4),
        b"prVt": b"private data",
        b"acTL": struct.pack(">II", 1, 0),
        b"fcTL": struct.pack(">IIIIIHHBB", 0, 9, 10, 0, 0, 1, 1, 0, 0),
    }
    palette = [(10, 20, 30), (200, 100, 50), (255, 255, 255), (0, 128, 255)]
    palette_rows = b"".join(b"\x00" + bytes(((x + y) % 4) << 6 for x in range(3)) for y in range(10))
    for kind, data in ancillary.items():
        name = kind.decode()
        if kind == b"hIST":
            # hIST belongs to palette images, after PLTE.
            plte = (b"PLTE", bytes(c for entry in palette for c in entry))
            extra = [plte, (kind, data), (b"tRNS", bytes([255, 128, 0]))]
            write(SEEDS, f"chunk-{name}",
                  SIGNATURE + ihdr(9, 10, 2, 3) + b"".join(chunk(k, d) for k, d in extra) +
                  chunk(b"IDAT", zlib.compress(palette_rows)) + chunk(b"IEND", b""))
        elif kind == b"bKGD" or kind == b"sBIT":
            write(SEEDS, f"chunk-{name}", image(9, 10, 8, 0, rows, [(kind, data)]))
        else:
            write(SEEDS, f"chunk-{name}", image(9, 10, 8, 2, rgb_rows, [(kind, data)]))
    # Image data split over several IDAT chunks, and an interlaced image with alpha.
    data = zlib.compress(rows)
    write(SEEDS, "split-idat",
          SIGNATURE + ihdr(9, 10) + b"".join(chunk(b"IDAT", data[i:i + 7])
                                            for i in range(0, len(data), 7)) + chunk(b"IEND", b""))
    interlaced = bytearray()
    for x0, y0, dx, dy in ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4),
                           (1, 0, 2, 2), (0, 1, 1, 2)):
        for y in range(y0, 10, dy):
            pixels = [x for x in range(x0, 9, dx)]
            if not pixels:
                break
            interlaced += b"\x00" + bytes(((x * 40 + y * 9 + c * 60) % 256) for x in pixels
                                          for c in range(4))
    write(SEEDS, "rgba-interlaced", image(9, 10, 8, 6, bytes(interlaced), interlace=1))
    # The attack files too (the older seeds already cover the text, profile and palette
    # chunks' announcements).
    for path in HOSTILE.glob("*.png"):
        covered = any(kind in path.stem for kind in ("tEXt", "zTXt", "iTXt", "sPLT", "iCCP"))
        if path.stat().st_size < 200 and not covered:
            write(SEEDS, path.stem, path.read_bytes())


if __name__ == "__main__":
    hostile_files()
    seeds()
