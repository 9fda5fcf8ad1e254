"""Catalog releases and collection packs written into a releases folder (layout in release.py)."""

import hashlib
import json
import os
import re
import tempfile
import unicodedata

from . import archive
from .signing import (ReleaseError, envelope, load_private_key, public_key_from_base64, raw_public_key,
                      verify_envelope)

MAX_ARCHIVE_BYTES = 1024 * 1024 * 1024
MAX_ENVELOPE_BYTES = 4 * 1024 * 1024
# Files of a resources folder that never go into a catalog archive: the seed, the backend
# configuration and the pins are the application's own.
EXCLUDED = re.compile(r"^Included/(catalog-seed\.json|commerce[^/]*\.json|Pins/.*)$")
STEM = re.compile(r"^[a-z0-9-]{1,80}$")
VERSION = re.compile(r"^[0-9]{1,24}$")


def write_file(path, data):
    """Writes through a temporary sibling and a rename; an existing file must already hold `data`."""
    if os.path.exists(path):
        with open(path, "rb") as file:
            if file.read() == data:
                return
        raise ReleaseError(f"{path} exists with other contents; releases are never overwritten")
    write_file_replacing(path, data)


def write_file_replacing(path, data):
    """Writes through a temporary sibling and a rename, leaving a file that already holds `data` alone."""
    if os.path.isfile(path):
        with open(path, "rb") as file:
            if file.read() == data:
                return
    folder = os.path.dirname(path) or "."
    os.makedirs(folder, exist_ok=True)
    descriptor, temporary = tempfile.mkstemp(dir=folder, prefix=".part-")
    try:
        with os.fdopen(descriptor, "wb") as file:
            file.write(data)
        os.chmod(temporary, 0o644)
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.unlink(temporary)
        raise


def approximate_length(name):
    """User-perceived characters of a name, near enough to refuse a name that is plainly too long:
    a combining mark, a joiner, a variation selector and what a joiner joins count with the
    character before. The client's exact count decides."""
    count, joined = 0, False
    for character in name:
        if character == "\u200d":
            joined = True
            continue
        if unicodedata.category(character) in ("Mn", "Me", "Mc") or "\ufe00" <= character <= "\ufe0f":
            continue
        if not joined:
            count += 1
        joined = False
    return count


def check_cards(cards):
    if not isinstance(cards, list) or not cards:
        raise ReleaseError("the cards are not a non-empty list")
    ids = set()
    for card in cards:
        if not isinstance(card, dict):
            raise ReleaseError("a card is not an object")
        card_id, name, access = card.get("id"), card.get("name"), card.get("access")
        program = card.get("program")
        if not isinstance(card_id, str) or not card_id:
            raise ReleaseError("a card has no id")
        if card_id in ids:
            raise ReleaseError(f"the card id {card_id!r} appears twice")
        ids.add(card_id)
        if not isinstance(name, str) or not name or approximate_length(name) > 100:
            raise ReleaseError(f"card {card_id!r}: the name must have 1 to 100 characters")
        if access not in ("free", "paid"):
            raise ReleaseError(f"card {card_id!r}: access must be \"free\" or \"paid\"")
        if program is not None and (not isinstance(program, str) or not STEM.match(program)):
            raise ReleaseError(f"card {card_id!r}: the program must be 1 to 80 of a-z, 0-9, -")
        if card_id.startswith("fx.") and (program is None or not STEM.match(card_id[3:])):
            raise ReleaseError(f"card {card_id!r}: a published style needs a program and a slug of a-z, 0-9, -")


def free_programs(cards):
    return sorted({card["program"] for card in cards if card.get("access") == "free" and card.get("program")})


def catalog_entries(resources, cards):
    """The files of a catalog archive: "Included/" (less the seed, configuration and pins), "Gallery/"
    and the "Programs/" folders of the free cards."""
    entries = [entry for entry in archive.files_below(resources, "Included") if not EXCLUDED.match(entry[0])]
    if not any(name == "Included/Included.metallib" for name, _ in entries):
        raise ReleaseError(f"{resources} has no Included/Included.metallib")
    entries += archive.files_below(resources, "Gallery")
    for program in free_programs(cards):
        files = archive.files_below(resources, "Programs/" + program)
        if not files:
            raise ReleaseError(f"{resources} has no folder Programs/{program} for a free card")
        entries += files
    return entries


def catalog_archive(resources, cards):
    with tempfile.TemporaryDirectory() as work:
        data = archive.write_zip(catalog_entries(resources, cards), os.path.join(work, "archive.zip"))
    if len(data) > MAX_ARCHIVE_BYTES:
        raise ReleaseError("the archive is larger than 1 GiB")
    return data


def catalog_manifest(revision, paid_version, cards, data):
    if not isinstance(revision, int) or revision < 1:
        raise ReleaseError("the revision must be an integer above 0")
    if not VERSION.match(paid_version):
        raise ReleaseError("the paid version must be 1 to 24 ASCII digits")
    check_cards(cards)
    pieces = archive.pieces(data, archive.PIECE_BYTES)
    manifest = {
        "abi": 1,
        "revision": revision,
        "paidVersion": paid_version,
        "cards": cards,
        "archive": {"sha256": archive.sha256(data), "bytes": len(data),
                    "chunks": [archive.sha256(piece) for piece in pieces]},
    }
    return json.dumps(manifest, ensure_ascii=False, indent=2) + "\n", pieces


def checked_envelope(data):
    if len(data) > MAX_ENVELOPE_BYTES:
        raise ReleaseError("the envelope would be larger than 4 MiB")
    return data


def release_catalog(key_path, resources, cards, revision, paid_version, releases):
    """Writes a signed catalog release and its archive pieces; returns the envelope bytes."""
    key = load_private_key(key_path)
    check_cards(cards)
    data = catalog_archive(resources, cards)
    text, pieces = catalog_manifest(revision, paid_version, cards, data)
    signed = checked_envelope(envelope(key, text))
    digest = archive.sha256(data)
    for index, piece in enumerate(pieces):
        write_file(os.path.join(releases, "archive", digest, str(index)), piece)
    folder = os.path.join(releases, "catalog", str(revision))
    write_file(os.path.join(folder, "manifest.json"), text.encode("utf-8"))
    write_file(os.path.join(folder, "envelope.json"), signed)
    return signed


def release_pack(key_path, collection, version, chunk_size, releases):
    """Writes a signed collection pack and its chunks; returns the envelope bytes."""
    if not VERSION.match(version):
        raise ReleaseError("the pack version must be 1 to 24 ASCII digits")
    if chunk_size < 1:
        raise ReleaseError("the chunk size must be at least 1 byte")
    key = load_private_key(key_path)
    entries = archive.files_below(collection)
    if not any(name == "Collection.metallib" for name, _ in entries):
        raise ReleaseError(f"{collection} has no Collection.metallib at its top level")
    with tempfile.TemporaryDirectory() as work:
        data = archive.write_zip(entries, os.path.join(work, "collection.zip"))
    chunks = archive.pieces(data, chunk_size)
    manifest = {"version": version, "bytes": len(data), "sha256": archive.sha256(data),
                "chunks": [archive.sha256(chunk) for chunk in chunks]}
    text = json.dumps(manifest, indent=2) + "\n"
    signed = checked_envelope(envelope(key, text))
    folder = os.path.join(releases, "pack", version)
    for index, chunk in enumerate(chunks):
        write_file(os.path.join(folder, "chunks", str(index)), chunk)
    write_file(os.path.join(folder, "manifest.json"), text.encode("utf-8"))
    write_file(os.path.join(folder, "envelope.json"), signed)
    return signed


def seed_fingerprint(key, resources, cards, revision, paid_version):
    """What a seed depends on: the archive's files by name, size and time, the release's members, the
    key and this tool's own code."""
    files = [(name, os.stat(path).st_size, os.stat(path).st_mtime_ns) for name, path in
             sorted(catalog_entries(resources, cards))]
    code = [read_bytes(os.path.join(os.path.dirname(__file__), name)).hex()
            for name in ("archive.py", "releases.py", "signing.py")]
    text = json.dumps([files, cards, revision, paid_version, raw_public_key(key).hex(), code])
    return hashlib.sha256(text.encode("utf-8")).hexdigest() + "\n"


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


def write_seed(key_path, resources, cards, revision, paid_version, seed_path, stamp_path):
    """Writes the envelope of a catalog release of `resources` to `seed_path`, unless the stamp shows
    that nothing it depends on changed since the last time."""
    key = load_private_key(key_path)
    check_cards(cards)
    fingerprint = seed_fingerprint(key, resources, cards, revision, paid_version).encode("ascii")
    if os.path.isfile(seed_path) and os.path.isfile(stamp_path) and read_bytes(stamp_path) == fingerprint:
        return
    text, _ = catalog_manifest(revision, paid_version, cards, catalog_archive(resources, cards))
    write_file_replacing(seed_path, checked_envelope(envelope(key, text)))
    write_file_replacing(stamp_path, fingerprint)


def check_seed(seed_path, resources, public_key_base64):
    """Checks that a seed envelope verifies with the key and names the archive of `resources`."""
    key = public_key_from_base64(public_key_base64)
    with open(seed_path, "rb") as file:
        text = verify_envelope(key, file.read())
    try:
        manifest = json.loads(text)
        cards, expected = manifest["cards"], manifest["archive"]
    except (ValueError, KeyError, TypeError):
        raise ReleaseError(f"{seed_path} does not hold a catalog release") from None
    check_cards(cards)
    data = catalog_archive(resources, cards)
    actual = {"sha256": archive.sha256(data), "bytes": len(data),
              "chunks": [archive.sha256(piece) for piece in archive.pieces(data, archive.PIECE_BYTES)]}
    if not isinstance(expected, dict) or any(expected.get(name) != value for name, value in actual.items()):
        raise ReleaseError(f"{seed_path} names archive {expected.get('sha256') if isinstance(expected, dict) else None}, "
                           f"but the resources of {resources} make {actual['sha256']}")
