#!/usr/bin/env python3
"""Reads pixels of a scanline OpenEXR file (uncompressed, ZIPS or ZIP), independently of the
writer under test: read_exr_pixels.py FILE X Y [X Y ...] prints, for each pixel given in the
file's pixel coordinates, one line "name=value ..." over its channels."""
import struct
import sys
import zlib

SAMPLE = {0: ("I", 4), 1: ("e", 2), 2: ("f", 4)}  # uint, half, float
LINES_PER_CHUNK = {0: 1, 2: 1, 3: 16}             # none, ZIPS, ZIP


def text(data, at):
    end = data.index(b"\0", at)
    return data[at:end].decode(), end + 1


def header(data):
    if data[:4] != b"\x76\x2f\x31\x01":
        sys.exit("not an OpenEXR file")
    attributes, at = {}, 8
    while data[at] != 0:
        name, at = text(data, at)
        kind, at = text(data, at)
        (size,) = struct.unpack_from("<i", data, at)
        attributes[name] = (kind, data[at + 4 : at + 4 + size])
        at += 4 + size
    return attributes, at + 1


def channels(raw):
    result, at = [], 0
    while raw[at] != 0:
        name, at = text(raw, at)
        (pixel_type,) = struct.unpack_from("<i", raw, at)
        result.append((name, pixel_type))
        at += 16
    return result


def unzip(block):
    data = bytearray(zlib.decompress(block))
    for i in range(1, len(data)):
        data[i] = (data[i - 1] + data[i] - 128) & 0xFF
    half = (len(data) + 1) // 2
    out = bytearray(len(data))
    out[0::2] = data[:half]
    out[1::2] = data[half:]
    return bytes(out)


def main():
    data = open(sys.argv[1], "rb").read()
    attributes, at = header(data)
    chans = channels(attributes["channels"][1])
    compression = attributes["compression"][1][0]
    x0, y0, x1, y1 = struct.unpack("<4i", attributes["dataWindow"][1])
    width, height = x1 - x0 + 1, y1 - y0 + 1
    per_chunk = LINES_PER_CHUNK[compression]
    chunks = (height + per_chunk - 1) // per_chunk
    offsets = struct.unpack_from("<%dQ" % chunks, data, at)
    coordinates = [int(v) for v in sys.argv[2:]]
    for x, y in zip(coordinates[0::2], coordinates[1::2]):
        row = y - y0
        offset = offsets[row // per_chunk]
        first, size = struct.unpack_from("<ii", data, offset)
        if first != y0 + (row // per_chunk) * per_chunk:
            sys.exit("chunk at %d starts at line %d" % (offset, first))
        block = data[offset + 8 : offset + 8 + size]
        lines = min(per_chunk, y1 + 1 - first)
        line_bytes = width * sum(SAMPLE[t][1] for _, t in chans)
        if len(block) < lines * line_bytes:
            block = unzip(block)
        at = (y - first) * line_bytes
        values = []
        for name, pixel_type in chans:
            fmt, size = SAMPLE[pixel_type]
            (value,) = struct.unpack_from("<" + fmt, block, at + (x - x0) * size)
            values.append("%s=%.9g" % (name, value))
            at += width * size
        print(" ".join(values))


main()
