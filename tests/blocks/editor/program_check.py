#!/usr/bin/python3
"""The block editor driven by scripts, its program read back by zeravura_read.py (independent of the C++
reader): a stack built from the palette (starter, wait, repeat 3 holding a wait); presses and drags made while the
program runs, which must leave the stored program byte for byte as it was; and a table of editing scenarios (the
snap and edit scripts, the landing band, if-else branches, the duplicate target, a release off the window, zoom,
a value block kept out of its own slot, a variable deleted before a plugged reporter, keypad taps),
each compared with the links, areas, literals and variables it must leave.

usage: program_check.py VANTOR_BLOCKEDITOR [PART/PARTS]"""
import concurrent.futures
import os
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zeravura_read  # noqa: E402

START, WAIT, REPEAT, IFELSE, ADD, PRINT = 0x6000001, 0x7000001, 0x7000007, 0x7000004, 0x8000002, 0xFFF0003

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


HERE = os.path.dirname(os.path.abspath(__file__))


def run(tool, script, args=()):
    """The editor's output lines for a script (text)."""
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write(script)
    try:
        out = subprocess.run([tool, "--size", "1024x700", *args, "--script", f.name], capture_output=True, text=True,
                             timeout=100)
    finally:
        os.unlink(f.name)
    if out.returncode != 0:
        raise AssertionError("editor exited %d: %s" % (out.returncode, out.stdout[-400:] + out.stderr[-400:]))
    return out.stdout.splitlines()


def programs(tool, script, args=()):
    return [l.split(" ", 1)[1] for l in run(tool, script, args) if l.startswith("program ") and " blocks" not in l
            and len(l.split()) == 2]


_probes = {}
_probes_lock = threading.Lock()


def layout(tool, script):
    """Program boxes {index: (x, y, cx, cy, area2y, area3y)} in pixels after the script (run once per script)."""
    with _probes_lock:
        if script not in _probes:
            _probes[script] = _layout(tool, script)
        return _probes[script]


def slots(tool, script):
    """Value slots {(block, part): (x, y)} in pixels after the script."""
    return {(int(f[1]), int(f[2])): (int(f[3]), int(f[4]))
            for f in (l.split() for l in run(tool, script + "layout\n")) if f[:1] == ["slot"]}


def _layout(tool, script):
    boxes = {}
    for l in run(tool, script + "layout\n"):
        f = l.split()
        if f[:1] == ["program"] and len(f) == 7:
            boxes[int(f[1])] = [int(v) for v in f[3:7]]
        elif f[:1] == ["areas"]:
            boxes[int(f[1])] += [int(f[2]), int(f[3])]
    return boxes


def script_file(name):
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
        return f.read()


def links(p):
    return [(x["before"], x["beforearea"], x["after"], x["after2"], x["after3"], x["valueof"], x["posvalueof"])
            for x in p["blocks"]]


def ids(p):
    return [x["id"] for x in p["blocks"]]


def literal_only(b, *keep):
    return all(v["block"] == -1 for k, v in enumerate(b["values"]) if k not in keep)


# The editor opens at scale 0.5: a pixel is two model units.
SP = 0.5
BASE = "frames 70\ndragpalette 1 6000001 450 150\n"


# Scenarios beyond the build: each gives (options, script) from a probe of the layout, and checks the decoded
# programs its `dump program` lines print.
def snap_case(args):
    def script(tool):
        return args, script_file("snap.txt")

    def check(progs):
        (p,) = progs
        assert ids(p) == [START, WAIT, ADD], [hex(i) for i in ids(p)]
        # the sum sits in the wait block's slot 1, the wait below the starter
        assert links(p) == [(-1, 0, 1, -1, -1, -1, -1), (0, 1, -1, -1, -1, -1, -1), (-1, 0, -1, -1, -1, 1, 1)], links(p)
        assert p["blocks"][1]["values"][1]["block"] == 2 and literal_only(p["blocks"][1], 1)
        assert literal_only(p["blocks"][2]) and p["variables"] == []
    return script, check


def edit_check(progs):
    typed, end = progs
    assert ids(typed) == [START, PRINT] and typed["variables"] == ["vitesse"], typed
    assert links(typed) == [(-1, 0, 1, -1, -1, -1, -1), (0, 1, -1, -1, -1, -1, -1)], links(typed)
    assert typed["blocks"][1]["values"][1] == {"text": "bonjour", "option": -1, "block": -1}, typed["blocks"][1]
    # moved out of the stack, then dropped on the delete target: the starter alone, the variable kept
    assert ids(end) == [START] and links(end) == [(-1, 0, -1, -1, -1, -1, -1)] and end["variables"] == ["vitesse"]
    assert end["blocks"][0]["x"] == typed["blocks"][0]["x"]


def band_case(below, attaches):
    """A wait block moved so that its top sits `below` model units under the starter's bottom edge (negative:
    above)."""
    setup = BASE + "dragpalette 2 7000001 455 450\nframes 5\n"

    def script(tool):
        b = layout(tool, setup)
        dy = b[0][1] + b[0][3] + int(below * SP) - b[1][1]
        return (), setup + "dump program\ndragblock 1 0 %d\nframes 5\ndump program\n" % dy, dy

    def check(progs, dy):
        before, after = progs
        assert links(before) == [(-1, 0, -1, -1, -1, -1, -1)] * 2, links(before)
        w0, w1 = before["blocks"][1], after["blocks"][1]
        if attaches:
            assert links(after) == [(-1, 0, 1, -1, -1, -1, -1), (0, 1, -1, -1, -1, -1, -1)], links(after)
            assert w1["x"] == after["blocks"][0]["x"]
        else:
            # a free drop: unlinked, moved by the drag
            assert links(after) == links(before), links(after)
            assert (w1["x"], w1["y"]) == (w0["x"], w0["y"] + dy / SP), ((w0["x"], w0["y"]), (w1["x"], w1["y"]), dy)
    return script, check


def ifelse_case():
    """Start, an if-else below it, a wait dragged from the palette onto each of its branch lines."""
    setup = BASE + "dragpalette 2 7000004 455 190\nframes 5\n"

    def script(tool):
        b = layout(tool, setup)
        x, _, _, _, a2, a3 = b[1]
        return (), setup + ("dragpalette 2 7000001 %d %d\nframes 5\ndragpalette 2 7000001 %d %d\nframes 5\n"
                            "dump program\n") % (x + 38, a2 + 8, x + 38, a3 + 8)

    def check(progs):
        (p,) = progs
        assert ids(p) == [START, IFELSE, WAIT, WAIT], [hex(i) for i in ids(p)]
        assert links(p) == [(-1, 0, 1, -1, -1, -1, -1), (0, 1, -1, 2, 3, -1, -1), (1, 2, -1, -1, -1, -1, -1),
                            (1, 3, -1, -1, -1, -1, -1)], links(p)
        assert p["blocks"][2]["x"] - p["blocks"][1]["x"] == 30 == p["blocks"][3]["x"] - p["blocks"][1]["x"]
    return script, check


def own_family_case():
    """outer = (inner + _) + _ beside a print block: outer moved onto its own inner sum's free slot stays out of
    it (no cycle)."""
    one = "frames 70\ndragpalette 3 8000002 600 400\nframes 5\n"
    # the palette drag holds a block 4 pixels right of and below its corner
    grab = 4

    def script(tool):
        x, y = slots(tool, one)[(0, 0)]
        two = one + "dragpalette 3 8000002 %d %d\nframes 5\ndragpalette 4 fff0003 455 550\nframes 5\n" % (
            x + grab, y + grab)
        b, sl = layout(tool, two), slots(tool, two)
        ix, iy = sl[(1, 2)]
        # outer held on its own label, just right of the inner sum
        gx, gy = b[1][0] + b[1][2] + 3, b[0][1] + 4
        dx, dy = ix - b[0][0], iy - b[0][1]
        return (), two + "dump program\ndrag %d %d %d %d\nframes 5\ndump program\n" % (gx, gy, gx + dx, gy + dy)

    def check(progs):
        built, refused = progs
        assert ids(built) == [ADD, ADD, PRINT], [hex(i) for i in ids(built)]
        nested = [(-1, 0, -1, -1, -1, -1, -1), (-1, 0, -1, -1, -1, 0, 0), (-1, 0, -1, -1, -1, -1, -1)]
        assert links(built) == nested, links(built)
        assert built["blocks"][0]["values"][0]["block"] == 1 and literal_only(built["blocks"][1])
        assert links(refused) == nested and refused["blocks"][0]["values"][0]["block"] == 1, links(refused)
        assert literal_only(refused["blocks"][1]), refused["blocks"][1]["values"]
        # a free drop where it was let go: moved, nothing else changed
        assert refused["blocks"][0]["x"] != built["blocks"][0]["x"], "the refused move was no move"
        assert refused["blocks"][2] == built["blocks"][2]
    return script, check


def variables_case():
    """Variables a and b, b's reporter in a print block's slot, then a deleted: b's reporter takes a's number."""
    def add(name):
        return "clickzone 4096\nclick addavariable/Name\ntype %s\nframes 3\nclick addavariable/ok\n" % name

    setup = BASE + "dragpalette 4 fff0003 455 190\nframes 5\nclickcategory 6\n" + add("a") + add("b") + "frames 5\n"

    def script(tool):
        x, y = slots(tool, setup)[(1, 1)]
        return (), setup + ("dragpalette 6 10000002 %d %d\nframes 5\ndump program\n"
                            "clickzone 4097\nclick editavariable/delete\nframes 5\ndump program\n") % (x + 4, y + 4)

    def check(progs):
        plugged, deleted = progs
        assert plugged["variables"] == ["a", "b"] and ids(plugged) == [START, PRINT, 0x10000002], plugged
        assert plugged["blocks"][2]["name"] == "b" and plugged["blocks"][1]["values"][1]["block"] == 2
        assert links(plugged)[2] == (-1, 0, -1, -1, -1, 1, 1), links(plugged)
        assert deleted["variables"] == ["b"] and ids(deleted) == [START, PRINT, 0x10000001], deleted
        assert deleted["blocks"][2]["name"] == "b" and links(deleted) == links(plugged)
    return script, check


def keypad_check(progs):
    before, after = progs
    # the field opens with its literal selected: the first key replaces it, the next ones follow it
    assert after["blocks"][1]["values"][1] == {"text": "7.5", "option": -1, "block": -1}, after["blocks"][1]
    before["blocks"][1]["values"][1]["text"] = "7.5"
    assert after == before, (before, after)


KEYPAD = (BASE + "dragpalette 2 7000001 455 190\nframes 5\ndump program\nclickliteral 1 1\nframes 30\n"
          + "".join("click keys/key%s\nframes 4\n" % k for k in ("7", ".", "5", "Enter")) + "frames 4\ndump program\n")


def same_bytes_case(actions):
    """Actions that must leave the stored program as it was, byte for byte."""
    setup = BASE + "dragpalette 2 7000001 455 190\nframes 5\n"

    def script(tool):
        return (), setup + "dump program\n" + actions + "frames 5\ndump program\n"

    def check(progs):
        before, after = progs
        assert ids(before) == [START, WAIT] and before == after, (before, after)
    return script, check


def duplicate_case():
    """The stack moved onto the duplicate target (the palette's upper half): a copy one width to the right."""
    setup = BASE + "dragpalette 2 7000001 455 190\nframes 5\n"

    def script(tool):
        b = layout(tool, setup)
        return (), setup + "dump program\ndragblock 0 -300 -%d\nframes 5\ndump program\n" % (b[0][1] - 60), b[0][2]

    def check(progs, width):
        before, after = progs
        assert ids(after) == [START, WAIT, START, WAIT], [hex(i) for i in ids(after)]
        assert after["blocks"][:2] == before["blocks"], "the original moved"
        assert links(after)[2:] == [(-1, 0, 3, -1, -1, -1, -1), (2, 1, -1, -1, -1, -1, -1)], links(after)
        # the layout's pixel width is the model width halved, rounded down
        assert int((after["blocks"][2]["x"] - after["blocks"][0]["x"]) * SP) == width, (after["blocks"][2]["x"], width)
    return script, check


CASES = [
    ("snap", snap_case(())),
    ("snap with touch", snap_case(("--touch",))),
    ("edit", (lambda tool: ((), script_file("edit.txt")), edit_check)),
    ("band 50 below attaches", band_case(50, True)),
    ("band 90 below does not", band_case(90, False)),
    ("band 110 above attaches", band_case(-110, True)),
    ("if-else areas from the palette", ifelse_case()),
    ("duplicate target", duplicate_case()),
    ("own family refused", own_family_case()),
    ("variables: a reporter renumbered when an earlier variable goes", variables_case()),
    # pressed on the wait block, dragged off the window and released there
    ("release outside", same_bytes_case("move 463 198\ndown\nmove 700 400\nmove 1100 800\nup\n")),
    ("keypad keys replace the selected literal", (lambda tool: (("--touch",), KEYPAD), keypad_check)),
    ("zoom", same_bytes_case("move 700 400\nwheel 5\nwheel -30\nwheel 30\n")),
]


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


def check_running(tool):
    built, during, after = programs(tool, RUNNING)
    assert built == during == after, "the program changed while it ran"
    assert len(zeravura_read.read(built)["blocks"]) == 4


def check_scenarios(tool, part, parts):
    def one(case):
        name, (script, check) = case
        try:
            got = script(tool)
            check([zeravura_read.read(t) for t in programs(tool, got[1], got[0])], *got[2:])
            return "ok   " + name, None
        except (AssertionError, ValueError, KeyError, IndexError) as e:
            return "FAIL %s: %s" % (name, e), name

    def whole(name, f):
        try:
            f(tool)
            return "ok   " + name, None
        except (AssertionError, ValueError, KeyError, IndexError) as e:
            return "FAIL %s: %s" % (name, e), name

    # Each scenario is its own editor process: run several side by side.
    with concurrent.futures.ThreadPoolExecutor(6) as pool:
        todo = [(whole, ("build: start, wait, repeat 3 holding a wait", check_build)),
                (whole, ("running: presses, drags and typing leave the program byte-identical", check_running))]
        todo += [(one, (c,)) for c in CASES]
        jobs = [pool.submit(f, *a) for f, a in todo[part - 1::parts]]
        results = [j.result() for j in jobs]
    for line, _ in results:
        print(line)
    failed = [n for _, n in results if n]
    assert not failed, "failed: " + ", ".join(failed)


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
    # PART/PARTS: this run takes every PARTS-th scenario from the PART-th (the suite runs the parts side by side).
    part, parts = (int(v) for v in (sys.argv[2] if len(sys.argv) > 2 else "1/1").split("/"))
    if part == 1:
        check_reader()
    check_scenarios(sys.argv[1], part, parts)
    return 0


if __name__ == "__main__":
    sys.exit(main())
