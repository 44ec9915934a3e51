#!/usr/bin/env python3
"""Session frames written with struct, independently of the C++ codec: one 'name hex' line each."""
import struct

def frame(number, payload):
    return struct.pack('<ii', len(payload), number) + payload

OPEN, CLOSE, JOIN, LEAVE, DATA, KEYS, PROBE = (0x11223344, 0x11223366, 0x99223344, 0x99223345,
                                               0x11224455, 0x22224455, 0x55554444)
RELAY = 0x1234ABCD
pose = struct.pack('<7f', 1.5, 0.25, -2.0, 0.0, 0.0, 0.0, 1.0)
led = bytes([1, 2, 3, 4])
keys = [0] * 41
keys[1] = 1   # Up
keys[40] = 1  # keypad 9

def record(k, b):
    return struct.pack('<ii', k, len(b)) + b

frames = {
    'open': frame(0, struct.pack('<Ii', OPEN, 4)),
    'close': frame(1, struct.pack('<II', CLOSE, 0)),
    'join': frame(2, struct.pack('<Iii', JOIN, RELAY, 3)),
    'leave': frame(3, struct.pack('<Iii', LEAVE, RELAY, 3)),
    'data0': frame(4, struct.pack('<Ii', DATA, 1000)),
    'data1': frame(5, struct.pack('<Ii', DATA, 1060) + record(0, pose)),
    'data3': frame(6, struct.pack('<Ii', DATA, 1120) + record(0, pose) + record(2, led) + record(5, pose)),
    'keys': frame(7, struct.pack('<iiIiii41B', 57, 7, KEYS, RELAY, 2, 41, *keys)[8:]),
    'probe': frame(8, struct.pack('<Ii', PROBE, 777) + bytes(120)),
    'openreply': frame(0, struct.pack('<II', OPEN, RELAY)),
    'openrefused': frame(0, struct.pack('<II', OPEN, 0xFFFFFFFF)),
    'joinreply': frame(1, struct.pack('<II', JOIN, 0)),
    'joinrefused': frame(1, struct.pack('<II', JOIN, 1)),
    # malformed
    'short11': frame(9, struct.pack('<Ii', DATA, 5))[:11],
    'keyscount40': frame(10, struct.pack('<Iiii41B', KEYS, RELAY, 2, 40, *keys)),
    'keysslot0': frame(11, struct.pack('<Iiii41B', KEYS, RELAY, 0, 41, *keys)),
    'keysslot9': frame(12, struct.pack('<Iiii41B', KEYS, RELAY, 9, 41, *keys)),
    'keysshort': frame(13, struct.pack('<Iiii41B', KEYS, RELAY, 2, 41, *keys))[:64],
    'datatruncated': frame(14, struct.pack('<Ii', DATA, 1180) + record(0, pose) + record(1, pose)[:20]),
    'datanegative': frame(15, struct.pack('<Ii', DATA, 1200) + struct.pack('<ii', 1, -5) + record(0, led)),
}
# The key frame as a whole, as the relay's peers pack it.
assert frames['keys'] == struct.pack('<iiIiii41B', 57, 7, KEYS, RELAY, 2, 41, *keys)
for name, b in frames.items():
    print(name, b.hex())
