#!/usr/bin/env python3
"""A pupil of a multi-user session without a relay, written apart from the simulator's: the service's
requests by urllib (tests/admin/vclient.py's scrambling), the WebRTC peer by aiortc.

  webrtcpupil.py URL CREDFILE CODE ALIAS

Signs in with the credential file (name and password lines), joins the session of that code, takes its peer
slot ("B*"), walks the answering side's phases 1 ... 9 through the service ("7*"/"8*", texts "9*"/"A*" of
types 1-4) and then receives the master's data frames on the announced channel. Its heartbeat ("4*",
status 1) runs every second from the join. Commands on stdin, one a line:
  key NAME down|up   NAME: space up down right left a ... z kp0 ... kp9; a key frame goes when the row changes
  forge SLOT NAME    a key frame for another slot with that key pressed (the teacher must drop it)
  wait open S        until the phases reached 9 and the channel is open (at most S s)
  sleep S
  print remote       "remote received N last F"
  print poses        the last data frame's records, one a line: "poses K" and each pose piece's seven
                     numbers (position, rotation x y z w; a record is the device's length, then 28-byte poses)
Every output line starts with the wall-clock time it was written at. EOF closes the connection ("closed")
and ends the program."""
import asyncio
import http.cookiejar
import os
import struct
import sys
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "admin"))
from vclient import scramble, unframe  # noqa: E402

from aiortc import RTCConfiguration, RTCPeerConnection, RTCSessionDescription  # noqa: E402
from aiortc.sdp import candidate_from_sdp  # noqa: E402

DATA, KEYS = 0x11224455, 0x22224455
KEYNAMES = ["space", "up", "down", "right", "left"] + [chr(c) for c in range(ord("a"), ord("z") + 1)] + \
           ["kp%d" % d for d in range(10)]
PHO = ["TR", "Z", "R", "T", "P", "M", "N", "X"]
VOY = ["OU", "OI", "IO", "A", "U", "I", "O", "E"]


def say(text):
    sys.stdout.write("%.3f %s\n" % (time.time(), text))
    sys.stdout.flush()


def decode(code):
    """The session number of a code: syllables of a consonant and a vowel, six bits each, first the highest."""
    code, v, i = code.upper(), 0, 0
    while i < len(code):
        c = next((p for p in PHO if code.startswith(p, i)), None)
        if c is None:
            raise ValueError("not a session code: " + code)
        i += len(c)
        w = next((p for p in VOY if code.startswith(p, i)), None)
        if w is None:
            raise ValueError("not a session code: " + code)
        i += len(w)
        v = (v << 6 | PHO.index(c) * 8 + VOY.index(w)) & 0xFFFFFFFF
    return v


class Service:
    def __init__(self, url):
        self.root = url.rstrip("/") + "/xyz/"
        self.opener = urllib.request.build_opener(urllib.request.HTTPCookieProcessor(http.cookiejar.CookieJar()))

    def _open(self, req):
        with self.opener.open(req, timeout=10) as r:
            return r.read()

    def post(self, script, text, data=None):
        boundary = "pupilboundary%08d" % int.from_bytes(os.urandom(3), "big")
        body = ("--%s\r\nContent-Disposition: form-data; name=\"datas\"\r\n\r\n%s\r\n" % (boundary, scramble(text))).encode()
        if data is not None:
            body += ("--%s\r\nContent-Disposition: form-data; name=\"bindata\"; filename=\"bindata\"\r\n"
                     "Content-Type: application/octet-stream\r\n\r\n" % boundary).encode() + data + b"\r\n"
        body += ("--%s--\r\n" % boundary).encode()
        req = urllib.request.Request(self.root + script, body, {"Content-Type": "multipart/form-data; boundary=" + boundary})
        return unframe(self._open(req).decode("utf-8", "replace"))

    def get(self, text):
        """A session request by address: its framed text answer, or the raw bytes of a stored text."""
        body = self._open(urllib.request.Request(self.root + "xyz5.php?r=" + scramble(text)))
        if body.startswith(b"!") and body.endswith(b"?"):
            return unframe(body.decode("utf-8", "replace"))
        return body


class Pupil:
    def __init__(self, service, number, slot, peer):
        self.s, self.number, self.slot, self.peer = service, number, slot, peer
        self.pc = RTCPeerConnection(RTCConfiguration(iceServers=[]))
        self.channel = None
        self.opened = asyncio.Event()
        self.keys = [0] * 41
        self.sentkeys = None
        self.sent = 0
        self.received = 0
        self.last = -1
        self.lastdata = None
        self.lastphase = None

        @self.pc.on("datachannel")
        def on_channel(ch):
            self.channel = ch
            say("channel %s" % ch.label)

            @ch.on("open")
            def on_open():
                self.opened.set()

            @ch.on("message")
            def on_message(m):
                if isinstance(m, str) or len(m) < 12:
                    return
                self.received += 1
                self.last = struct.unpack_from("<i", m, 4)[0]
                if struct.unpack_from("<I", m, 8)[0] == DATA:
                    self.lastdata = m
            if ch.readyState == "open":
                self.opened.set()

        @self.pc.on("connectionstatechange")
        def on_state():
            say("connection %s" % self.pc.connectionState)

    async def call(self, f, *a):
        return await asyncio.to_thread(f, *a)

    async def phase(self):
        a = await self.call(self.s.get, "7*%d*%d" % (self.number, self.peer + 1))
        p = int(a[5:]) if isinstance(a, str) and a.startswith("*OKI*") and a[5:].isdigit() else 0
        if p != self.lastphase:
            self.lastphase = p
            say("phase %d" % p)
        return p

    async def waitphase(self, want):
        while await self.phase() != want:
            await asyncio.sleep(0.5)

    async def setphase(self, p):
        a = await self.call(self.s.get, "8*%d*%d*%d" % (self.number, self.peer + 1, p))
        if a != "*OKI*":
            raise RuntimeError("phase %d not written: %r" % (p, a))

    async def readtext(self, kind):
        while True:
            a = await self.call(self.s.get, "A*%d*%d*%d" % (self.number, self.peer + 1, kind))
            if isinstance(a, bytes) and a:
                return a.decode("ascii")
            await asyncio.sleep(0.2 if isinstance(a, bytes) else 1.0)

    async def storetext(self, kind, text):
        a = await self.call(self.s.post, "xyz5.php", "9*%d*%d*%d" % (self.number, self.peer + 1, kind), text.encode("ascii"))
        if a != "*OKI*":
            raise RuntimeError("text %d not stored: %r" % (kind, a))

    async def signal(self):
        # The answering side's phases: 2 after the master's 1, 4 after 3, 6 once the answer is stored, 8 after 7.
        await self.waitphase(1)
        await self.setphase(2)
        await self.waitphase(3)
        await self.setphase(4)
        await self.waitphase(5)
        offer = await self.readtext(1)
        await self.pc.setRemoteDescription(RTCSessionDescription(offer, "offer"))
        while True:
            listed = (await self.readtext(3)).split("$")
            got = 0
            for i in range(0, len(listed) - 2, 3):
                text, mid, index = listed[i:i + 3]
                if not text:
                    continue
                c = candidate_from_sdp(text.split(":", 1)[1] if text.startswith("candidate:") else text)
                c.sdpMid = mid or None
                c.sdpMLineIndex = int(index) if index else None
                if c.sdpMid is None and c.sdpMLineIndex is None:
                    c.sdpMLineIndex = 0
                await self.pc.addIceCandidate(c)
                got += 1
            if got:
                say("offer with %d candidates, %d from the master's list" % (offer.count("a=candidate:"), got))
                break
            await asyncio.sleep(0.2)
        answer = await self.pc.createAnswer()
        await self.storetext(2, answer.sdp)
        await self.pc.setLocalDescription(answer)  # gathers: the candidates are in the local description
        mid, candidates = "", []
        for line in self.pc.localDescription.sdp.splitlines():
            if line.startswith("a=mid:"):
                mid = line[6:]
            elif line.startswith("a=candidate:"):
                candidates.append((line[2:], mid))
        if not candidates:
            raise RuntimeError("no local candidate")
        await self.setphase(6)
        await asyncio.sleep(1.0)
        await self.storetext(4, "$".join("%s$%s$0" % c for c in candidates))
        say("answer with %d candidates, %d in our list" % (answer.sdp.count("a=candidate:"), len(candidates)))
        await self.waitphase(7)
        await self.setphase(8)
        await self.waitphase(9)

    def sendkeys(self):
        if self.keys == self.sentkeys or not self.opened.is_set():
            return
        # Relay id 0 without a relay.
        self.channel.send(struct.pack("<iiIiii41B", 57, self.sent, KEYS, 0, self.slot, 41, *self.keys))
        self.sent += 1
        self.sentkeys = list(self.keys)
        say("keys sent %s" % "".join(map(str, self.keys)))

    def poses(self):
        m = self.lastdata
        if m is None:
            return ["poses none"]
        out, pos = [], 16
        while pos + 8 <= len(m):
            k, n = struct.unpack_from("<ii", m, pos)
            pos += 8
            if n < 0 or pos + n > len(m):
                break
            rec = m[pos:pos + n]
            pos += n
            line = "poses %d" % k
            for at in range(4, len(rec) - 27, 28):
                line += " " + " ".join("%.4f" % f for f in struct.unpack_from("<7f", rec, at))
            out.append(line)
        return out


async def heartbeat(s, number, slot):
    while True:
        try:
            await asyncio.to_thread(s.post, "xyz5.php", "4*%d*%s*1" % (number, slot))
        except Exception as e:  # the service busy: the next beat
            say("heartbeat failed %s" % e)
        await asyncio.sleep(1.0)


async def main(url, credfile, code, alias):
    s = Service(url)
    with open(credfile, encoding="utf-8") as f:
        name, pw = f.read().split("\n")[:2]
    if not (await asyncio.to_thread(s.post, "xyz2.php", "u*%s**%s" % (name, pw))).startswith("*OKI*"):
        say("sign-in refused")
        return 1
    number = decode(code)
    a = await asyncio.to_thread(s.post, "xyz5.php", "1*%d*%s" % (number, alias))
    if not a.startswith("*OKI*"):
        say("join refused %s" % a)
        return 1
    slot, server, relay, scene = (a[5:].split("*") + ["", "", "", ""])[:4]
    say("joined slot %s server %s relay %s scene %d bytes" % (slot, server, relay, len(scene) // 2))
    beat = asyncio.create_task(heartbeat(s, number, slot))
    a = await asyncio.to_thread(s.get, "B*%d" % number)
    if not (isinstance(a, str) and a.startswith("*OKI*") and a[5:].isdigit()):
        say("no peer slot %r" % a)
        return 1
    p = Pupil(s, number, int(slot), int(a[5:]))
    say("peer %d" % p.peer)
    sig = asyncio.create_task(p.signal())
    loop = asyncio.get_running_loop()
    rc = 0
    while True:
        line = await loop.run_in_executor(None, sys.stdin.readline)
        if not line:
            break
        w = line.split()
        if not w:
            continue
        if w[0] == "key" and len(w) == 3 and w[1].lower() in KEYNAMES:
            p.keys[KEYNAMES.index(w[1].lower())] = 1 if w[2] == "down" else 0
            p.sendkeys()
        elif w[0] == "forge" and len(w) == 3 and w[2].lower() in KEYNAMES and p.opened.is_set():
            row = [0] * 41
            row[KEYNAMES.index(w[2].lower())] = 1
            p.channel.send(struct.pack("<iiIiii41B", 57, p.sent, KEYS, 0, int(w[1]), 41, *row))
            p.sent += 1
            say("forged slot %s %s" % (w[1], "".join(map(str, row))))
        elif w[:2] == ["wait", "open"]:
            try:
                await asyncio.wait_for(asyncio.gather(p.opened.wait(), asyncio.shield(sig)), float(w[2]))
                say("channel open")
                p.sendkeys()  # keys changed before the channel opened
            except asyncio.TimeoutError:
                say("channel not open after %s s" % w[2])
                rc = 1
                break
            except Exception as e:
                say("signalling failed %r" % e)
                rc = 1
                break
        elif w[0] == "sleep":
            await asyncio.sleep(float(w[1]))
        elif w[:2] == ["print", "remote"]:
            say("remote received %d last %d" % (p.received, p.last))
        elif w[:2] == ["print", "poses"]:
            for l in p.poses():
                say(l)
        else:
            say("unknown command %s" % line.strip())
    if sig.done() and not sig.cancelled() and sig.exception():
        say("signalling failed %s" % sig.exception())
        rc = 1
    sig.cancel()
    beat.cancel()
    await p.pc.close()
    say("closed")
    return rc


if __name__ == "__main__":
    sys.exit(asyncio.run(main(*sys.argv[1:5])))
