#!/usr/bin/python3
"""Independent reader of backup archives, used by the tests.

Walks an archive (and its numbered volumes) with nothing but the format's
description, inflates every compressed block, writes each file into the output
directory under the file part of its stored name, and prints one line per
entry: name, tab, packed date, tab, size. Exits non-zero on any fault.
Usage: read_archive.py ARCHIVE OUTDIR
"""
import os
import struct
import sys
import zlib

CHUNK = 16384
MAGIC = b"EC2\0"


class Reader:
    def __init__(self, path):
        self.path = path
        self.f = open(path, "rb")

    def read(self, n):
        data = self.f.read(n)
        if len(data) != n:
            raise ValueError("truncated archive")
        return data

    def i32(self):
        return struct.unpack("<i", self.read(4))[0]

    def next_volume(self, digits):
        self.f.close()
        self.f = open(os.path.splitext(self.path)[0] + "." + digits, "rb")


def read_body(r, out):
    """Reads one body (or the continuation of one); returns its byte count."""
    if r.read(4) != MAGIC:
        raise ValueError("bad body magic")
    size = 0
    while True:
        n = r.i32()
        if n == 0:
            return size
        if abs(n) > CHUNK:
            raise ValueError("block too long: %d" % n)
        data = r.read(abs(n))
        if n > 0:
            d = zlib.decompressobj()
            data = d.decompress(data)
            if not d.eof or d.unused_data or d.unconsumed_tail:
                raise ValueError("block is not exactly one zlib stream")
        if len(data) > CHUNK:
            raise ValueError("chunk too long")
        out.write(data)
        size += len(data)


def main():
    archive, outdir = sys.argv[1], sys.argv[2]
    r = Reader(archive)
    title = r.read(r.i32())
    total = struct.unpack("<I", r.read(4))[0]
    count = r.i32()
    print("TITLE\t%s\t%d\t%d" % (title.decode("latin-1"), total, count))
    files = 0
    current = None  # (name, date, open file, size) of the body being read
    while True:
        n = r.i32()
        if n == 0:
            break
        if n < 0 or n > 4096:
            raise ValueError("bad name length %d" % n)
        name = r.read(n).decode("latin-1")
        if name.startswith("NEXT:DISK"):
            if current is None:
                raise ValueError("volume change outside a body")
            r.next_volume(name[9:])
            current[3] += read_body(r, current[2])
            continue
        if current is not None:
            current[2].close()
            print("%s\t%d\t%d" % (current[0], current[1], current[3]))
        date = struct.unpack("<I", r.read(4))[0]
        part = name.replace("\\", "/").split("/")[-1]
        if name != "FILE:LIST":
            files += 1
        else:
            part = "FILE.LIST"
        out = open(os.path.join(outdir, part), "wb")
        current = [name, date, out, read_body(r, out)]
    if current is not None:
        current[2].close()
        print("%s\t%d\t%d" % (current[0], current[1], current[3]))
    if files != count:
        raise ValueError("header counts %d files, found %d" % (count, files))
    print("END")


if __name__ == "__main__":
    main()
