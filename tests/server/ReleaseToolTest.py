"""The release tool as its users run it: keys, catalog releases, packs, signed text, configurations
and the seed check."""

import base64
import hashlib
import io
import json
import os
import stat
import subprocess
import sys
import tempfile
import unittest
import zipfile

from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PublicKey

TOOL = os.environ.get("SNOOZLE_RELEASE_TOOL",
                      os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "server", "release.py"))
MIB = 1024 * 1024


def run(*arguments, check=True):
    result = subprocess.run([sys.executable, TOOL, *arguments], capture_output=True)
    if check and result.returncode != 0:
        raise AssertionError(f"release.py {arguments[0]} failed: {result.stderr.decode()}")
    return result


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        file.write(data if isinstance(data, bytes) else data.encode())


def read(path):
    with open(path, "rb") as file:
        return file.read()


class ReleaseToolTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.root = self.work.name
        self.key = os.path.join(self.root, "key")
        run("keygen", "--out", self.key)
        self.public = read(self.key + ".pub")

    def tearDown(self):
        self.work.cleanup()

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def verified_manifest(self, envelope_path):
        document = json.loads(read(envelope_path))
        signature = base64.b64decode(document["signature"], validate=True)
        Ed25519PublicKey.from_public_bytes(self.public).verify(signature, document["manifest"].encode())
        return document["manifest"]

    def resources(self, name="res"):
        res = self.path(name)
        write(os.path.join(res, "Included", "Included.metallib"), b"library")
        write(os.path.join(res, "Included", "Previews", "Duo.mp4"), b"preview")
        write(os.path.join(res, "Included", "catalog-seed.json"), b"seed")
        write(os.path.join(res, "Included", "commerce.json"), b"{}")
        write(os.path.join(res, "Included", "commerce-production.json"), b"{}")
        write(os.path.join(res, "Included", "Pins", "backend.test", "a.cer"), b"pin")
        write(os.path.join(res, "Gallery", "Duo.gif"), b"gif")
        write(os.path.join(res, "Programs", "cloud", "effect.metallib"), b"free program")
        write(os.path.join(res, "Programs", "paper", "effect.metallib"), b"paid program")
        write(os.path.join(res, "Info.json"), b"{}")
        return res

    def cards(self):
        path = self.path("cards.json")
        write(path, json.dumps([
            {"id": "Duo", "name": "Duo", "access": "free", "program": "cloud"},
            {"id": "origami.2", "name": "Origami", "access": "paid", "program": "paper"},
            {"id": "Curtains", "name": "Curtains", "access": "free"},
        ]))
        return path

    def catalog(self, res, releases, revision="1", check=True):
        return run("catalog", "--key", self.key + ".key", "--resources", res, "--cards", self.cards(),
                   "--revision", revision, "--paid-version", "3", "--releases", releases, check=check)

    def test_keygen_writes_raw_keys_and_never_overwrites(self):
        self.assertEqual(len(read(self.key + ".key")), 32)
        self.assertEqual(len(self.public), 32)
        self.assertEqual(stat.S_IMODE(os.stat(self.key + ".key").st_mode), 0o600)
        before = read(self.key + ".key")
        self.assertNotEqual(run("keygen", "--out", self.key, check=False).returncode, 0)
        self.assertEqual(read(self.key + ".key"), before)

    def test_catalog_release_layout_signature_and_archive(self):
        res = self.resources()
        releases = self.path("releases")
        self.catalog(res, releases)

        text = self.verified_manifest(os.path.join(releases, "catalog", "1", "envelope.json"))
        self.assertEqual(read(os.path.join(releases, "catalog", "1", "manifest.json")), text.encode())
        manifest = json.loads(text)
        self.assertEqual((manifest["abi"], manifest["revision"], manifest["paidVersion"]), (1, 1, "3"))
        self.assertEqual([card["id"] for card in manifest["cards"]], ["Duo", "origami.2", "Curtains"])

        archive = manifest["archive"]
        folder = os.path.join(releases, "archive", archive["sha256"])
        self.assertEqual(os.listdir(folder), ["0"])
        data = read(os.path.join(folder, "0"))
        self.assertEqual((len(data), hashlib.sha256(data).hexdigest()), (archive["bytes"], archive["sha256"]))
        self.assertEqual(archive["chunks"], [archive["sha256"]])

        with zipfile.ZipFile(io.BytesIO(data)) as opened:
            infos = opened.infolist()
            # Sorted; no seed, configuration, pins, information list or paid program.
            self.assertEqual([info.filename for info in infos], [
                "Gallery/Duo.gif", "Included/Included.metallib", "Included/Previews/Duo.mp4",
                "Programs/cloud/effect.metallib"])
            for info in infos:
                self.assertEqual(info.date_time, (1980, 1, 1, 0, 0, 0))
                self.assertEqual(info.extra, b"")
                self.assertEqual(info.external_attr >> 16, 0o100644)
            self.assertEqual(opened.read("Programs/cloud/effect.metallib"), b"free program")

    def test_catalog_archive_is_deterministic_and_cut_into_8_mib_pieces(self):
        first, second = self.resources("first"), self.resources("second")
        big = os.urandom(9 * MIB)  # does not compress
        write(os.path.join(first, "Included", "big.bin"), big)
        write(os.path.join(second, "Included", "big.bin"), big)
        os.utime(os.path.join(second, "Included", "Included.metallib"), (1_000_000, 1_000_000))
        os.chmod(os.path.join(second, "Gallery", "Duo.gif"), 0o755)
        self.catalog(first, self.path("a"))
        self.catalog(second, self.path("b"))
        self.assertEqual(read(self.path("a", "catalog", "1", "envelope.json")),
                         read(self.path("b", "catalog", "1", "envelope.json")))

        archive = json.loads(read(self.path("a", "catalog", "1", "manifest.json")))["archive"]
        pieces = [read(self.path("a", "archive", archive["sha256"], str(i))) for i in range(2)]
        self.assertEqual(sorted(os.listdir(self.path("a", "archive", archive["sha256"]))), ["0", "1"])
        self.assertEqual(len(pieces[0]), 8 * MIB)
        self.assertEqual(archive["chunks"], [hashlib.sha256(piece).hexdigest() for piece in pieces])
        self.assertEqual(hashlib.sha256(b"".join(pieces)).hexdigest(), archive["sha256"])

    def test_catalog_refusals(self):
        res = self.resources()
        releases = self.path("releases")
        self.catalog(res, releases)
        self.catalog(res, releases)  # the same bytes again: fine
        write(os.path.join(res, "Gallery", "Duo.gif"), b"changed")
        self.assertNotEqual(self.catalog(res, releases, check=False).returncode, 0, "overwrote revision 1")
        self.catalog(res, releases, revision="2")

        for revision in ("0", "-1"):
            self.assertNotEqual(self.catalog(res, self.path("r" + revision), revision=revision,
                                             check=False).returncode, 0)
        os.symlink("Duo.gif", os.path.join(res, "Gallery", "link.gif"))
        self.assertNotEqual(self.catalog(res, self.path("link"), check=False).returncode, 0, "took a link")
        os.unlink(os.path.join(res, "Gallery", "link.gif"))
        os.unlink(os.path.join(res, "Programs", "cloud", "effect.metallib"))
        self.assertNotEqual(self.catalog(res, self.path("noprogram"), check=False).returncode, 0)
        os.unlink(os.path.join(res, "Included", "Included.metallib"))
        self.assertNotEqual(self.catalog(res, self.path("nolibrary"), check=False).returncode, 0)

        bad_cards = [
            [],
            [{"id": "Duo", "name": "Duo", "access": "free"}, {"id": "Duo", "name": "Again", "access": "free"}],
            [{"id": "fx.aurora", "name": "Aurora", "access": "paid"}],
            [{"id": "Duo", "name": "x" * 101, "access": "free"}],
            [{"id": "Duo", "name": "Duo", "access": "gift"}],
            [{"id": "Duo", "name": "Duo", "access": "free", "program": "Cloud"}],
        ]
        good = self.resources("good")
        for number, cards in enumerate(bad_cards):
            write(self.path("bad.json"), json.dumps(cards))
            result = run("catalog", "--key", self.key + ".key", "--resources", good, "--cards", self.path("bad.json"),
                         "--revision", "1", "--paid-version", "3", "--releases", self.path(f"bad{number}"),
                         check=False)
            self.assertNotEqual(result.returncode, 0, cards)
            self.assertFalse(os.path.exists(self.path(f"bad{number}", "catalog")), cards)
        write(self.path("ok.json"), json.dumps([{"id": "Duo", "name": "e\u0301" * 100, "access": "free"}]))
        run("catalog", "--key", self.key + ".key", "--resources", good, "--cards", self.path("ok.json"),
            "--revision", "1", "--paid-version", "3", "--releases", self.path("ok"))

    def test_pack_chunks_and_envelope(self):
        collection = self.path("collection")
        write(os.path.join(collection, "Collection.metallib"), os.urandom(5000))
        write(os.path.join(collection, "textures", "a.png"), b"png")
        releases = self.path("releases")
        run("pack", "--key", self.key + ".key", "--collection", collection, "--version", "12",
            "--chunk-size", "2048", "--releases", releases)

        folder = os.path.join(releases, "pack", "12")
        text = self.verified_manifest(os.path.join(folder, "envelope.json"))
        self.assertEqual(read(os.path.join(folder, "manifest.json")), text.encode())
        manifest = json.loads(text)
        self.assertEqual(manifest["version"], "12")
        chunks = [read(os.path.join(folder, "chunks", str(i))) for i in range(len(manifest["chunks"]))]
        self.assertEqual(len(os.listdir(os.path.join(folder, "chunks"))), len(chunks))
        self.assertGreater(len(chunks), 2)
        self.assertTrue(all(len(chunk) == 2048 for chunk in chunks[:-1]))
        self.assertEqual(manifest["chunks"], [hashlib.sha256(chunk).hexdigest() for chunk in chunks])
        data = b"".join(chunks)
        self.assertEqual((len(data), hashlib.sha256(data).hexdigest()), (manifest["bytes"], manifest["sha256"]))
        with zipfile.ZipFile(io.BytesIO(data)) as opened:
            self.assertEqual(opened.namelist(), ["Collection.metallib", "textures/a.png"])

        for version, size in (("1.2", "2048"), ("", "2048"), ("12", "0")):
            result = run("pack", "--key", self.key + ".key", "--collection", collection, "--version", version,
                         "--chunk-size", size, "--releases", self.path("other"), check=False)
            self.assertNotEqual(result.returncode, 0, (version, size))
        os.unlink(os.path.join(collection, "Collection.metallib"))
        result = run("pack", "--key", self.key + ".key", "--collection", collection, "--version", "13",
                     "--releases", releases, check=False)
        self.assertNotEqual(result.returncode, 0)

    def test_sign_text_signs_anything_but_a_manifest_of_both_kinds(self):
        for text in ("not json at all", '{"abi": 2}', '{"version": "1", "future": true}', "caf\u00e9 \u0000\n"):
            write(self.path("text"), text)
            result = run("sign-text", "--key", self.key + ".key", "--file", self.path("text"))
            write(self.path("envelope.json"), result.stdout)
            self.assertEqual(self.verified_manifest(self.path("envelope.json")), text)
        result = run("sign-text", "--key", self.key + ".key", "--text", "{\"x\": 1}")
        self.assertEqual(json.loads(result.stdout)["manifest"], "{\"x\": 1}")

        for text in ('{"abi": 1, "version": "1"}', '{"cards": [], "chunks": []}'):
            result = run("sign-text", "--key", self.key + ".key", "--text", text, check=False)
            self.assertNotEqual(result.returncode, 0, text)
            self.assertEqual(result.stdout, b"")

    def test_config(self):
        out = self.path("Included", "commerce.json")
        run("config", "--site", "https://backend.test/api", "--public-key-file", self.key + ".pub",
            "--version", "4", "--out", out)
        config = json.loads(read(out))
        self.assertEqual(config, {"site": "https://backend.test/api",
                                  "publicKey": base64.b64encode(self.public).decode(), "version": "4"})
        encoded = config["publicKey"]
        run("config", "--site", "https://b.test", "--public-key", encoded, "--version", "4", "--out", out)
        for arguments in (("--site", "http://b.test", "--public-key", encoded),
                          ("--site", "https://b.test", "--public-key", encoded[:-4]),
                          ("--site", "https://b.test", "--public-key", encoded + " ")):
            self.assertNotEqual(run("config", *arguments, "--version", "4", "--out", self.path("x.json"),
                                    check=False).returncode, 0, arguments)

    def test_seed_is_rewritten_only_when_what_it_covers_changes(self):
        res = self.resources()
        seed, stamp = self.path("seed.json"), self.path("seed.stamp")

        def make():
            run("seed", "--key", self.key + ".key", "--resources", res, "--cards", self.cards(), "--revision", "1",
                "--paid-version", "3", "--out", seed, "--stamp", stamp)

        make()
        self.catalog(res, self.path("releases"))
        self.assertEqual(read(seed), read(self.path("releases", "catalog", "1", "envelope.json")))
        os.utime(seed, (0, 0))
        write(os.path.join(res, "Included", "catalog-seed.json"), b"not part of the archive")
        make()
        self.assertEqual(os.stat(seed).st_mtime, 0, "rewritten though nothing changed")

        write(os.path.join(res, "Gallery", "Duo.gif"), b"another gif")
        make()
        manifest = json.loads(self.verified_manifest(seed))
        self.assertNotEqual(manifest["archive"]["sha256"],
                            json.loads(read(self.path("releases", "catalog", "1", "manifest.json")))["archive"]["sha256"])
        run("check-seed", "--seed", seed, "--resources", res, "--public-key", base64.b64encode(self.public).decode())

    def test_check_seed(self):
        res = self.resources()
        self.catalog(res, self.path("releases"))
        seed = self.path("releases", "catalog", "1", "envelope.json")
        key = base64.b64encode(self.public).decode()
        run("check-seed", "--seed", seed, "--resources", res, "--public-key", key)
        # The seed and the configuration are not part of the archive.
        write(os.path.join(res, "Included", "catalog-seed.json"), read(seed))
        run("check-seed", "--seed", seed, "--resources", res, "--public-key", key)

        other = base64.b64encode(os.urandom(32)).decode()
        self.assertNotEqual(run("check-seed", "--seed", seed, "--resources", res, "--public-key", other,
                                check=False).returncode, 0, "another key")
        write(os.path.join(res, "Gallery", "New.gif"), b"new")
        self.assertNotEqual(run("check-seed", "--seed", seed, "--resources", res, "--public-key", key,
                                check=False).returncode, 0, "resources changed")


if __name__ == "__main__":
    unittest.main()
