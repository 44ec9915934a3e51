#!/usr/bin/env python3
"""A client of the local service written apart from the simulator's, for the end-to-end checks.

  vclient.py unscramble CODE                  the text of a scrambled code
  vclient.py teacher URL CREDFILE [TEXT...]   signs in with the credential file (name, password lines) and
                                              prints each request's unframed answer, one a line (texts
                                              from stdin when none are given; "@ID@" is the teacher's id)
  vclient.py pupil URL CODE TEACHER NAME SCENE   class-code sign-in, then NAME's sign-in with the password
                                              read from stdin, a solution saved for SCENE (level 2), and
                                              the names of the scenes the pupil may see
Secrets travel in POST bodies only, never on this program's command line."""
import http.cookiejar
import random
import sys
import urllib.parse
import urllib.request

SYMBOLS = "0123456789ABCDEFGHIJKLMNOPQRSTUV"


def crc16(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def scramble(text, key=None):
    key = key or "".join(random.choice("ABCDEFGHIJKLMNOPQRSTUVWXY") for _ in range(2))
    raw = bytes(b ^ (ord(key[i % 2]) & 0x3F) for i, b in enumerate(text.encode("utf-8"))) + key.encode()
    raw += ("%04x" % crc16(raw)).encode()
    out, acc, bits = [], 0, 0
    for b in raw:
        acc |= b << bits
        bits += 8
        while bits >= 5:
            out.append(SYMBOLS[acc & 31])
            acc >>= 5
            bits -= 5
    if bits:
        out.append(SYMBOLS[acc & 31])
    return "".join(out)


def unscramble(code):
    acc, bits, raw = 0, 0, bytearray()
    for ch in code.upper():
        acc |= SYMBOLS.index(ch) << bits
        bits += 5
        if bits >= 8:
            raw.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if len(raw) < 6 or crc16(raw[:-4]) != int(raw[-4:].decode(), 16):
        raise ValueError("not a scrambled text")
    key = raw[-6:-4]
    return bytes(b ^ (key[i % 2] & 0x3F) for i, b in enumerate(raw[:-6])).decode("utf-8")


def unframe(body):
    if len(body) > 2 and body.startswith("!") and body.endswith("?"):
        return "".join(unscramble(p) for p in body[1:-1].split("$") if p)
    return body


class Client:
    def __init__(self, url):
        self.url = url.rstrip("/") + "/xyz/xyz2.php"
        self.opener = urllib.request.build_opener(urllib.request.HTTPCookieProcessor(http.cookiejar.CookieJar()))

    def post(self, text, files=None):
        if files:
            boundary = "vclientboundary%08d" % random.randrange(10**8)
            body = b""
            body += ("--%s\r\nContent-Disposition: form-data; name=\"datas\"\r\n\r\n%s\r\n" % (boundary, scramble(text))).encode()
            body += ("--%s\r\nContent-Disposition: form-data; name=\"bindata\"; filename=\"bindata\"\r\n"
                     "Content-Type: application/octet-stream\r\n\r\n" % boundary).encode() + files + b"\r\n"
            body += ("--%s--\r\n" % boundary).encode()
            req = urllib.request.Request(self.url, body, {"Content-Type": "multipart/form-data; boundary=" + boundary})
        else:
            req = urllib.request.Request(self.url, urllib.parse.urlencode({"datas": scramble(text)}).encode())
        with self.opener.open(req, timeout=10) as r:
            return unframe(r.read().decode("utf-8", "replace"))


def main(a):
    if a[0] == "unscramble":
        print(unscramble(a[1]))
        return 0
    c = Client(a[1])
    if a[0] == "teacher":
        with open(a[2], encoding="utf-8") as f:
            name, pw = f.read().split("\n")[:2]
        answer = c.post("u*%s**%s" % (name, pw))
        if not answer.startswith("*OKI*"):
            print("sign-in refused:", answer)
            return 1
        uid = answer.split("*")[2]
        # Texts from the arguments, or from stdin when none (texts holding a pupil's password).
        for text in a[3:] or [l.rstrip("\n") for l in sys.stdin]:
            print(uid if text == "@ID@" else c.post(text.replace("@ID@", uid)))
        return 0
    if a[0] == "pupil":
        code, teacher, name, scene = a[2:6]
        pw = sys.stdin.readline().rstrip("\n")
        if not c.post("E*" + code).startswith("*OKI*"):
            return 1
        answer = c.post("O*%s*%s*%s" % (teacher, name, pw))
        if not answer.startswith("*OKI*"):
            print("pupil sign-in refused:", answer)
            return 1
        pid = answer[5:]
        print(c.post("G*%s*%s*(00:00:05)" % (pid, scene), files=b"solution of " + name.encode()))
        print(c.post("a*%s*%s*2" % (pid, scene)))
        # The scene names the pupil's group lets the pupil see.
        print("scenes " + " ".join(sorted(r.split("%")[0] for r in c.post("R*" + teacher)[5:].split(";") if r)))
        return 0
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
