"""Deterministic zip archives and their pieces."""

import hashlib
import os
import stat
import zipfile

from .signing import ReleaseError

PIECE_BYTES = 8 * 1024 * 1024
FIXED_TIME = (1980, 1, 1, 0, 0, 0)
COPY_BLOCK = 1024 * 1024


def files_below(root, top=""):
    """(archive name, path) of every regular file below root/top; names use "/"."""
    start = os.path.join(root, top) if top else root
    found = []
    if not os.path.isdir(start):
        return found
    for folder, folders, names in os.walk(start, followlinks=False):
        for name in folders:
            path = os.path.join(folder, name)
            if os.path.islink(path):
                raise ReleaseError(f"{path} is a symbolic link; archives hold regular files only")
        for name in names:
            path = os.path.join(folder, name)
            mode = os.lstat(path).st_mode
            if not stat.S_ISREG(mode):
                raise ReleaseError(f"{path} is not a regular file; archives hold regular files only")
            relative = os.path.relpath(path, root).replace(os.sep, "/")
            try:
                relative.encode("utf-8")
            except UnicodeEncodeError:
                raise ReleaseError(f"{path!r} is not a UTF-8 name") from None
            found.append((relative, path))
    return found


def write_zip(entries, destination):
    """Writes the files as a zip: entries sorted by name, fixed times and modes, deflate level 9,
    no directory entries and no extra fields. Returns the archive's bytes."""
    entries = sorted(entries, key=lambda entry: entry[0].encode("utf-8"))
    names = [name for name, _ in entries]
    if len(set(names)) != len(names):
        raise ReleaseError("two files have the same archive name")
    with zipfile.ZipFile(destination, "w", compression=zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for name, path in entries:
            info = zipfile.ZipInfo(name, date_time=FIXED_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3
            info.external_attr = (stat.S_IFREG | 0o644) << 16
            info.file_size = os.path.getsize(path)
            if hasattr(zipfile.ZipInfo, "compress_level"):
                info.compress_level = 9
            else:
                info._compresslevel = 9
            with open(path, "rb") as source, archive.open(info, "w") as target:
                while block := source.read(COPY_BLOCK):
                    target.write(block)
    with open(destination, "rb") as file:
        return file.read()


def pieces(data, size):
    return [data[offset:offset + size] for offset in range(0, len(data), size)]


def sha256(data):
    return hashlib.sha256(data).hexdigest()
