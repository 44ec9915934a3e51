#!/usr/bin/env python3
"""The bridge of an external robot tool (python3-websockets) for the app: starts the app given on the command
line with --gateway ws://127.0.0.1:PORT, then checks what a tool relies on: the device list with the display
names of the placed mBot and six-legged walker (a user-built device of the mBot family), in the order they were
placed, sent every 4 s or more; the version answer; a framed motor request to each answered with the
acknowledgement under its name; and, after the bridge goes away for a while, the gateway connecting again about
5 s after its last attempt.

usage: app_bridge.py VANTOR ARGS...
"""
import asyncio
import socket
import struct
import sys
import time

import websockets

NAMES = ["mbot.mbot#1", "Beetle#1"]
LIST = "devicelistis:" + ";".join(NAMES)


def freeport():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def framed(name, request):
    n = name.encode("utf-16-le")
    return bytes([0xFF, len(n) // 2]) + n + request


async def main():
    port = freeport()
    seen = {"lists": [], "connects": []}
    first = asyncio.Event()
    second = asyncio.Event()

    async def tool(ws):
        seen["connects"].append(time.monotonic())
        if len(seen["connects"]) >= 2:
            # Back: the list comes again.
            while True:
                m = await asyncio.wait_for(ws.recv(), 15)
                if bytes(m).startswith(b"devicelistis:"):
                    seen["again"] = bytes(m).decode()
                    second.set()
                    return
        # Three lists with both devices in them (the first may come while the script's frames still run faster
        # than the clock), then the version and a relayed request.
        while len(seen["lists"]) < 3:
            m = bytes(await asyncio.wait_for(ws.recv(), 60))
            if m.startswith(b"devicelistis:") and all(n in m.decode() for n in NAMES):
                seen["lists"].append((time.monotonic(), m.decode()))
        await ws.send(b"whatisvantorversion?")
        seen["version"] = bytes(await asyncio.wait_for(ws.recv(), 10)).decode()
        for name in NAMES:
            await ws.send(framed(name, struct.pack("<BBBBBBhh", 0xFF, 0x55, 7, 0, 2, 5, -128, 128)))
            while True:
                m = bytes(await asyncio.wait_for(ws.recv(), 10))
                if not m.startswith(b"devicelistis:"):
                    seen[name] = m
                    break
        first.set()

    app = await asyncio.create_subprocess_exec(*sys.argv[1:3], "--gateway", "ws://127.0.0.1:%d" % port, *sys.argv[3:],
                                               stdout=asyncio.subprocess.DEVNULL, stderr=asyncio.subprocess.DEVNULL)
    try:
        server = await websockets.serve(tool, "127.0.0.1", port)
        await asyncio.wait_for(first.wait(), 90)  # a loaded machine starts the app slowly
        server.close()
        await server.wait_closed()
        gone = time.monotonic()
        await asyncio.sleep(6)  # the bridge away: the gateway retries every 5 s
        server = await websockets.serve(tool, "127.0.0.1", port)
        back = time.monotonic()
        await asyncio.wait_for(second.wait(), 20)
        server.close()
    finally:
        if app.returncode is None:
            try:
                app.kill()  # the app started here
            except ProcessLookupError:
                pass
        await app.wait()
    (t0, l1), (t1, _), (t2, _) = seen["lists"]
    assert l1 == LIST, l1
    assert t2 - t1 > 3.9, t2 - t1
    assert seen["version"] == "vantorversionis1.037", seen["version"]
    for name in NAMES:
        want = framed(name, bytes([0xFF, 0x55, 0x0D, 0x0A]))
        assert seen[name] == want, (name, seen[name].hex())
    reconnect = seen["connects"][1] - back
    assert 0 <= reconnect <= 6.0, reconnect  # the 5 s retry, and frames of a loaded machine
    assert seen["again"] == LIST, seen["again"]
    print("ok: lists %.1f s apart, reconnected %.1f s after the bridge came back (%.1f s after it went)"
          % (t2 - t1, reconnect, seen["connects"][1] - gone))


asyncio.run(main())
