#!/usr/bin/env python3
"""Snoozle release tool: signs catalog releases and collection packs for the backend.

Commands
  keygen    --out PREFIX
            PREFIX.key: the raw 32-byte Ed25519 private key (mode 0600)
            PREFIX.pub: the raw 32-byte Ed25519 public key
  catalog   --key KEY --resources DIR --cards CARDS.json --revision N --paid-version V --releases OUT
            zips DIR deterministically, cuts the zip into 8 MiB pieces, signs the manifest
  pack      --key KEY --collection DIR --version V --chunk-size BYTES --releases OUT
            zips DIR deterministically, cuts it into chunks of BYTES, signs the manifest
  sign-text --key KEY [--text TEXT | --file FILE]
            prints the envelope of any text (for malformed test fixtures)
  config    --site URL --public-key KEY.pub --version V --out FILE
            writes a backend configuration
  check-seed --seed FILE --resources DIR --cards CARDS.json [--public-key BASE64]
            checks that a catalog envelope names the archive of DIR (and verifies it)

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
