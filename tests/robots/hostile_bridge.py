#!/usr/bin/env python3
"""A bridge that floods its client and never reads: a WebSocket server on the loopback address (standard
library only) that prints "port N" once listening, answers one client's handshake, then sends empty binary
frames (2 bytes each) and pings as fast as the client takes them, never reading what the client sends.
It stops after SECONDS or BYTES sent, whichever comes first, and prints "sent N".
hostile_bridge.py SECONDS BYTES"""
import base64
import hashlib
import socket
import sys
import time

seconds, limit = float(sys.argv[1]), int(sys.argv[2])
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 0))
s.listen(1)
s.settimeout(seconds)
print("port", s.getsockname()[1], flush=True)
try:
    c, _ = s.accept()
except socket.timeout:
    sys.exit(0)
c.settimeout(seconds)
head = b""
while b"\r\n\r\n" not in head:
    k = c.recv(4096)
    if not k:
        sys.exit(0)
    head += k
key = [l.split(b":", 1)[1].strip() for l in head.split(b"\r\n") if l.lower().startswith(b"sec-websocket-key:")][0]
accept = base64.b64encode(hashlib.sha1(key + b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11").digest())
c.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: "
          + accept + b"\r\n\r\n")
# Eight empty binary frames and a ping with a 4-byte payload, repeated.
burst = (b"\x82\x00" * 8 + b"\x89\x04ping") * 4096
sent, end = 0, time.monotonic() + seconds
try:
    while sent < limit and time.monotonic() < end:
        c.settimeout(max(0.01, end - time.monotonic()))
        sent += c.send(burst)
except (socket.timeout, OSError):
    pass
print("sent", sent, flush=True)
c.close()
