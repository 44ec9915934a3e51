#!/usr/bin/env python3
"""WebSocket peers of the multi-user relay, driven line by line on stdin (python3-websockets).

  connect NAME PORT COOKIE [ORIGIN]  -> "open NAME" or "refused NAME STATUS"
  send NAME HEX                      -> "sent NAME"
  expect NAME                        -> the next frame within 3 s: "frame NAME HEX", else "none NAME"
  quiet NAME                         -> "none NAME" when nothing arrives within 0.4 s, else "frame NAME HEX"
  close NAME                         -> closing handshake: "closed NAME"
  drop NAME                          -> the TCP connection cut without a close: "dropped NAME"
  ended NAME                         -> "ended NAME" once the relay closed the connection (3 s), else "open NAME"
"""
import asyncio
import sys

import websockets

peers = {}


async def recv(ws, timeout):
    try:
        return await asyncio.wait_for(ws.recv(), timeout)
    except (asyncio.TimeoutError, websockets.ConnectionClosed):
        return None


async def command(words):
    op, name = words[0], words[1]
    if op == 'connect':
        port, cookie = words[2], words[3]
        headers = {'Cookie': cookie} if cookie != '-' else {}
        origin = words[4] if len(words) > 4 else None
        try:
            peers[name] = await websockets.connect('ws://127.0.0.1:%s/relay' % port, extra_headers=headers,
                                                   origin=origin, open_timeout=5, max_size=1 << 21)
            return 'open ' + name
        except websockets.InvalidStatusCode as e:
            return 'refused %s %d' % (name, e.status_code)
        except Exception as e:  # refused before any status
            return 'refused %s %s' % (name, type(e).__name__)
    ws = peers[name]
    if op == 'send':
        try:
            await ws.send(bytes.fromhex(words[2]))
        except websockets.ConnectionClosed:
            pass
        return 'sent ' + name
    if op in ('expect', 'quiet'):
        m = await recv(ws, 3 if op == 'expect' else 0.4)
        if m is None:
            return 'none ' + name
        return 'frame %s %s' % (name, m.hex() if isinstance(m, bytes) else m.encode().hex())
    if op == 'close':
        await ws.close()
        return 'closed ' + name
    if op == 'drop':
        ws.transport.abort()
        return 'dropped ' + name
    if op == 'ended':
        try:
            await asyncio.wait_for(ws.wait_closed(), 3)
            return 'ended ' + name
        except asyncio.TimeoutError:
            return 'open ' + name
    return 'unknown ' + op


async def main():
    loop = asyncio.get_running_loop()
    while True:
        line = await loop.run_in_executor(None, sys.stdin.readline)
        if not line:
            break
        words = line.split()
        if not words:
            continue
        print(await command(words), flush=True)


asyncio.run(main())
