"""The backend's control channel: lets a test change what the service answers and read what it saw.

Plain HTTP on 127.0.0.1, JSON bodies; every answer is JSON. Endpoints of the service are named
"catalog" (v1/catalog), "archive" (v1/catalog/archive), "pack" (v1/pack), "usage" (v1/usage) and
"sync" (the WebSocket upgrade).

  POST   /rules        add a rule (the newest matching rule applies to a request):
                       {"endpoint": E,
                        "sha": S, "chunk": I, "version": V,     selectors; absent = any value,
                                                                "chunk": null = no chunk query
                        "times": N,                             applies to the next N requests only
                        "delay": SECONDS,                       wait before answering
                        "hold": NAME,                           wait until NAME is released
                        "status": CODE, "headers": {NAME: VALUE},  answer with this status instead
                        "bytes": [EDIT, ...],                   change the body, edits in order:
                          {"op": "replace", "base64": B} | {"op": "flip", "offset": K}
                          {"op": "truncate", "length": K} | {"op": "append", "base64": B}
                        "cut": K}                               send K body bytes, then reset
  DELETE /rules        remove every rule
  POST   /release      {"hold": NAME}: let held requests go (and the next ones)
  PUT    /catalog      {"revision": N} and/or {"envelope": B}: the current revision (for 304 and the
                       pushes) and the raw "v1/catalog" body; {} goes back to the releases folder
  PUT    /sync         {"frames": [{"text": T} | {"binary": B}], "close": CODE,
                        "closeAtOnce": CODE, "refuseUpgrade": true}: after the client's two
                       messages send these frames (instead of the revision) and close with CODE if
                       given; closeAtOnce closes right after the upgrade; refuseUpgrade answers 403
  POST   /sync/send    {"frames": [...]}: send frames to every open subscriber now
  PUT    /certificate  {"profile": NAME}: present profiles/NAME.pem from now on (to clients that send
                       a server name); null: the default
  GET    /log          {"requests": [{method, path, query, headers, time}],
                        "websocket": [{event: accept|frame|close, ...}]}
  DELETE /log          empty both logs
  GET    /usage        every usage upload taken, in order
  POST   /reset        back to the start: no rules, holds, overrides, script, profile or logs
"""

import asyncio
import base64
import os
import re

from aiohttp import web

ENDPOINTS = {
    "/v1/catalog": "catalog",
    "/v1/catalog/archive": "archive",
    "/v1/pack": "pack",
    "/v1/usage": "usage",
    "/api/1.51.1/sync": "sync",
}
SELECTORS = ("sha", "chunk", "version")
PROFILE = re.compile(r"[a-z0-9-]{1,40}")


class Rule:
    def __init__(self, spec, holds):
        if spec.get("endpoint") not in ENDPOINTS.values():
            raise ValueError("unknown endpoint")
        self.endpoint = spec["endpoint"]
        self.selectors = {k: (None if spec[k] is None else str(spec[k])) for k in SELECTORS if k in spec}
        self.times = spec.get("times")
        self.delay = float(spec.get("delay", 0))
        self.hold = holds.setdefault(spec["hold"], asyncio.Event()) if "hold" in spec else None
        self.status = spec.get("status")
        self.headers = {str(k): str(v) for k, v in spec.get("headers", {}).items()}
        self.edits = list(spec.get("bytes", []))
        for edit in self.edits:
            if edit.get("op") not in ("replace", "flip", "truncate", "append"):
                raise ValueError("unknown byte edit")
        self.cut = spec.get("cut")

    def matches(self, endpoint, query):
        return endpoint == self.endpoint and all(query.get(k) == v for k, v in self.selectors.items())

    async def wait(self):
        if self.delay > 0:
            await asyncio.sleep(self.delay)
        if self.hold is not None:
            await self.hold.wait()

    def apply_bytes(self, body):
        data = bytearray(body)
        for edit in self.edits:
            op = edit["op"]
            if op == "replace":
                data = bytearray(base64.b64decode(edit["base64"]))
            elif op == "flip":
                if 0 <= edit["offset"] < len(data):
                    data[edit["offset"]] ^= 0xFF
            elif op == "truncate":
                del data[max(0, edit["length"]):]
            else:
                data += base64.b64decode(edit["base64"])
        return bytes(data)


class SyncScript:
    def __init__(self, spec=None):
        spec = spec or {}
        self.frames = list(spec.get("frames", []))
        for frame in self.frames:
            if not (isinstance(frame, dict) and ("text" in frame or "binary" in frame)):
                raise ValueError("a frame is {\"text\": ...} or {\"binary\": ...}")
        self.close = spec.get("close")
        self.close_at_once = spec.get("closeAtOnce")
        self.refuse_upgrade = bool(spec.get("refuseUpgrade", False))


class State:
    def __init__(self):
        self.reset()

    def reset(self):
        self.rules = []
        self.holds = getattr(self, "holds", {})
        for event in self.holds.values():
            event.set()  # nothing stays stuck behind a reset
        self.holds = {}
        self.revision = None
        self.envelope = None
        self.sync = SyncScript()
        self.profile = None
        self.request_log = []
        self.websocket_log = []
        self.usage = []

    def rule_for(self, request):
        endpoint = ENDPOINTS.get(request.path)
        for rule in reversed(self.rules):
            if rule.matches(endpoint, request.query):
                if rule.times is not None:
                    rule.times -= 1
                    if rule.times <= 0:
                        self.rules.remove(rule)
                return rule
        return None


def application(backend, profiles):
    state = backend.control
    routes = web.RouteTableDef()

    async def body(request):
        try:
            value = await request.json()
        except ValueError:
            raise web.HTTPBadRequest(text='{"error":"not JSON"}', content_type="application/json")
        if not isinstance(value, dict):
            raise web.HTTPBadRequest(text='{"error":"not an object"}', content_type="application/json")
        return value

    def ok(**extra):
        return web.json_response({"ok": True, **extra})

    def refuse(message):
        return web.json_response({"error": message}, status=400)

    @routes.post("/rules")
    async def add_rule(request):
        try:
            state.rules.append(Rule(await body(request), state.holds))
        except (ValueError, TypeError, KeyError) as error:
            return refuse(str(error))
        return ok()

    @routes.delete("/rules")
    async def clear_rules(_request):
        state.rules.clear()
        return ok()

    @routes.post("/release")
    async def release(request):
        name = (await body(request)).get("hold")
        state.holds.setdefault(name, asyncio.Event()).set()
        return ok()

    @routes.put("/catalog")
    async def catalog(request):
        spec = await body(request)
        revision = spec.get("revision")
        if revision is not None and (not isinstance(revision, int) or isinstance(revision, bool)):
            return refuse("revision must be an integer")
        state.revision = revision
        state.envelope = base64.b64decode(spec["envelope"]) if spec.get("envelope") is not None else None
        return ok()

    @routes.put("/sync")
    async def sync(request):
        try:
            state.sync = SyncScript(await body(request))
        except ValueError as error:
            return refuse(str(error))
        return ok()

    @routes.post("/sync/send")
    async def send(request):
        try:
            frames = SyncScript(await body(request)).frames
        except ValueError as error:
            return refuse(str(error))
        await backend.broadcast(frames)
        return ok(sockets=len(backend.sockets))

    @routes.put("/certificate")
    async def certificate(request):
        name = (await body(request)).get("profile")
        if name is not None:
            if not profiles or not PROFILE.fullmatch(str(name)) or \
                    not os.path.isfile(os.path.join(profiles, name + ".pem")):
                return refuse("unknown profile")
        state.profile = name
        return ok()

    @routes.get("/log")
    async def log(_request):
        return web.json_response({"requests": state.request_log, "websocket": state.websocket_log})

    @routes.delete("/log")
    async def clear_log(_request):
        state.request_log.clear()
        state.websocket_log.clear()
        return ok()

    @routes.get("/usage")
    async def usage(_request):
        return web.json_response(state.usage)

    @routes.post("/reset")
    async def reset(_request):
        state.reset()
        return ok()

    # Scripted frames may be larger than aiohttp's default body limit of 1 MiB.
    app = web.Application(client_max_size=16 * 1024 * 1024)
    app.add_routes(routes)
    return app
