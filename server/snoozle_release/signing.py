"""Ed25519 keys, envelopes and the rule that keeps catalog and pack manifests apart."""

import base64
import json
import os

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey, Ed25519PublicKey

# Top-level members of the two manifest kinds. One key signs both, and both readers ignore unknown
# members, so a manifest carrying members of both kinds could be taken for either.
CATALOG_MEMBERS = frozenset({"abi", "revision", "paidVersion", "cards", "archive"})
PACK_MEMBERS = frozenset({"version", "bytes", "sha256", "chunks"})


class ReleaseError(Exception):
    """A refusal of the release tool; its text is printed."""


def keygen(prefix):
    """Writes PREFIX.key (raw private key, 0600) and PREFIX.pub (raw public key)."""
    key = Ed25519PrivateKey.generate()
    private = key.private_bytes(serialization.Encoding.Raw, serialization.PrivateFormat.Raw,
                                serialization.NoEncryption())
    public = key.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
    private_path, public_path = prefix + ".key", prefix + ".pub"
    for path in (private_path, public_path):
        if os.path.lexists(path):
            raise ReleaseError(f"{path} exists; keys are never overwritten")
    descriptor = os.open(private_path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(descriptor, "wb") as file:
        file.write(private)
    with open(public_path, "xb") as file:
        file.write(public)
    return private_path, public_path


def load_private_key(path):
    with open(path, "rb") as file:
        raw = file.read()
    if len(raw) != 32:
        raise ReleaseError(f"{path} is not a raw 32-byte Ed25519 private key")
    return Ed25519PrivateKey.from_private_bytes(raw)


def raw_public_key(private_key):
    return private_key.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)


def public_key_from_base64(text):
    raw = strict_base64(text)
    if raw is None or len(raw) != 32:
        raise ReleaseError("the public key is not standard base64 of 32 bytes")
    return raw


def strict_base64(text):
    """The bytes of standard, padded base64 text; None for anything else."""
    try:
        raw = base64.b64decode(text.encode("ascii"), validate=True)
    except (ValueError, UnicodeEncodeError):
        return None
    return raw if len(text) % 4 == 0 else None


def check_one_kind(text):
    try:
        value = json.loads(text)
    except ValueError:
        return
    if isinstance(value, dict):
        members = set(value)
        if members & CATALOG_MEMBERS and members & PACK_MEMBERS:
            raise ReleaseError("refusing to sign a manifest with both catalog members ("
                               + ", ".join(sorted(members & CATALOG_MEMBERS)) + ") and pack members ("
                               + ", ".join(sorted(members & PACK_MEMBERS)) + ")")


def envelope(private_key, text):
    """The envelope bytes of `text`: {"manifest": text, "signature": base64 of the Ed25519 signature}."""
    check_one_kind(text)
    signature = private_key.sign(text.encode("utf-8"))
    document = {"manifest": text, "signature": base64.b64encode(signature).decode("ascii")}
    return (json.dumps(document, ensure_ascii=False) + "\n").encode("utf-8")


def verify_envelope(public_key_raw, data):
    """The manifest text of an envelope signed by the key; raises ReleaseError otherwise."""
    try:
        document = json.loads(data)
        text, signature = document["manifest"], strict_base64(document["signature"])
    except (ValueError, KeyError, TypeError, AttributeError):
        raise ReleaseError("not an envelope") from None
    if not isinstance(text, str) or signature is None:
        raise ReleaseError("not an envelope")
    try:
        Ed25519PublicKey.from_public_bytes(public_key_raw).verify(signature, text.encode("utf-8"))
    except Exception:
        raise ReleaseError("the envelope's signature does not verify with the key") from None
    return text
