#!/usr/bin/python3
"""The backend against a real client, inside the namespace that tests/support/backend-namespace makes."""

import asyncio
import base64
import json
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import unittest
import unittest.mock

import aiohttp

SITE = "https://backend.test"
SYNC = "wss://backend.test/api/1.51.1/sync"
CONTROL = "http://" + os.environ.get("SNOOZLE_TEST_CONTROL", "")
RELEASES = os.environ.get("SNOOZLE_TEST_RELEASES", "")
PKI = os.environ.get("SNOOZLE_TEST_PKI", "")
RELEASE_TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "server", "release.py")
MODIFY = ('{"type":"ModifyQuerySet","baseVersion":0,"newVersion":1,"modifications":'
          '[{"type":"Add","queryId":0,"udfPath":"catalog:revision","args":[{"abi":1}]}]}')
CONNECT = json.dumps({"type": "Connect", "sessionId": "0F9C2B7E-3A41-4C55-9E0D-6B2A1C3D4E5F",
                      "connectionCount": 0, "lastCloseReason": None, "clientTs": 1700000000000})
SHA = "ab" * 32
USAGE = {"install": "5f1c", "version": "1.0", "build": "1", "os": "12.0", "model": "", "region": "DE",
         "selected": "Duo", "random": False, "favorites": ["Duo"],
         "events": [{"name": "app_open", "key": "", "at": 1700000000000}]}


def write(relative, data):
    path = os.path.join(RELEASES, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def transition(revision):
    return {"type": "Transition", "modifications": [{"type": "QueryUpdated", "queryId": 0, "value": revision}]}


@unittest.skipUnless(RELEASES, "runs inside tests/support/backend-namespace")
class BackendServerTest(unittest.IsolatedAsyncioTestCase):
    async def asyncSetUp(self):
        for entry in os.listdir(RELEASES):
            shutil.rmtree(os.path.join(RELEASES, entry))
        write("catalog/1/envelope.json", b'{"manifest":"one","signature":""}')
        write("catalog/3/envelope.json", b'{"manifest":"three","signature":""}')
        write(f"archive/{SHA}/0", b"piece zero")
        write("pack/12/envelope.json", b'{"pack":12}')
        write("pack/12/chunks/1", b"chunk one")
        self.tls = ssl.create_default_context(cafile=os.path.join(PKI, "root.crt"))
        self.session = aiohttp.ClientSession()
        await self.control("POST", "/reset")

    async def asyncTearDown(self):
        await self.session.close()

    async def control(self, method, path, body=None):
        async with self.session.request(method, CONTROL + path, json=body) as response:
            self.assertEqual(response.status, 200, await response.text())
            return await response.json()

    async def get(self, path, headers=None):
        async with self.session.get(SITE + path, ssl=self.tls, headers=headers, allow_redirects=False) as response:
            return response.status, await response.read(), response.headers

    async def test_stored_bytes_and_unknown_pieces(self):
        cases = [
            ("/v1/catalog?abi=1", 200, b'{"manifest":"three","signature":""}'),
            ("/v1/catalog?abi=2", 404, None),
            ("/v1/catalog", 404, None),
            (f"/v1/catalog/archive?sha={SHA}&chunk=0", 200, b"piece zero"),
            (f"/v1/catalog/archive?sha={SHA}&chunk=1", 404, None),
            (f"/v1/catalog/archive?sha={SHA}&chunk=00", 404, None),
            (f"/v1/catalog/archive?sha={SHA.upper()}&chunk=0", 404, None),
            ("/v1/catalog/archive?sha=..&chunk=0", 404, None),
            ("/v1/pack?version=12", 200, b'{"pack":12}'),
            ("/v1/pack?version=12&chunk=1", 200, b"chunk one"),
            ("/v1/pack?version=12&chunk=0", 404, None),
            ("/v1/pack?version=13", 404, None),
            ("/v1/pack?version=../12", 404, None),
        ]
        for path, status, body in cases:
            with self.subTest(path=path):
                got_status, got_body, _ = await self.get(path)
                self.assertEqual(got_status, status)
                if body is not None:
                    self.assertEqual(got_body, body)

    async def test_catalog_revision_and_if_none_match(self):
        for tag, status in [('"3"', 304), ('"5"', 304), ('"2"', 200), ("3", 200), ('"x"', 200), (None, 200)]:
            with self.subTest(tag=tag):
                got, _, headers = await self.get("/v1/catalog?abi=1", {"If-None-Match": tag} if tag else None)
                self.assertEqual(got, status)
                self.assertEqual(headers.get("ETag"), '"3"')
        write("catalog/4/envelope.json", b"four")
        self.assertEqual((await self.get("/v1/catalog?abi=1", {"If-None-Match": '"3"'}))[:2], (200, b"four"))

    async def test_usage_schema(self):
        def changed(**members):
            body = dict(USAGE, **members)
            return {k: v for k, v in body.items() if v is not None}

        cases = [
            ("well formed", USAGE, 200),
            ("no events", changed(events=[]), 200),
            ("member missing", changed(region=None), 400),
            ("extra member", changed(extra=1), 400),
            ("random as number", changed(random=0), 400),
            ("favourite not a string", changed(favorites=[1]), 400),
            ("event time as boolean", changed(events=[{"name": "a", "key": "", "at": True}]), 400),
            ("event without key", changed(events=[{"name": "a", "at": 1}]), 400),
            ("not an object", [USAGE], 400),
        ]
        for label, body, status in cases:
            with self.subTest(label):
                async with self.session.post(SITE + "/v1/usage", ssl=self.tls, json=body) as response:
                    self.assertEqual(response.status, status)
        async with self.session.post(SITE + "/v1/usage", ssl=self.tls, data=b"{not json") as response:
            self.assertEqual(response.status, 400)
        self.assertEqual(await self.control("GET", "/usage"), [USAGE, changed(events=[])])

    async def test_usage_repeats_are_taken(self):
        for _ in range(2):
            async with self.session.post(SITE + "/v1/usage", ssl=self.tls, json=USAGE) as response:
                self.assertEqual(response.status, 200)
        self.assertEqual(await self.control("GET", "/usage"), [USAGE, USAGE])

    async def test_no_control_channel_on_the_service_port(self):
        for method, path in [("GET", "/log"), ("POST", "/reset"), ("POST", "/rules"), ("GET", "/usage")]:
            with self.subTest(path=path):
                async with self.session.request(method, SITE + path, ssl=self.tls, json={}) as response:
                    self.assertIn(response.status, (404, 405))
        self.assertEqual(len((await self.control("GET", "/log"))["requests"]), 4)

    async def sync(self):
        return await self.session.ws_connect(SYNC, ssl=self.tls, autoping=True)

    async def test_sync_pushes_the_current_revision_and_its_changes(self):
        socket = await self.sync()
        await socket.send_str(CONNECT)
        await socket.send_str(MODIFY)
        self.assertEqual(json.loads((await socket.receive(timeout=5)).data), transition(3))
        write("catalog/7/envelope.json", b"seven")
        self.assertEqual(json.loads((await socket.receive(timeout=5)).data), transition(7))
        await self.control("PUT", "/catalog", {"revision": 9})
        self.assertEqual(json.loads((await socket.receive(timeout=5)).data), transition(9))
        await socket.close()

    async def test_sync_refuses_other_opening_messages(self):
        connect = json.loads(CONNECT)
        cases = [
            ("ModifyQuerySet of 150 bytes", [CONNECT, MODIFY[:-1] + " }"]),
            ("Connect with a lower-case session", [json.dumps(dict(connect, sessionId=connect["sessionId"].lower())),
                                                   MODIFY]),
            ("Connect with a second connection", [json.dumps(dict(connect, connectionCount=1)), MODIFY]),
            ("ModifyQuerySet first", [MODIFY, CONNECT]),
        ]
        for label, messages in cases:
            with self.subTest(label):
                socket = await self.sync()
                for message in messages:
                    await socket.send_str(message)
                reply = await socket.receive(timeout=5)
                self.assertEqual((reply.type, reply.data), (aiohttp.WSMsgType.CLOSE, 1008))
                await socket.close()

    async def test_sync_script(self):
        binary = base64.b64encode(b"\x00\x01").decode()
        await self.control("PUT", "/sync", {"frames": [{"text": '{"type":"Ping"}'}, {"binary": binary}],
                                            "close": 4000})
        socket = await self.sync()
        await socket.send_str(CONNECT)
        await socket.send_str(MODIFY)
        self.assertEqual((await socket.receive(timeout=5)).data, '{"type":"Ping"}')
        self.assertEqual((await socket.receive(timeout=5)).data, b"\x00\x01")
        reply = await socket.receive(timeout=5)
        self.assertEqual((reply.type, reply.data), (aiohttp.WSMsgType.CLOSE, 4000))

        await self.control("PUT", "/sync", {"closeAtOnce": 1011})
        socket = await self.sync()
        reply = await socket.receive(timeout=5)
        self.assertEqual((reply.type, reply.data), (aiohttp.WSMsgType.CLOSE, 1011))

        await self.control("PUT", "/sync", {"refuseUpgrade": True})
        with self.assertRaises(aiohttp.WSServerHandshakeError):
            await self.sync()
        events = [entry["event"] for entry in (await self.control("GET", "/log"))["websocket"]]
        self.assertEqual(events.count("accept"), 2)

    async def test_rules(self):
        archive = f"/v1/catalog/archive?sha={SHA}&chunk=0"
        flip = base64.b64encode(b"X").decode()
        cases = [
            ({"endpoint": "catalog", "status": 302, "headers": {"Location": SITE + "/v1/catalog?abi=1"}},
             "/v1/catalog?abi=1", 302, None),
            ({"endpoint": "archive", "sha": SHA, "chunk": 0, "bytes": [{"op": "flip", "offset": 0}]},
             archive, 200, bytes([ord("p") ^ 0xFF]) + b"iece zero"),
            ({"endpoint": "archive", "bytes": [{"op": "truncate", "length": 5}, {"op": "append", "base64": flip}]},
             archive, 200, b"pieceX"),
            ({"endpoint": "archive", "chunk": 1, "status": 500}, archive, 200, b"piece zero"),
            ({"endpoint": "pack", "chunk": None, "bytes": [{"op": "replace", "base64": flip}]},
             "/v1/pack?version=12", 200, b"X"),
            ({"endpoint": "pack", "chunk": None, "status": 500}, "/v1/pack?version=12&chunk=1", 200, b"chunk one"),
            ({"endpoint": "usage", "status": 401, "headers": {"WWW-Authenticate": 'Basic realm="x"'}},
             "/v1/usage", 405, None),
        ]
        for rule, path, status, body in cases:
            with self.subTest(rule=rule):
                await self.control("POST", "/reset")
                await self.control("POST", "/rules", rule)
                got_status, got_body, headers = await self.get(path)
                if path == "/v1/usage":
                    async with self.session.post(SITE + path, ssl=self.tls, json=USAGE) as response:
                        got_status, got_body = response.status, None
                        self.assertEqual(response.headers.get("WWW-Authenticate"), 'Basic realm="x"')
                    status = 401
                self.assertEqual(got_status, status)
                if body is not None:
                    self.assertEqual(got_body, body)
                for name, value in rule.get("headers", {}).items():
                    if path != "/v1/usage":
                        self.assertEqual(headers.get(name), value)

    async def test_rule_times_hold_and_cut(self):
        await self.control("POST", "/rules", {"endpoint": "catalog", "status": 503, "times": 1})
        self.assertEqual((await self.get("/v1/catalog?abi=1"))[0], 503)
        self.assertEqual((await self.get("/v1/catalog?abi=1"))[0], 200)

        await self.control("POST", "/rules", {"endpoint": "pack", "hold": "h"})
        pending = asyncio.ensure_future(self.get("/v1/pack?version=12"))
        await asyncio.sleep(0.3)
        self.assertFalse(pending.done())
        await self.control("POST", "/release", {"hold": "h"})
        self.assertEqual((await pending)[:2], (200, b'{"pack":12}'))

        await self.control("POST", "/rules", {"endpoint": "archive", "cut": 3})
        with self.assertRaises(aiohttp.ClientPayloadError):
            await self.get(f"/v1/catalog/archive?sha={SHA}&chunk=0")

    async def test_certificate_profiles(self):
        cases = [("good", True), ("second", False), ("wrong-san", False), ("expired", False),
                 ("self-signed", False), ("no-intermediate", False)]
        for profile, accepted in cases:
            with self.subTest(profile=profile):
                await self.control("PUT", "/certificate", {"profile": profile})
                async with aiohttp.ClientSession() as fresh:
                    if accepted:
                        async with fresh.get(SITE + "/v1/catalog?abi=1", ssl=self.tls) as response:
                            self.assertEqual(response.status, 200)
                    else:
                        with self.assertRaises(aiohttp.ClientConnectorError):
                            await fresh.get(SITE + "/v1/catalog?abi=1", ssl=self.tls)

    async def test_serves_what_the_release_tool_writes(self):
        with tempfile.TemporaryDirectory() as folder:
            collection = os.path.join(folder, "collection")
            os.makedirs(collection)
            with open(os.path.join(collection, "Collection.metallib"), "wb") as f:
                f.write(os.urandom(3000))
            command = [sys.executable, RELEASE_TOOL, "pack", "--key", os.path.join(PKI, "signing.key"),
                       "--collection", collection, "--version", "42", "--chunk-size", "1024", "--releases", RELEASES]
            await asyncio.to_thread(subprocess.run, command, check=True, stdout=subprocess.DEVNULL)
        pack = os.path.join(RELEASES, "pack", "42")
        with open(os.path.join(pack, "envelope.json"), "rb") as f:
            self.assertEqual(await self.get("/v1/pack?version=42"), (200, f.read(), unittest.mock.ANY))
        chunks = sorted(os.listdir(os.path.join(pack, "chunks")), key=int)
        self.assertGreater(len(chunks), 1)
        for chunk in chunks:
            with open(os.path.join(pack, "chunks", chunk), "rb") as f:
                status, body, _ = await self.get(f"/v1/pack?version=42&chunk={chunk}")
                self.assertEqual((status, body), (200, f.read()))
        self.assertEqual((await self.get(f"/v1/pack?version=42&chunk={len(chunks)}"))[0], 404)

    async def test_request_log(self):
        await self.get("/v1/pack?version=12&chunk=1", {"X-Probe": "1"})
        [entry] = (await self.control("GET", "/log"))["requests"]
        self.assertEqual((entry["method"], entry["path"], entry["query"]), ("GET", "/v1/pack", "version=12&chunk=1"))
        self.assertIn(["X-Probe", "1"], entry["headers"])
        self.assertIsInstance(entry["time"], float)


if __name__ == "__main__":
    unittest.main(verbosity=2)
