#!/usr/bin/python3
"""Snoozle backend: serves the catalogs and packs of a releases folder over HTTPS and WSS.

  backend.py RELEASES --cert CHAIN.pem --key KEY.pem [--host 127.0.0.1] [--port 443]
             [--usage-file FILE] [--control-port N] [--profiles DIR] [--ready-file FILE]
             [--exit-with-parent]

Service (one port, HTTPS and WSS):
  GET  /v1/catalog?abi=1                   304 when If-None-Match "N" has N >= the current revision,
                                           else 200 with the newest release's envelope
  GET  /v1/catalog/archive?sha=S&chunk=I   200 with that piece of the archive, 404 when unknown
  GET  /v1/pack?version=V[&chunk=I]        200 with the pack envelope or chunk, 404 when unknown
  POST /v1/usage                           200 for a well-formed usage upload (stored), 400 otherwise
  WSS  /api/1.51.1/sync                    after Connect and the ModifyQuerySet of query 0, pushes the
                                           current revision at once and whenever it changes

The releases folder is read as it stands at each request (the layout written by release.py), so a
release added while the server runs is served at once and its revision pushed within a moment.

--control-port opens the control channel (for tests) on a second port of 127.0.0.1: plain HTTP with
JSON bodies; see backend_control.py.
"""

import argparse
import asyncio
import base64
import json
import os
import re
import signal
import ssl
import sys
import time

from aiohttp import WSMsgType, web

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import backend_control  # noqa: E402

SYNC_PATH = "/api/1.51.1/sync"
MODIFY_QUERY_SET = ('{"type":"ModifyQuerySet","baseVersion":0,"newVersion":1,"modifications":'
                    '[{"type":"Add","queryId":0,"udfPath":"catalog:revision","args":[{"abi":1}]}]}')
MAX_PIECE = 8 * 1024 * 1024
MAX_USAGE_BODY = 1024 * 1024

SHA = re.compile(r"[0-9a-f]{64}")
INDEX = re.compile(r"0|[1-9][0-9]{0,8}")
VERSION = re.compile(r"[0-9]{1,24}")
REVISION = re.compile(r"[1-9][0-9]{0,18}")
SESSION_ID = re.compile(r"[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")
ETAG = re.compile(r'"(-?[0-9]{1,19})"')


NOT_YET = object()  # no revision pushed on a socket yet


def match(pattern, text):
    return text is not None and pattern.fullmatch(text) is not None


class Releases:
    """The releases folder, read at each use."""

    def __init__(self, root):
        self.root = root

    def _read(self, *parts):
        try:
            with open(os.path.join(self.root, *parts), "rb") as f:
                return f.read(MAX_PIECE + 1)
        except OSError:
            return None

    def newest_revision(self):
        try:
            names = os.listdir(os.path.join(self.root, "catalog"))
        except OSError:
            return None
        revisions = [int(n) for n in names
                     if match(REVISION, n) and os.path.isfile(os.path.join(self.root, "catalog", n, "envelope.json"))]
        return max(revisions, default=None)

    def catalog_envelope(self, revision):
        return self._read("catalog", str(revision), "envelope.json")

    def archive_piece(self, sha, chunk):
        return self._read("archive", sha, chunk)

    def pack_envelope(self, version):
        return self._read("pack", version, "envelope.json")

    def pack_chunk(self, version, chunk):
        return self._read("pack", version, "chunks", chunk)


def is_string_list(value):
    return isinstance(value, list) and all(isinstance(v, str) for v in value)


def is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


USAGE_MEMBERS = {
    "install": lambda v: isinstance(v, str),
    "version": lambda v: isinstance(v, str),
    "build": lambda v: isinstance(v, str),
    "os": lambda v: isinstance(v, str),
    "model": lambda v: isinstance(v, str),
    "region": lambda v: isinstance(v, str),
    "selected": lambda v: isinstance(v, str),
    "random": lambda v: isinstance(v, bool),
    "favorites": is_string_list,
    "events": lambda v: isinstance(v, list) and all(valid_event(e) for e in v),
}


def valid_event(event):
    return (isinstance(event, dict) and set(event) == {"name", "key", "at"}
            and isinstance(event["name"], str) and isinstance(event["key"], str) and is_number(event["at"]))


def valid_usage(body):
    return (isinstance(body, dict) and set(body) == set(USAGE_MEMBERS)
            and all(check(body[name]) for name, check in USAGE_MEMBERS.items()))


def valid_connect(text):
    try:
        message = json.loads(text)
    except ValueError:
        return False
    if not isinstance(message, dict) or set(message) != {"type", "sessionId", "connectionCount",
                                                         "lastCloseReason", "clientTs"}:
        return False
    count, ts = message["connectionCount"], message["clientTs"]
    return (message["type"] == "Connect" and isinstance(message["sessionId"], str)
            and match(SESSION_ID, message["sessionId"])
            and isinstance(count, int) and not isinstance(count, bool) and count == 0
            and message["lastCloseReason"] is None
            and isinstance(ts, int) and not isinstance(ts, bool) and ts >= 0)


def transition(revision):
    return json.dumps({"type": "Transition",
                       "modifications": [{"type": "QueryUpdated", "queryId": 0, "value": revision}]},
                      separators=(",", ":"))


class Backend:
    def __init__(self, releases, usage_file=None):
        self.releases = Releases(releases)
        self.usage_file = usage_file
        self.control = backend_control.State()
        self.sockets = {}   # open subscriptions: socket -> last revision pushed (None: pushes off)
        self.pushed = None  # the current revision last seen by the watcher

    def current_revision(self):
        if self.control.revision is not None:
            return self.control.revision
        return self.releases.newest_revision()

    # Service handlers

    async def catalog(self, request):
        if request.query.get("abi") != "1":
            return web.Response(status=404)
        revision = self.current_revision()
        if revision is None:
            return web.Response(status=404)
        etag = ETAG.fullmatch(request.headers.get("If-None-Match", "").strip())
        if etag and int(etag.group(1)) >= revision:
            return web.Response(status=304, headers={"ETag": f'"{revision}"', "Cache-Control": "no-cache"})
        body = self.control.envelope
        if body is None:
            body = self.releases.catalog_envelope(revision)
        if body is None:
            return web.Response(status=404)
        return await self.answer(request, body, "application/json",
                                 {"ETag": f'"{revision}"', "Cache-Control": "no-cache"})

    async def archive(self, request):
        sha, chunk = request.query.get("sha"), request.query.get("chunk")
        body = None
        if match(SHA, sha) and match(INDEX, chunk):
            body = self.releases.archive_piece(sha, chunk)
        if body is None:
            return web.Response(status=404)
        return await self.answer(request, body, "application/octet-stream")

    async def pack(self, request):
        version, chunk = request.query.get("version"), request.query.get("chunk")
        body = None
        if match(VERSION, version):
            if chunk is None:
                body = self.releases.pack_envelope(version)
            elif match(INDEX, chunk):
                body = self.releases.pack_chunk(version, chunk)
        if body is None:
            return web.Response(status=404)
        kind = "application/json" if chunk is None else "application/octet-stream"
        return await self.answer(request, body, kind)

    async def usage(self, request):
        # read(n) returns what has arrived so far; a larger body comes in several parts.
        raw = b""
        while len(raw) <= MAX_USAGE_BODY:
            part = await request.content.read(MAX_USAGE_BODY + 1 - len(raw))
            if not part:
                break
            raw += part
        try:
            body = json.loads(raw) if len(raw) <= MAX_USAGE_BODY else None
        except ValueError:
            body = None
        if not valid_usage(body):
            return web.json_response({"error": "not a usage upload"}, status=400)
        self.control.usage.append(body)
        if self.usage_file:
            with open(self.usage_file, "a", encoding="utf-8") as f:
                f.write(json.dumps(body, separators=(",", ":")) + "\n")
        return await self.answer(request, b'{"accepted":%d}' % len(body["events"]), "application/json")

    async def answer(self, request, body, content_type, headers=None):
        """Sends `body`, changed or cut as the control channel's rule for this request says."""
        rule = request.get("rule")
        if rule is not None:
            body = rule.apply_bytes(body)
            if rule.cut is not None:
                response = web.StreamResponse(headers={**(headers or {}), "Content-Type": content_type})
                response.content_length = len(body)
                await response.prepare(request)
                await response.write(body[:rule.cut])
                request.transport.abort()
                return response
        return web.Response(body=body, content_type=content_type, headers=headers)

    # Revision subscription

    async def sync(self, request):
        script = self.control.sync
        if script.refuse_upgrade:
            return web.Response(status=403)
        socket = web.WebSocketResponse(autoping=True, max_msg_size=64 * 1024)
        await socket.prepare(request)
        log = self.control.websocket_log
        log.append({"event": "accept", "time": time.time()})
        if script.close_at_once is not None:
            await self.close(socket, script.close_at_once)
            return socket
        try:
            if not await self.handshake(socket):
                await self.close(socket, 1008)
                return socket
            if script.frames:
                self.sockets[socket] = None
                for frame in script.frames:
                    await self.send(socket, frame)
                if script.close is not None:
                    await self.close(socket, script.close)
                    return socket
            else:
                self.sockets[socket] = NOT_YET
                await self.push(socket, self.current_revision())
            async for message in socket:
                self.log_frame("in", message)
        finally:
            self.sockets.pop(socket, None)
        log.append({"event": "close", "by": "client", "code": socket.close_code, "time": time.time()})
        return socket

    async def handshake(self, socket):
        for check in (valid_connect, lambda text: text == MODIFY_QUERY_SET):
            message = await socket.receive()
            self.log_frame("in", message)
            if message.type != WSMsgType.TEXT or not check(message.data):
                return False
        return True

    def log_frame(self, direction, message):
        if message.type == WSMsgType.TEXT:
            entry = {"kind": "text", "data": message.data}
        elif message.type == WSMsgType.BINARY:
            entry = {"kind": "binary", "data": base64.b64encode(message.data).decode()}
        else:
            return
        self.control.websocket_log.append({"event": "frame", "direction": direction, **entry, "time": time.time()})

    async def send(self, socket, frame):
        if "text" in frame:
            await socket.send_str(frame["text"])
            entry = {"kind": "text", "data": frame["text"]}
        else:
            await socket.send_bytes(base64.b64decode(frame["binary"]))
            entry = {"kind": "binary", "data": frame["binary"]}
        self.control.websocket_log.append({"event": "frame", "direction": "out", **entry, "time": time.time()})

    async def close(self, socket, code):
        await socket.close(code=code)
        self.control.websocket_log.append({"event": "close", "by": "server", "code": code, "time": time.time()})

    async def push(self, socket, revision):
        """Sends `revision` unless it is the one last sent on `socket` (or pushes are off there)."""
        last = self.sockets.get(socket)
        if revision is None or last is None or last == revision:
            return
        self.sockets[socket] = revision
        try:
            await self.send(socket, {"text": transition(revision)})
        except (ConnectionError, RuntimeError):
            self.sockets.pop(socket, None)

    async def broadcast(self, frames):
        for socket in list(self.sockets):
            for frame in frames:
                try:
                    await self.send(socket, frame)
                except (ConnectionError, RuntimeError):
                    self.sockets.pop(socket, None)

    async def watch_revision(self):
        """Pushes the current revision to every subscriber when it changes."""
        self.pushed = self.current_revision()
        while True:
            await asyncio.sleep(0.2)
            revision = self.current_revision()
            if revision is not None and revision != self.pushed:
                self.pushed = revision
                for socket in list(self.sockets):
                    await self.push(socket, revision)

    # Wiring

    @web.middleware
    async def record(self, request, handler):
        self.control.request_log.append({
            "method": request.method, "path": request.path, "query": request.query_string,
            "headers": [[k, v] for k, v in request.headers.items()], "time": time.time()})
        rule = self.control.rule_for(request)
        if rule is not None:
            request["rule"] = rule
            await rule.wait()
            if rule.status is not None:
                return web.Response(status=rule.status, headers=rule.headers)
        return await handler(request)

    def service(self):
        app = web.Application(middlewares=[self.record], client_max_size=MAX_USAGE_BODY)
        app.router.add_get("/v1/catalog", self.catalog)
        app.router.add_get("/v1/catalog/archive", self.archive)
        app.router.add_get("/v1/pack", self.pack)
        app.router.add_post("/v1/usage", self.usage)
        app.router.add_get(SYNC_PATH, self.sync)
        return app


def tls_context(chain, key=None):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(chain, key)
    return context


async def serve(args):
    backend = Backend(args.releases, args.usage_file)
    default = tls_context(args.cert, args.key)
    profiles = {}

    def choose(ssl_object, server_name, _context):
        name = backend.control.profile
        if name is None:
            return None
        if name not in profiles:
            profiles[name] = tls_context(os.path.join(args.profiles, name + ".pem"))
        ssl_object.context = profiles[name]
        return None

    default.sni_callback = choose
    service = web.AppRunner(backend.service(), access_log=None, handle_signals=False)
    await service.setup()
    await web.TCPSite(service, args.host, args.port, ssl_context=default, reuse_address=True,
                      shutdown_timeout=1.0).start()
    runners = [service]
    if args.control_port is not None:
        control = web.AppRunner(backend_control.application(backend, args.profiles), access_log=None,
                                handle_signals=False)
        await control.setup()
        await web.TCPSite(control, "127.0.0.1", args.control_port, reuse_address=True,
                          shutdown_timeout=1.0).start()
        runners.append(control)
    watcher = asyncio.create_task(backend.watch_revision())
    if args.ready_file:
        with open(args.ready_file + ".tmp", "w") as f:
            f.write("ready\n")
        os.replace(args.ready_file + ".tmp", args.ready_file)
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for number in (signal.SIGINT, signal.SIGTERM):
        loop.add_signal_handler(number, stop.set)
    if args.exit_with_parent:
        parent = os.getppid()

        async def watch_parent():
            while os.getppid() == parent:
                await asyncio.sleep(0.5)
            stop.set()

        asyncio.create_task(watch_parent())
    await stop.wait()
    watcher.cancel()
    for runner in runners:
        await runner.cleanup()


def main():
    parser = argparse.ArgumentParser(description="Serves the catalogs and packs of a releases folder.")
    parser.add_argument("releases", help="releases folder written by release.py")
    parser.add_argument("--cert", required=True, help="PEM certificate chain, leaf first")
    parser.add_argument("--key", help="PEM private key (when not in the chain file)")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=443)
    parser.add_argument("--usage-file", help="append each accepted usage upload to this file as a JSON line")
    parser.add_argument("--control-port", type=int, help="open the test control channel on 127.0.0.1:PORT")
    parser.add_argument("--profiles", help="folder of certificate profiles NAME.pem for the control channel")
    parser.add_argument("--ready-file", help="written once the ports are open")
    parser.add_argument("--exit-with-parent", action="store_true", help="stop when the starting process ends")
    args = parser.parse_args()
    asyncio.run(serve(args))


if __name__ == "__main__":
    main()
