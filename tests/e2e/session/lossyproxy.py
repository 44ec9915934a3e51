#!/usr/bin/env python3
"""A lossy link between pupils and the relay (python3-websockets).

  lossyproxy.py RELAY_PORT LOG [LOSS] [SEED]

Listens on a free loopback port (printed on stdout as "listening PORT"), and for each connection opens one
to ws://127.0.0.1:RELAY_PORT/relay with the client's Cookie and Origin. Every other frame passes unchanged;
of the data frames coming down, LOSS (0.2) of them are lost at random (seeded); of the key frames going up,
the first one of each change of the keys is lost, and others so that LOSS of them are, never two in a row
(so a change is only ever repaired by the pupil sending its keys again). LOG gets one line per key or data
frame, with the wall clock time:
  TIME key pass|drop SLOT ROW change|same
  TIME data pass|drop NUMBER
"""
import asyncio
import random
import struct
import sys
import time

import websockets

KEYS, DATA = 0x22224455, 0x11224455

relay_port = int(sys.argv[1])
log = open(sys.argv[2], 'w', buffering=1)
loss = float(sys.argv[3]) if len(sys.argv) > 3 else 0.2
rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 7)


def kind(frame):
    return struct.unpack_from('<I', frame, 8)[0] if len(frame) >= 12 else None


class KeyLoss:
    def __init__(self):
        self.last = None  # the row of the previous key frame, lost or not
        self.seen = self.dropped = 0
        self.previous_dropped = False

    def drop(self, row):
        change = row != (self.last if self.last is not None else bytes(len(row)))
        self.last = row
        self.seen += 1
        d = not self.previous_dropped and (change or self.dropped < loss * self.seen)
        self.dropped += d
        self.previous_dropped = d
        return d, change


async def serve(client, path):
    headers = {}
    if 'Cookie' in client.request_headers:
        headers['Cookie'] = client.request_headers['Cookie']
    origin = client.request_headers.get('Origin')
    try:
        relay = await websockets.connect('ws://127.0.0.1:%d/relay' % relay_port, extra_headers=headers,
                                         origin=origin, max_size=1 << 21, compression=None, open_timeout=10)
    except Exception as e:
        log.write('%.3f refused %s\n' % (time.time(), type(e).__name__))
        return
    keys = KeyLoss()

    async def up():
        async for m in client:
            if isinstance(m, bytes) and kind(m) == KEYS and len(m) >= 65:
                slot = struct.unpack_from('<i', m, 16)[0]
                row = bytes(m[24:65])
                d, change = keys.drop(row)
                log.write('%.3f key %s %d %s %s\n' % (time.time(), 'drop' if d else 'pass', slot,
                                                      ''.join(str(b) for b in row), 'change' if change else 'same'))
                if d:
                    continue
            await relay.send(m)

    async def down():
        async for m in relay:
            if isinstance(m, bytes) and kind(m) == DATA:
                d = rng.random() < loss
                log.write('%.3f data %s %d\n' % (time.time(), 'drop' if d else 'pass', struct.unpack_from('<i', m, 4)[0]))
                if d:
                    continue
            await client.send(m)

    tasks = [asyncio.ensure_future(up()), asyncio.ensure_future(down())]
    try:
        await asyncio.wait(tasks, return_when=asyncio.FIRST_COMPLETED)
    except websockets.ConnectionClosed:
        pass
    for t in tasks:
        t.cancel()
    await relay.close()
    await client.close()


async def main():
    server = await websockets.serve(serve, '127.0.0.1', 0, max_size=1 << 21, compression=None)
    print('listening %d' % server.sockets[0].getsockname()[1], flush=True)
    await asyncio.Future()


asyncio.run(main())
