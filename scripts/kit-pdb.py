#!/usr/bin/env python3
"""Makes a PDB written by GNU ld the same bytes from any checkout of a commit.

    kit-pdb.py PDB OLD=NEW...

GNU ld's --pdb writes the absolute paths of the objects and archives it
linked (the modules' names), its working folder and the PDB's own path (the
linker module's S_ENVBLOCK), and the time of the link (the info stream's
signature). This rewrites each path that begins with one of the OLD prefixes
to begin with its NEW one instead (the longest OLD that matches wins, as
with -ffile-prefix-map), sets the signature from the GUID, which ld derives
from the image's contents, and writes the file again with its streams in
order, so that its layout depends on their contents alone. The GUID and age
that the DLL's debug directory names are kept as they are.
"""

import os
import struct
import sys

MSF_MAGIC = b"Microsoft C/C++ MSF 7.00\r\n\x1aDS\x00\x00\x00"
SUPERBLOCK = struct.Struct("<32sIIIIII")
NIL_STREAM = 0xFFFFFFFF
# The fixed streams of a PDB.
PDB_INFO_STREAM = 1
DBI_STREAM = 3
# The DBI stream's header: its size, where the module list's size sits, and
# the fixed part of one module's entry (before its two names).
DBI_HEADER_SIZE = 64
DBI_MODULE_INFO_SIZE_OFFSET = 24
MODULE_FIXED_SIZE = 64
MODULE_STREAM_OFFSET = 34
MODULE_SYMBOL_BYTES_OFFSET = 36
# The module ld makes for itself, and its record of the link's environment.
LINKER_MODULE = b"* Linker *"
S_ENVBLOCK = 0x113D
SYMBOL_SIGNATURE_SIZE = 4
# The first FPM block; each interval of BlockSize blocks holds two of them.
FREE_BLOCK_MAP_BLOCK = 1


def fail(message):
    sys.stderr.write(f"kit-pdb: {message}\n")
    sys.exit(1)


def read_msf(data):
    magic, block_size, _, block_count, directory_bytes, _, block_map = SUPERBLOCK.unpack_from(data)
    if magic != MSF_MAGIC or block_size == 0 or len(data) < block_count * block_size:
        fail("not an MSF 7.00 file (a PDB)")

    def block(index):
        return data[index * block_size:(index + 1) * block_size]

    directory_blocks = -(-directory_bytes // block_size)
    indices = struct.unpack_from(f"<{directory_blocks}I", block(block_map))
    directory = b"".join(block(i) for i in indices)[:directory_bytes]
    (stream_count,) = struct.unpack_from("<I", directory)
    sizes = struct.unpack_from(f"<{stream_count}I", directory, 4)
    position = 4 + 4 * stream_count
    streams = []
    for size in sizes:
        if size == NIL_STREAM:
            streams.append(None)
            continue
        count = -(-size // block_size)
        blocks = struct.unpack_from(f"<{count}I", directory, position)
        position += 4 * count
        streams.append(b"".join(block(i) for i in blocks)[:size])
    return block_size, streams


def is_fpm_block(index, block_size):
    return index % block_size in (FREE_BLOCK_MAP_BLOCK, FREE_BLOCK_MAP_BLOCK + 1)


def write_msf(block_size, streams):
    """The streams in order, then the directory and its block map; nothing else."""
    blocks = {}
    next_block = 0

    def allocate(payload):
        nonlocal next_block
        taken = []
        for start in range(0, len(payload), block_size):
            while next_block == 0 or is_fpm_block(next_block, block_size):
                next_block += 1
            blocks[next_block] = payload[start:start + block_size].ljust(block_size, b"\0")
            taken.append(next_block)
            next_block += 1
        return taken

    layouts = [allocate(stream) if stream is not None else [] for stream in streams]
    directory = struct.pack("<I", len(streams))
    directory += b"".join(struct.pack("<I", NIL_STREAM if s is None else len(s)) for s in streams)
    directory += b"".join(struct.pack(f"<{len(layout)}I", *layout) for layout in layouts)
    directory_blocks = allocate(directory)
    block_map = allocate(struct.pack(f"<{len(directory_blocks)}I", *directory_blocks))
    if len(block_map) != 1:
        fail("the stream directory is too large for one block map")
    block_count = next_block
    # The free block map: a set bit is a free block; every block of the file is in use.
    used = bytearray(b"\xff" * block_size)
    for index in range(block_count):
        used[index // 8] &= ~(1 << (index % 8)) & 0xFF
    if block_count > 8 * block_size:
        fail("too many blocks for one free block map block")
    out = bytearray(block_count * block_size)
    for index in range(block_count):
        if index == 0:
            content = SUPERBLOCK.pack(MSF_MAGIC, block_size, FREE_BLOCK_MAP_BLOCK, block_count,
                                      len(directory), 0, block_map[0]).ljust(block_size, b"\0")
        elif is_fpm_block(index, block_size):
            content = bytes(used) if index < block_size else b"\xff" * block_size
        else:
            content = blocks[index]
        out[index * block_size:(index + 1) * block_size] = content
    return bytes(out)


class PathMap:
    def __init__(self, pairs):
        self.pairs = sorted(pairs, key=lambda pair: len(pair[0]), reverse=True)

    def apply(self, path):
        for old, new in self.pairs:
            if path == old or path.startswith(old + b"/"):
                return new + path[len(old):]
        return path


def cstring(data, position):
    end = data.index(b"\0", position)
    return data[position:end], end + 1


def rewrite_environment(stream, symbol_bytes, paths):
    """The linker module's symbols with every path in its S_ENVBLOCK mapped."""
    symbols = bytearray(stream[:SYMBOL_SIGNATURE_SIZE])
    position = SYMBOL_SIGNATURE_SIZE
    while position < symbol_bytes:
        length, kind = struct.unpack_from("<HH", stream, position)
        record = stream[position:position + 2 + length]
        position += 2 + length
        if kind == S_ENVBLOCK:
            payload = stream[position - length + 2:position]
            texts, cursor = [], 1
            while cursor < len(payload):
                text, cursor = cstring(payload, cursor)
                if not text:
                    break
                texts.append(text)
            body = payload[:1] + b"".join(paths.apply(t) + b"\0" for t in texts) + b"\0"
            body += b"\0" * (-(len(body) + 4) % 4)
            record = struct.pack("<HH", len(body) + 2, kind) + body
        symbols += record
    return bytes(symbols) + stream[symbol_bytes:], len(symbols)


def rewrite_dbi(streams, paths):
    dbi = streams[DBI_STREAM]
    (module_info_size,) = struct.unpack_from("<i", dbi, DBI_MODULE_INFO_SIZE_OFFSET)
    modules = bytearray()
    position = DBI_HEADER_SIZE
    end = DBI_HEADER_SIZE + module_info_size
    while position < end:
        fixed = bytearray(dbi[position:position + MODULE_FIXED_SIZE])
        module_name, cursor = cstring(dbi, position + MODULE_FIXED_SIZE)
        object_name, cursor = cstring(dbi, cursor)
        position = cursor + (-(cursor - DBI_HEADER_SIZE) % 4)
        if module_name == LINKER_MODULE:
            (stream_index,) = struct.unpack_from("<H", fixed, MODULE_STREAM_OFFSET)
            (symbol_bytes,) = struct.unpack_from("<I", fixed, MODULE_SYMBOL_BYTES_OFFSET)
            if stream_index < len(streams) and streams[stream_index] is not None:
                streams[stream_index], symbol_bytes = rewrite_environment(
                    streams[stream_index], symbol_bytes, paths)
                struct.pack_into("<I", fixed, MODULE_SYMBOL_BYTES_OFFSET, symbol_bytes)
        entry = bytes(fixed) + paths.apply(module_name) + b"\0" + paths.apply(object_name) + b"\0"
        modules += entry + b"\0" * (-len(entry) % 4)
    header = bytearray(dbi[:DBI_HEADER_SIZE])
    struct.pack_into("<i", header, DBI_MODULE_INFO_SIZE_OFFSET, len(modules))
    streams[DBI_STREAM] = bytes(header) + bytes(modules) + dbi[end:]


def rewrite_signature(streams):
    """The link's time out, the first four bytes of the GUID in its place."""
    info = bytearray(streams[PDB_INFO_STREAM])
    guid = info[12:28]
    info[4:8] = guid[:4]
    streams[PDB_INFO_STREAM] = bytes(info)


def main(arguments):
    if len(arguments) < 1 or any("=" not in a for a in arguments[1:]):
        sys.stderr.write("usage: kit-pdb.py PDB OLD=NEW...\n")
        return 2
    pdb = arguments[0]
    pairs = []
    for argument in arguments[1:]:
        old, new = argument.split("=", 1)
        pairs.append((os.fsencode(old.rstrip("/")), os.fsencode(new)))
    with open(pdb, "rb") as stream:
        data = stream.read()
    block_size, streams = read_msf(data)
    if len(streams) <= DBI_STREAM or streams[DBI_STREAM] is None or streams[PDB_INFO_STREAM] is None:
        fail(f"{pdb} has no PDB info or DBI stream")
    rewrite_dbi(streams, PathMap(pairs))
    rewrite_signature(streams)
    partial = pdb + ".partial"
    with open(partial, "wb") as stream:
        stream.write(write_msf(block_size, streams))
    os.replace(partial, pdb)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
