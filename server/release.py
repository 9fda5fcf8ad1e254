#!/usr/bin/python3
"""Snoozle release tool: signs catalog releases and collection packs for the backend.

Commands
  keygen    --out PREFIX
            PREFIX.key: the raw 32-byte Ed25519 private key (mode 0600)
            PREFIX.pub: the raw 32-byte Ed25519 public key
  catalog   --key KEY --resources DIR --cards CARDS.json --revision N --paid-version V --releases OUT
            zips DIR deterministically, cuts the zip into 8 MiB pieces, signs the manifest
  pack      --key KEY --collection DIR --version V --chunk-size BYTES --releases OUT
            zips DIR deterministically, cuts it into chunks of BYTES, signs the manifest
  seed      --key KEY --resources DIR --cards CARDS.json --revision N --paid-version V
            --out FILE --stamp STAMP
            writes only the catalog envelope (for a build's seed); skipped while STAMP shows
            that nothing it depends on changed
  sign-text --key KEY [--text TEXT | --file FILE]
            prints the envelope of any text (for malformed test fixtures)
  config    --site URL (--public-key BASE64 | --public-key-file KEY.pub) --version V --out FILE
            writes a backend configuration
  check-seed --seed FILE --resources DIR --public-key BASE64
            checks that a catalog envelope verifies and names the archive of DIR

Releases folder (what `catalog` and `pack` write; the backend serves it as it stands):

  OUT/catalog/<revision>/envelope.json   the catalog envelope: the body of "v1/catalog"
  OUT/catalog/<revision>/manifest.json   the signed manifest text, byte for byte (for reading)
  OUT/archive/<sha256>/<index>           piece <index> (0, 1, ...) of the catalog archive whose
                                         SHA-256 is <sha256>: the body of
                                         "v1/catalog/archive?sha=<sha256>&chunk=<index>"
  OUT/pack/<version>/envelope.json       the pack envelope: the body of "v1/pack?version=<version>"
  OUT/pack/<version>/manifest.json       the signed manifest text (for reading)
  OUT/pack/<version>/chunks/<index>      chunk <index> of the pack archive: the body of
                                         "v1/pack?version=<version>&chunk=<index>"

<revision> is the decimal revision (greater than 0, no leading zeros); the current catalog is the
one with the highest revision. <sha256> is 64 lowercase hexadecimal digits. <version> is 1 to 24
ASCII digits. <index> is decimal without leading zeros. Files are written through a temporary
sibling and a rename; a release already present is never overwritten with different bytes.

Envelopes are JSON objects {"manifest": <text>, "signature": <standard base64 of 64 bytes>}, the
signature an Ed25519 signature over the UTF-8 bytes of the manifest text.
"""

import argparse
import base64
import json
import os
import sys

sys.dont_write_bytecode = True  # never litter the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from snoozle_release import releases, signing  # noqa: E402
from snoozle_release.signing import ReleaseError  # noqa: E402


def read_json(path):
    try:
        with open(path, "rb") as file:
            return json.loads(file.read())
    except (OSError, ValueError) as error:
        raise ReleaseError(f"{path}: {error}") from None


def command_keygen(arguments):
    for path in signing.keygen(arguments.out):
        print(path)


def command_catalog(arguments):
    releases.release_catalog(arguments.key, arguments.resources, read_json(arguments.cards), arguments.revision,
                             arguments.paid_version, arguments.releases)


def command_seed(arguments):
    releases.write_seed(arguments.key, arguments.resources, read_json(arguments.cards), arguments.revision,
                        arguments.paid_version, arguments.out, arguments.stamp)


def command_pack(arguments):
    releases.release_pack(arguments.key, arguments.collection, arguments.version, arguments.chunk_size,
                          arguments.releases)


def command_sign_text(arguments):
    if arguments.file is not None:
        with open(arguments.file, "rb") as file:
            text = file.read().decode("utf-8")
    elif arguments.text is not None:
        text = arguments.text
    else:
        text = sys.stdin.buffer.read().decode("utf-8")
    sys.stdout.buffer.write(signing.envelope(signing.load_private_key(arguments.key), text))


def command_config(arguments):
    if (arguments.public_key is None) == (arguments.public_key_file is None):
        raise ReleaseError("give exactly one of --public-key and --public-key-file")
    if arguments.public_key_file is not None:
        with open(arguments.public_key_file, "rb") as file:
            raw = file.read()
        if len(raw) != 32:
            raise ReleaseError(f"{arguments.public_key_file} is not a raw 32-byte public key")
    else:
        raw = signing.public_key_from_base64(arguments.public_key)
    if not arguments.site.startswith("https://"):
        raise ReleaseError("the site must be an https URL")
    config = {"site": arguments.site, "publicKey": base64.b64encode(raw).decode("ascii"), "version": arguments.version}
    releases.write_file_replacing(arguments.out, (json.dumps(config, indent=2) + "\n").encode("utf-8"))


def command_check_seed(arguments):
    releases.check_seed(arguments.seed, arguments.resources, arguments.public_key)


def main(argv=None):
    parser = argparse.ArgumentParser(prog="release.py", description="Signs Snoozle catalog releases and packs.")
    commands = parser.add_subparsers(dest="command", required=True)

    keygen = commands.add_parser("keygen", help="make an Ed25519 key pair")
    keygen.add_argument("--out", required=True, help="prefix of PREFIX.key and PREFIX.pub")
    keygen.set_defaults(run=command_keygen)

    catalog = commands.add_parser("catalog", help="sign a catalog release of a resources folder")
    catalog.add_argument("--key", required=True)
    catalog.add_argument("--resources", required=True)
    catalog.add_argument("--cards", required=True, help="JSON list of the release's cards")
    catalog.add_argument("--revision", required=True, type=int)
    catalog.add_argument("--paid-version", required=True)
    catalog.add_argument("--releases", required=True)
    catalog.set_defaults(run=command_catalog)

    seed = commands.add_parser("seed", help="write the envelope of a catalog release of a resources folder")
    seed.add_argument("--key", required=True)
    seed.add_argument("--resources", required=True)
    seed.add_argument("--cards", required=True, help="JSON list of the release's cards")
    seed.add_argument("--revision", required=True, type=int)
    seed.add_argument("--paid-version", required=True)
    seed.add_argument("--out", required=True)
    seed.add_argument("--stamp", required=True)
    seed.set_defaults(run=command_seed)

    pack = commands.add_parser("pack", help="sign a collection pack of a collection folder")
    pack.add_argument("--key", required=True)
    pack.add_argument("--collection", required=True)
    pack.add_argument("--version", required=True)
    pack.add_argument("--chunk-size", type=int, default=8 * 1024 * 1024)
    pack.add_argument("--releases", required=True)
    pack.set_defaults(run=command_pack)

    sign_text = commands.add_parser("sign-text", help="print the envelope of any text")
    sign_text.add_argument("--key", required=True)
    sign_text.add_argument("--text")
    sign_text.add_argument("--file")
    sign_text.set_defaults(run=command_sign_text)

    config = commands.add_parser("config", help="write a backend configuration")
    config.add_argument("--site", required=True)
    config.add_argument("--public-key", help="standard base64 of the raw 32-byte public key")
    config.add_argument("--public-key-file", help="a raw 32-byte public key file")
    config.add_argument("--version", required=True, help="the default collection pack version")
    config.add_argument("--out", required=True)
    config.set_defaults(run=command_config)

    check_seed = commands.add_parser("check-seed", help="check a seed against the resources it ships with")
    check_seed.add_argument("--seed", required=True)
    check_seed.add_argument("--resources", required=True)
    check_seed.add_argument("--public-key", required=True, help="standard base64 of the raw 32-byte public key")
    check_seed.set_defaults(run=command_check_seed)

    arguments = parser.parse_args(argv)
    try:
        arguments.run(arguments)
    except (ReleaseError, OSError, UnicodeDecodeError) as error:
        print(f"release.py {arguments.command}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
