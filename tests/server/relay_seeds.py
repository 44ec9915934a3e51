#!/usr/bin/env python3
"""Writes the relay fuzz target's seeds (tests/fuzz/seeds/relay): byte 0 is who sends (0 a stranger,
1 the pupil of slot 2, 2 the teacher, 3 the pupil of slot 1, 4 the teacher with a session and a pupil), then WebSocket bytes as they go on the wire.
b"RLID" stands for the session's relay id; payloads are masked with key 0 so it stays readable."""
import os
import struct
import sys

OPEN, CLOSE, JOIN, LEAVE = 0x11223344, 0x11223366, 0x99223344, 0x99223345
DATA, KEYS, PROBE = 0x11224455, 0x22224455, 0x55554444
R = b"RLID"


def frame(payload, number=0, length=None):
    return struct.pack("<ii", len(payload) if length is None else length, number) + payload


def kind(k, *rest):
    return struct.pack("<I", k) + b"".join(rest)


def i32(v):
    return struct.pack("<i", v)


def ws(payload, op=2, fin=True, mask=b"\0\0\0\0", masked=True, size=None, rsv=0):
    n = len(payload)
    head = bytes([(0x80 if fin else 0) | rsv | op])
    m = 0x80 if masked else 0
    if size == 16 or (size is None and 126 <= n < 65536):
        head += bytes([m | 126]) + struct.pack(">H", n)
    elif size == 64 or (size is None and n >= 65536):
        head += bytes([m | 127]) + struct.pack(">Q", n)
    else:
        head += bytes([m | n])
    if masked:
        head += mask
        payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
    return head + payload


def keys(slot, pressed=(1,), relay=R, count=41):
    row = bytes(1 if i in pressed else 0 for i in range(41))
    return frame(kind(KEYS, relay, i32(slot), i32(count), row))


join = lambda slot, relay=R: frame(kind(JOIN, relay, i32(slot)))
leave = lambda slot: frame(kind(LEAVE, R, i32(slot)))
probe = frame(kind(PROBE, i32(99), bytes(120)))
data = frame(kind(DATA, i32(5), i32(0), i32(3), b"abc", i32(1), i32(2), b"xy"))

PUPIL, OTHER, TEACHER, STRANGER, HOST = 1, 3, 2, 0, 4
seeds = {
    "teacher_open_data_probe_close": (TEACHER, ws(frame(kind(OPEN, i32(2)))) + ws(data) + ws(probe) + ws(frame(kind(CLOSE, i32(0))))),
    "teacher_open_twice_bad_slots": (TEACHER, b"".join(ws(frame(kind(OPEN, i32(n)))) for n in (0, -1, 100, 1, 2))),
    "teacher_join_own_session": (TEACHER, ws(join(1)) + ws(keys(1))),
    "pupil_join_keys_probe_leave": (PUPIL, ws(join(2)) + ws(keys(2)) + ws(probe) + ws(leave(2))),
    "pupil_keys_for_another_slot": (PUPIL, ws(join(2)) + ws(keys(1)) + ws(keys(2, relay=b"\1\0\0\0")) + ws(keys(3))),
    "pupil_join_slot_not_held": (PUPIL, ws(join(1)) + ws(join(3)) + ws(join(0)) + ws(join(2, b"\0\0\0\0")) + ws(keys(1))),
    "pupil_joins_twice_no_leave": (PUPIL, ws(join(2)) + ws(join(2)) + ws(keys(2, (0, 5, 40)))),
    "pupil_opens_and_sends_data": (PUPIL, ws(join(2)) + ws(frame(kind(OPEN, i32(2)))) + ws(data)),
    "slot_one_taken_over": (OTHER, ws(join(1)) + ws(keys(1)) + ws(probe)),
    "stranger_everything": (STRANGER, ws(join(1)) + ws(frame(kind(OPEN, i32(2)))) + ws(keys(1)) + ws(data) + ws(leave(1)) + ws(frame(kind(CLOSE)))),
    "short_frames": (PUPIL, b"".join(ws(f) for f in (b"", b"\0" * 11, frame(kind(JOIN, R)), keys(2)[:23], keys(2)[:24], frame(kind(LEAVE))))),
    "lying_lengths": (PUPIL, ws(join(2)) + ws(frame(kind(KEYS, R, i32(2), i32(41)) + bytes(41), length=-5)) + ws(frame(kind(KEYS, R, i32(2), i32(400)), length=1 << 30))),
    "unknown_kind": (PUPIL, ws(frame(kind(0x12345678, R))) + ws(join(2)) + ws(frame(kind(0)))),
    "unmasked": (PUPIL, ws(join(2), masked=False) + ws(keys(2))),
    "masked_key": (PUPIL, ws(probe, mask=b"\x37\xfa\x21\x3d") + ws(join(2))),
    "fragmented_with_ping": (PUPIL, ws(join(2)[:5], fin=False) + ws(b"hi", op=9) + ws(join(2)[5:9], op=0, fin=False) + ws(join(2)[9:], op=0) + ws(keys(2))),
    "fragment_never_ends": (PUPIL, ws(join(2), fin=False) + ws(keys(2), op=0, fin=False)),
    "continuation_first": (PUPIL, ws(join(2), op=0) + ws(keys(2))),
    "text_frames": (PUPIL, ws(join(2), op=1) + ws(b"\xff\xfe", op=1)),
    "oversize_64bit": (TEACHER, bytes([0x82, 0xFF]) + struct.pack(">Q", 1 << 40) + b"\0\0\0\0" + bytes(32)),
    "over_frame_cap": (TEACHER, bytes([0x82, 0xFF]) + struct.pack(">Q", (1 << 20) + 1) + b"\0\0\0\0" + bytes(64)),
    "non_minimal_lengths": (PUPIL, ws(join(2), size=16) + ws(keys(2), size=64)),
    "long_data": (TEACHER, ws(frame(kind(OPEN, i32(1)))) + ws(frame(kind(DATA, i32(1), i32(0), i32(3000), bytes(3000))))),
    "control_frames": (PUPIL, ws(bytes(126), op=9) + ws(b"x", op=10) + ws(b"\x03", op=8)),
    "close_then_more": (PUPIL, ws(join(2)) + ws(struct.pack(">H", 1000) + b"bye", op=8) + ws(keys(2))),
    "reserved_bits": (PUPIL, ws(join(2), rsv=0x40) + ws(keys(2), op=3)),
    "cut_header": (PUPIL, ws(join(2)) + bytes([0x82, 0xFE, 0x00])),
    "nothing": (PUPIL, b""),
    "host_data_probe_close_data": (HOST, ws(data) + ws(data) + ws(probe) + ws(frame(kind(CLOSE, i32(0)))) + ws(data)),
    "host_opens_again": (HOST, ws(data) + ws(frame(kind(OPEN, i32(1)))) + ws(data) + ws(join(1))),
    "host_short_and_odd_data": (HOST, ws(frame(kind(DATA))) + ws(frame(kind(DATA, i32(1), i32(0), i32(-7)))) + ws(frame(kind(KEYS, R, i32(1), i32(41)) + bytes(41)))),
    "host_bad_frame": (HOST, ws(data) + bytes([0x82, 0x7F]) + struct.pack(">Q", 1 << 62) + b"\0\0\0\0"),
    "host_close_frame": (HOST, ws(data) + ws(struct.pack(">H", 1001), op=8)),
    "host_nothing": (HOST, b""),
}

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "fuzz", "seeds", "relay")
os.makedirs(out, exist_ok=True)
for name, (role, wire) in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(bytes([role]) + wire)
