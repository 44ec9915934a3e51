#!/usr/bin/env python3
"""A stand-in for the external tool's bridge: a WebSocket server on the loopback address, standard library
only. It prints "port N" once listening, then for each client: asks the version, sends the request frames
given as hex arguments (each named for a device in UTF-16), and prints every message it receives as
"text ..." or "hex ...", flushed at once; it ends with its one client. It also checks that every client frame is masked.
bridge.py NAME REQUESTHEX..."""
import base64
import hashlib
import socket
import struct
import sys

name = sys.argv[1]
requests = [bytes.fromhex(h) for h in sys.argv[2:]]


def say(*a):
    print(*a, flush=True)


def frame(payload, opcode=2):
    n = len(payload)
    head = bytes([0x80 | opcode])
    if n < 126:
        head += bytes([n])
    elif n < 65536:
        head += bytes([126]) + struct.pack(">H", n)
    else:
        head += bytes([127]) + struct.pack(">Q", n)
    return head + payload


def recv_exact(c, n):
    b = b""
    while len(b) < n:
        k = c.recv(n - len(b))
        if not k:
            raise EOFError
        b += k
    return b


def read_frame(c):
    b0, b1 = recv_exact(c, 2)
    n = b1 & 0x7F
    if n == 126:
        n = struct.unpack(">H", recv_exact(c, 2))[0]
    elif n == 127:
        n = struct.unpack(">Q", recv_exact(c, 8))[0]
    if not b1 & 0x80:
        say("unmasked")
        raise EOFError
    mask = recv_exact(c, 4)
    data = bytes(x ^ mask[i % 4] for i, x in enumerate(recv_exact(c, n)))
    return b0 & 0x0F, data


s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 0))
s.listen(1)
s.settimeout(60)
say("port", s.getsockname()[1])
for _ in range(1):
    try:
        c, _ = s.accept()
    except socket.timeout:
        break
    c.settimeout(60)
    head = b""
    while b"\r\n\r\n" not in head:
        head += c.recv(1024)
    key = [l.split(b":", 1)[1].strip() for l in head.split(b"\r\n") if l.lower().startswith(b"sec-websocket-key:")][0]
    accept = base64.b64encode(hashlib.sha1(key + b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11").digest())
    c.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              b"Sec-WebSocket-Accept: " + accept + b"\r\n\r\n")
    say("open")
    c.sendall(frame(b"whatisvantorversion?", 1))
    c.sendall(frame(b"ping", 9))
    encoded = name.encode("utf-16-le")
    for r in requests:
        c.sendall(frame(bytes([0xFF, len(encoded) // 2]) + encoded + r))
    try:
        while True:
            op, data = read_frame(c)
            if op == 8:
                say("close")
                break
            if op == 10:
                say("pong", data.decode())
                continue
            try:
                t = data.decode("utf-8")
                if t.isprintable():
                    say("text", t)
                    continue
            except UnicodeDecodeError:
                pass
            say("hex", data.hex())
    except (EOFError, ConnectionError, socket.timeout):
        say("gone")
    c.close()
