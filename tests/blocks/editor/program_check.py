#!/usr/bin/python3
"""The block editor driven by scripts, its program read back by zeravura_read.py (independent of the C++
reader): a stack built from the palette (starter, wait, repeat 3 holding a wait), and presses and drags made
while the program runs, which must leave the stored program byte for byte as it was.

usage: program_check.py VANTOR_BLOCKEDITOR"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zeravura_read  # noqa: E402

START, WAIT, REPEAT = 0x6000001, 0x7000001, 0x7000007

BUILD = """frames 70
dragpalette 1 6000001 450 150
dragpalette 2 7000001 455 190
dragpalette 2 7000007 455 235
dragpalette 2 7000001 472 280
clickliteral 2 1
type 3
frames 6
key Return
frames 6
dump program
"""

RUNNING = BUILD + """click run
frames 20
expect running 1
dragblock 1 200 150
dragpalette 2 7000001 600 500
clickliteral 1 1
type 9
key Return
frames 6
expect running 1
dump program
click stop
frames 4
dump program
"""


def programs(tool, script):
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write(script)
    try:
        out = subprocess.run([tool, "--size", "1024x700", "--script", f.name], capture_output=True, text=True,
                             timeout=100)
    finally:
        os.unlink(f.name)
    if out.returncode != 0:
        raise AssertionError("editor exited %d: %s" % (out.returncode, out.stdout[-400:] + out.stderr[-400:]))
    return [l.split(" ", 1)[1] for l in out.stdout.splitlines() if l.startswith("program ") and " blocks" not in l]


def check_build(tool):
    (text,) = programs(tool, BUILD)
    p = zeravura_read.read(text)
    b = p["blocks"]
    assert p["version"] == 103 and p["variables"] == [], p
    assert [x["id"] for x in b] == [START, WAIT, REPEAT, WAIT], [hex(x["id"]) for x in b]
    # start -> wait -> repeat, the second wait inside the repeat (area 2)
    links = [(x["before"], x["beforearea"], x["after"], x["after2"], x["after3"], x["valueof"]) for x in b]
    assert links == [(-1, 0, 1, -1, -1, -1), (0, 1, 2, -1, -1, -1), (1, 1, -1, 3, -1, -1), (2, 2, -1, -1, -1, -1)], links
    assert b[2]["values"][1]["text"] == "3" and b[1]["values"][1]["text"] == "1", b[2]["values"]
    assert all(v["block"] == -1 and v["option"] == -1 for x in b for v in x["values"])
    # the inner block sits 30 to the right of its holder's left edge
    assert b[3]["x"] - b[2]["x"] == 30 and b[1]["x"] == b[0]["x"], [(x["x"], x["y"]) for x in b]
    print("ok   build: start, wait, repeat 3 holding a wait")


def check_running(tool):
    built, during, after = programs(tool, RUNNING)
    assert built == during == after, "the program changed while it ran"
    assert len(zeravura_read.read(built)["blocks"]) == 4
    print("ok   running: presses, drags and typing leave the program byte-identical")


def check_reader():
    # The byte table's own example: an empty variable list and one block.
    head = "5a004500520041005600550052004100670000000000000001000000"
    rec = "02000007" + "ffffffff" + "00000000" + "ffffffff" * 5 + "0a000000" + "14000000" + "00000000"
    p = zeravura_read.read(head + rec)
    assert p["blocks"][0]["id"] == 0x7000002 and p["blocks"][0]["x"] == 10 and p["blocks"][0]["y"] == 20, p
    assert zeravura_read.read((head + rec).upper()) == p  # upper-case text reads the same
    for bad in (head[:-8] + "01000000", "00" * 16, head + rec[:-2]):
        try:
            zeravura_read.read(bad)
        except ValueError:
            continue
        raise AssertionError("accepted " + bad)


def main():
    check_reader()
    check_build(sys.argv[1])
    check_running(sys.argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main())
