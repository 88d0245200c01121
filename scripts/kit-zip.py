#!/usr/bin/env python3
"""Packs one staged kit into a ZIP that holds the same bytes for the same files.

    kit-zip.py STAGE FOLDER SUMS EPOCH COMMENT OUTPUT.zip

STAGE/FOLDER is the kit as installed; FOLDER is also the ZIP's top folder.
First writes STAGE/FOLDER/SUMS, one line a file, "<SHA-256>  <path>" as
sha256sum writes and checks it; then the ZIP: its entries in the order of
their names, each with the time EPOCH (seconds since 1970, UTC; the commit's
time) and the same permissions wherever it was packed, and COMMENT as the
archive's comment. The ZIP is written beside OUTPUT first and then takes its
name, so that a failed run leaves none.
"""

import hashlib
import os
import sys
import time
import zipfile

# The first time a ZIP entry can carry (its times are MS-DOS times).
ZIP_EARLIEST = 315532800  # 1980-01-01 00:00:00 UTC
PROGRAM_SUFFIXES = (".exe", ".dll")
PROGRAM_MODE = 0o100755
FILE_MODE = 0o100644
UNIX_SYSTEM = 3


def kit_files(top):
    """Every file below top, as relative paths with forward slashes, sorted."""
    found = []
    for folder, _, names in os.walk(top):
        for name in names:
            found.append(os.path.relpath(os.path.join(folder, name), top).replace(os.sep, "/"))
    return sorted(found)


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as stream:
        for block in iter(lambda: stream.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def write_sums(top, sums):
    lines = [f"{sha256_of(os.path.join(top, rel))}  {rel}\n" for rel in kit_files(top) if rel != sums]
    with open(os.path.join(top, sums), "w", encoding="ascii", newline="\n") as stream:
        stream.writelines(lines)


def write_zip(top, folder, epoch, comment, output):
    stamp = time.gmtime(max(epoch, ZIP_EARLIEST))[:6]
    partial = output + ".partial"
    try:
        with zipfile.ZipFile(partial, "w") as archive:
            for rel in kit_files(top):
                entry = zipfile.ZipInfo(f"{folder}/{rel}", date_time=stamp)
                entry.compress_type = zipfile.ZIP_DEFLATED
                entry.create_system = UNIX_SYSTEM
                mode = PROGRAM_MODE if rel.lower().endswith(PROGRAM_SUFFIXES) else FILE_MODE
                entry.external_attr = mode << 16
                with open(os.path.join(top, rel), "rb") as stream:
                    archive.writestr(entry, stream.read(), compresslevel=9)
            archive.comment = comment.encode("utf-8")
        os.replace(partial, output)
    finally:
        if os.path.exists(partial):
            os.remove(partial)


def main(arguments):
    if len(arguments) != 6:
        sys.stderr.write("usage: kit-zip.py STAGE FOLDER SUMS EPOCH COMMENT OUTPUT.zip\n")
        return 2
    stage, folder, sums, epoch, comment, output = arguments
    top = os.path.join(stage, folder)
    write_sums(top, sums)
    write_zip(top, folder, int(epoch), comment, output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
