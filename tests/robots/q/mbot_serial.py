#!/usr/bin/env python3
"""An external robot tool's side of the gateway, written from the mBot's serial frame layout alone: a bridge
(WebSocket server on the loopback, python3-websockets) that the device harness connects to with --gateway,
and a client that frames requests with struct, as a tool would for a robot on a serial link.

Runs the shipped mbot.json twice (as shipped, then with the wall one unit closer) and checks: the device
list, the version answer, the motor and LED writes acknowledged, the wheel targets the writes set, the
line follower's and the ultrasonic sensor's answers, and that the distance moves by 10 cm per unit.

usage: mbot_serial.py VANTOR_DEVICE SOURCE_DIR
"""
import asyncio
import json
import os
import socket
import struct
import subprocess
import sys
import tempfile

import websockets

harness, src = sys.argv[1], sys.argv[2]
NAME = "mbot"  # the harness names a device by its root when the scene gives no display name


def framed(name, request):
    n = name.encode("utf-16-le")
    return bytes([0xFF, len(n) // 2]) + n + request


def motors(left, right):
    return struct.pack("<BBBBBBhh", 0xFF, 0x55, 7, 0, 2, 5, left, right)


def led(which, r, g, b):
    return struct.pack("<12B", 0xFF, 0x55, 9, 0, 2, 8, 0, 0, which, r, g, b)


def read(device, port):
    return struct.pack("<7B", 0xFF, 0x55, 4, 0, 1, device, port)


ACK = bytes([0xFF, 0x55, 0x0D, 0x0A])


def value(answer):
    head, (v,), tail = answer[:4], struct.unpack("<f", answer[4:8]), answer[8:]
    assert head == bytes([0xFF, 0x55, 0x00, 0x02]) and tail == bytes([0x0D, 0x0A]), answer.hex()
    return v


def freeport():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


async def session(scene):
    port = freeport()
    got = {}
    done = asyncio.Event()

    async def tool(ws):
        prefix = framed(NAME, b"")

        async def ask(payload):
            await ws.send(payload)
            while True:
                m = await asyncio.wait_for(ws.recv(), 10)
                m = m if isinstance(m, bytes) else m.encode()
                if m.startswith(b"devicelistis:"):
                    got["list"] = m.decode()
                    continue
                return m

        # The list comes once the scene runs (every 4 s); a tool asks the robots it lists.
        while "list" not in got:
            m = await asyncio.wait_for(ws.recv(), 10)
            m = m if isinstance(m, bytes) else m.encode()
            if m.startswith(b"devicelistis:"):
                got["list"] = m.decode()
        v = await ask(b"whatisvantorversion?")
        got["version"] = v.decode()
        # The distance first, while the robot stands where the scene put it.
        for key, req in (("us", read(1, 3)), ("line", read(17, 2)), ("motors", motors(-255, 255)),
                         ("led", led(1, 50, 0, 0)), ("ledother", led(3, 9, 9, 9))):
            a = await ask(framed(NAME, req))
            assert a.startswith(prefix), (key, a.hex())
            got[key] = a[len(prefix):]
        done.set()
        await ws.wait_closed()

    async with websockets.serve(tool, "127.0.0.1", port):
        proc = await asyncio.create_subprocess_exec(
            harness, scene, "--gateway", "ws://127.0.0.1:%d" % port, "--steps", "350", "--every", "350",
            "--trace", "mbot:mbot.glm,mbot:mbot.grm,mbot:mbot.externaldriving",
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = await asyncio.wait_for(proc.communicate(), 60)
        assert proc.returncode == 0, err.decode()
        assert done.is_set(), "the tool's session did not finish: %r" % got
    last = [l for l in out.decode().splitlines() if l.startswith("350 ")]
    got["trace"] = last[0].split()[2:] if last else []
    return got


def main():
    base = os.path.join(src, "data", "examples", "mbot.json")
    first = asyncio.run(session(base))
    assert first["version"] == "vantorversionis1.037", first
    assert first["list"] == "devicelistis:" + NAME, first["list"]
    assert first["motors"] == ACK and first["led"] == ACK and first["ledother"] == ACK, first
    assert first["trace"] == ["100", "100", "true"], first["trace"]  # glm, grm from -255, 255
    assert value(first["line"]) == 3.0, first["line"].hex()  # no line under either sensor
    d1 = value(first["us"])
    with open(base, encoding="utf-8") as f:
        scene = json.load(f)
    for o in scene["objects"]:
        if o["name"] == "wall":
            o["position"][2] -= 1.0
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
        json.dump(scene, f)
        moved = f.name
    try:
        second = asyncio.run(session(moved))
    finally:
        os.unlink(moved)
    d2 = value(second["us"])
    # 10 cm per unit; the cm are whole (truncated) and the reads come at wall-clock moments: within 1.
    assert abs(d1 - d2 - 10.0) <= 1.0, (d1, d2)
    print("ok: list %s, us %g then %g cm" % (first["list"], d1, d2))


main()
