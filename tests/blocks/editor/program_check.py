#!/usr/bin/python3
"""The block editor driven by scripts, its program read back by zeravura_read.py (independent of the C++
reader): a stack built from the palette (starter, wait, repeat 3 holding a wait); presses and drags made while the
program runs, which must leave the stored program byte for byte as it was; and a table of editing scenarios (the
snap and edit scripts, the landing band, if-else branches, the duplicate target, a release off the window, zoom by
the wheel and by two fingers, a value block kept out of its own slot then plugged elsewhere, variables deleted,
renamed and run, keypad taps (each on its second physics step), an option list with its free-edit entry, the inline field's deferred widening, the
text view), each compared with the links, areas, literals, options and variables it must leave and, where the
scenario shows them, the editor's own dumps (text view, console, state, field, option list).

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
SEND, SETVAR = 0xFFF0020, 0x10000000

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


# Without a renderer the editor still paints its surface and lays out its panel; these checks read no pixels.
RENDER = ["--no-render"]


def run(tool, script, args=()):
    """The editor's output lines for a script (text)."""
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write(script)
    try:
        out = subprocess.run([tool, "--size", "1024x700", *RENDER, *args, "--script", f.name], capture_output=True, text=True,
                             encoding="utf-8", errors="replace", timeout=100)
    finally:
        os.unlink(f.name)
    if out.returncode != 0:
        raise AssertionError("editor exited %d: %s" % (out.returncode, out.stdout[-400:] + out.stderr[-400:]))
    return out.stdout.splitlines()


def program_texts(lines):
    return [l.split(" ", 1)[1] for l in lines if l.startswith("program ") and " blocks" not in l
            and len(l.split()) == 2]


def programs(tool, script, args=()):
    return program_texts(run(tool, script, args))


class Dumps(list):
    """The decoded `dump program` texts in order; .lines holds every line the editor printed."""

    def __init__(self, lines):
        super().__init__(zeravura_read.read(t) for t in program_texts(lines))
        self.lines = lines

    def rest(self, kind):
        """What follows KIND on each line of that kind, in order."""
        return [l.split(" ", 1)[1] if " " in l else "" for l in self.lines if l.split(" ", 1)[0] == kind]

    def states(self):
        """One {name: value} per `dump state`."""
        out = []
        for r in self.rest("state"):
            name, value = r.split()
            if name == "palettescale":
                out.append({})
            out[-1][name] = float(value)
        return out

    def slots(self):
        """One {(block, part): (x, y, editx, edity, editcx, editcy)} per `layout` (each ends with its categories)."""
        out, cur = [], {}
        for f in (l.split() for l in self.lines):
            if f[:1] == ["slot"]:
                cur[(int(f[1]), int(f[2]))] = tuple(int(v) for v in f[3:9])
            elif f[:2] == ["category", "1"]:
                out.append(cur)
                cur = {}
        return out


_probes, _probe_locks = {}, {}
_probes_lock = threading.Lock()


def _probe(key, compute):
    """compute() once per key; cases that share a set-up wait for the one probe, the others run side by side."""
    with _probes_lock:
        lock = _probe_locks.setdefault(key, threading.Lock())
    with lock:
        if key not in _probes:
            _probes[key] = compute()
        return _probes[key]


def layout(tool, script):
    """Program boxes {index: (x, y, cx, cy, area2y, area3y)} in pixels after the script (run once per script)."""
    return _probe(("layout", script), lambda: _layout(tool, script))


def slots(tool, script):
    """Value slots {(block, part): (x, y, editx, edity, editcx, editcy)} in pixels after the script."""
    return _probe(("slots", script), lambda: {(int(f[1]), int(f[2])): tuple(int(v) for v in f[3:9])
                                              for f in (l.split() for l in run(tool, script + "layout\n"))
                                              if f[:1] == ["slot"]})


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
H = 700
# In the blocks-and-text mode the text view (30 % of the width, 4 pixels from the right edge) covers the program.
TEXT_VIEW_LEFT = 1024 - 4 - 1024 * 0.3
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
    it (no cycle); grabbed again, the same move onto the print block's slot plugs it in there. The blocks stay
    left of the text view, which covers the program's right part in this mode (a press there is the text
    view's)."""
    one = "frames 70\ndragpalette 3 8000002 430 400\nframes 5\n"
    # the palette drag holds a block 4 pixels right of and below its corner
    grab = 4

    def script(tool):
        x, y = slots(tool, one)[(0, 0)][:2]
        two = one + "dragpalette 3 8000002 %d %d\nframes 5\ndragpalette 4 fff0003 455 550\nframes 5\n" % (
            x + grab, y + grab)
        b, sl = layout(tool, two), slots(tool, two)
        ix, iy = sl[(1, 2)][:2]
        # outer held on its own label, just right of the inner sum
        gx, gy = b[1][0] + b[1][2] + 3, b[0][1] + 4
        dx, dy = ix - b[0][0], iy - b[0][1]
        # refused, outer is dropped freely: moved by exactly the drag, the print block where it was
        px, py = sl[(2, 1)][:2]
        gx2, gy2 = gx + dx, gy + dy
        dx2, dy2 = px - (b[0][0] + dx), py - (b[0][1] + dy)
        assert b[0][0] + dx + b[0][2] < TEXT_VIEW_LEFT, "the moved sum would reach under the text view"
        return (), two + "dump program\ndrag %d %d %d %d\nframes 5\ndump program\ndrag %d %d %d %d\nframes 5\n" \
            "dump program\n" % (gx, gy, gx + dx, gy + dy, gx2, gy2, gx2 + dx2, gy2 + dy2)

    def check(progs):
        built, refused, plugged = progs
        assert ids(built) == [ADD, ADD, PRINT], [hex(i) for i in ids(built)]
        nested = [(-1, 0, -1, -1, -1, -1, -1), (-1, 0, -1, -1, -1, 0, 0), (-1, 0, -1, -1, -1, -1, -1)]
        assert links(built) == nested, links(built)
        assert built["blocks"][0]["values"][0]["block"] == 1 and literal_only(built["blocks"][1])
        assert links(refused) == nested and refused["blocks"][0]["values"][0]["block"] == 1, links(refused)
        assert literal_only(refused["blocks"][1]), refused["blocks"][1]["values"]
        # a free drop where it was let go: moved, nothing else changed
        assert refused["blocks"][0]["x"] != built["blocks"][0]["x"], "the refused move was no move"
        assert refused["blocks"][2] == built["blocks"][2]
        # the second grab moves it again, into the print block's slot, the inner sum still inside it
        assert links(plugged) == [(-1, 0, -1, -1, -1, 2, 1), (-1, 0, -1, -1, -1, 0, 0),
                                  (-1, 0, -1, -1, -1, -1, -1)], links(plugged)
        assert plugged["blocks"][2]["values"][1]["block"] == 0 and plugged["blocks"][0]["values"][0]["block"] == 1
        assert literal_only(plugged["blocks"][1])
    return script, check


def variables_case():
    """Variables a and b, b's reporter in a print block's slot, then a deleted: b's reporter takes a's number."""
    def add(name):
        return "clickzone 4096\nclick addavariable/Name\ntype %s\nframes 3\nclick addavariable/ok\n" % name

    setup = BASE + "dragpalette 4 fff0003 455 190\nframes 5\nclickcategory 6\n" + add("a") + add("b") + "frames 5\n"

    def script(tool):
        x, y = slots(tool, setup)[(1, 1)][:2]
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
    # Each tap clicks its key once and reaches the field on the second physics step after it: the field as it
    # was until then (watch lines: frame, steps so far, shown, text).
    results = {"key7": (1, "7"), "key.": (1, "7."), "key5": (1, "7.5"), "keyEnter": (0, "7.5")}
    shown, pending, seen = (1, "1"), None, []
    for l in progs.lines:
        f = l.split(" ", 4)
        # one line a tap: the screen's mouse report of the finger clicks nothing more
        if f[0] == "tapped":
            pending = (f[1], int(f[2]), shown)
            seen.append(f[1])
        elif f[0] == "watch":
            steps, now = int(f[2]), (int(f[3]), f[4] if len(f) > 4 else "")
            if pending and steps < pending[1] + 2:
                assert now == pending[2], ("before its second step", pending, l)
            elif pending:
                assert now == results[pending[0]], ("at its second step", pending, l)
                pending = None
            shown = now
    assert seen == list(results) and pending is None, (seen, pending)


KEYPAD = (BASE + "dragpalette 2 7000001 455 190\nframes 5\ndump program\nclickliteral 1 1\nframes 30\nwatch on\n"
          + "".join("click keys/key%s\nframes 4\n" % k for k in ("7", ".", "5", "Enter"))
          + "watch off\nframes 4\ndump program\n")


def click_at(x, y):
    return "move %d %d\nframes 2\ndown\nframes 1\nup\nframes 3\n" % (x, y)


def dropdowns(lines):
    """Each `dump dropdown`: {"value", "shown", "rows": [(index, x, y, w, h, label)]}."""
    out = []
    for l in lines:
        f = l.split(" ", 6)
        if f[0] == "dropdown":
            out.append({"value": int(f[1]), "shown": f[2] == "1", "rows": []})
        elif f[0] == "row":
            out[-1]["rows"].append(tuple(int(v) for v in f[1:6]) + (f[6] if len(f) > 6 else "",))
    return out


# The option list's rows (the toolkit's drop-down rows) are 30 pixels high.
ROW = 30


def option_rows(slot):
    """The left edge of the option list's rows and row 0's top, in pixels, for a slot's edit box: the caption,
    200 wide and 6 less high than the box, is centred on the box's middle across and 30 x scale - 6 below its
    top; the list hangs 2 pixels below the caption inside a 1-pixel frame."""
    _, _, ex, ey, ecx, ecy = slot
    mid = ey + 30 * SP - 6
    return ex + ecx // 2 - 100 + 1, mid + (ecy - 6) / 2 + 2 + 1


def option_case():
    """A send block's option slot (the free-edit entry, then the device): the list offers the empty literal as an
    extra entry; the free-edit entry opens a text field; the typed value comes back as the selected extra entry;
    a listed option picked on a row that lies over the wait block's literal below opens nothing there (what is
    typed next goes nowhere)."""
    setup = BASE + "dragpalette 5 fff0020 455 190\ndragpalette 2 7000001 455 240\nframes 5\n"

    def script(tool):
        before = slots(tool, setup)[(1, 3)]
        x, top = option_rows(before)
        free = "clickliteral 1 3\nframes 3\ndump dropdown\n" + click_at(x + 40, top + ROW // 2) + \
            "type autre\nframes 3\nkey Return\nframes 6\n"
        sl = slots(tool, setup + free)
        x, top = option_rows(sl[(1, 3)])
        px, py = x + 30, top + ROW + 8
        ex, ey, ecx, ecy = sl[(2, 1)][2:]
        assert ex <= px <= ex + ecx and ey <= py <= ey + ecy, "row 1 is not over the wait block's literal"
        return (), setup + free + "dump program\nclickliteral 1 3\nframes 3\ndump dropdown\n" + click_at(px, py) + \
            "dump program\ntype 7\nframes 3\nkey Return\nframes 6\ndump program\n", before, sl[(1, 3)]

    def check(progs, before, after):
        typed, picked, later = progs
        first, second = dropdowns(progs.lines)
        for d, slot, labels in ((first, before, ["(édition...)", "robot", ""]),
                                (second, after, ["(édition...)", "robot", "autre"])):
            # the literal not among the options is appended and selected
            assert d["shown"] and d["value"] == 2 and [r[5] for r in d["rows"]] == labels, d
            x, top = option_rows(slot)
            assert all(abs(r[1] - x) <= 1 and abs(r[2] - (top + ROW * r[0])) <= 1 for r in d["rows"]), (d, x, top)
        assert ids(typed) == [START, SEND, WAIT] and links(typed)[1:] == [(0, 1, 2, -1, -1, -1, -1),
                                                                          (1, 1, -1, -1, -1, -1, -1)], links(typed)
        # the stored choice: -1 for a typed value, else its place in the slot's options
        assert typed["blocks"][1]["values"][3] == {"text": "autre", "option": -1, "block": -1}, typed["blocks"][1]
        assert picked["blocks"][1]["values"][3] == {"text": "robot", "option": 1, "block": -1}, picked["blocks"][1]
        typed["blocks"][1]["values"][3] = picked["blocks"][1]["values"][3]
        assert picked == typed, "the pick changed more than its slot"
        assert later == picked and later["blocks"][2]["values"][1]["text"] == "1", later["blocks"][2]["values"]
    return script, check


def field_case():
    """The inline field takes its literal's new width on the fourth pass after the text changed (the typing
    frame's own pass the first), not before."""
    script_text = (BASE + "dragpalette 2 7000001 455 190\nframes 5\nlayout\nclickliteral 1 1\nframes 3\n"
                   "dump field\ntype 123456789\ndump field\n" + "frames 1\ndump field\n" * 4 + "layout\ndump program\n")

    def box(slot):
        # the field re-laid over the slot: 6 narrower and 10 lower than the box, at least 50 x 20, its middle at
        # the box's middle across and 30 x scale - 6 x scale below its top
        _, _, ex, ey, ecx, ecy = slot
        w, h = max(ecx - 6, 50), max(ecy - 10, 20)
        return ex + ecx // 2 - w / 2, ey + 30 * SP - 6 * SP - h / 2, w, h

    def check(progs):
        (p,) = progs
        before, after = (sl[(1, 1)] for sl in progs.slots())
        assert p["blocks"][1]["values"][1]["text"] == "123456789", p["blocks"][1]
        fields = [tuple(int(v) for v in f.split()) for f in progs.rest("field")]
        typing = fields[0][0] + 1
        old, new = box(before), box(after)
        assert new[2] > old[2], (old, new)
        for frame, *b in fields:
            want = old if frame < typing + 3 else new
            assert b[4] == 1 and all(abs(g - w) <= 1 for g, w in zip(b[:4], want)), (frame - typing, b, want)
        assert fields[-1][0] >= typing + 4, fields
    return (lambda tool: ((), script_text)), check


def text_view_case():
    """The text view shows the program as the blocks say (decoded records, catalogue labels); an edit brings the
    pure-script warning, Annuler puts the text back; Valider makes the program a script: the text takes what is
    typed, the view takes no drag, and the stored program stays as it was."""
    setup = BUILD.replace("dump program\n", "") + "dragpalette 3 8000002 560 195\nframes 5\n"
    edits = ("dump text\ndump program\nclick codeeditor\ntype x\nframes 3\ndump state\nclick scriptwarning/cancel\n"
             "frames 3\ndump state\ndump text\ndump program\nclick codeeditor\ntype y\nframes 3\n"
             "click scriptwarning/ok\nframes 3\ntype z\nframes 3\ndump state\ndump text\ndragblock 1 0 200\n"
             "frames 5\ndump program\n")

    def check(progs):
        built, cancelled, script_mode = progs
        shown, restored, typed = (t.replace("\\n", "\n") for t in progs.rest("text"))
        warned, after_cancel, pure = progs.states()
        assert ids(built) == [START, WAIT, REPEAT, WAIT, ADD], [hex(i) for i in ids(built)]
        assert shown == program_text(built), (shown, program_text(built))
        assert warned["scriptwarning"] == 1 and warned["progmode"] == 0, warned
        assert after_cancel["scriptwarning"] == 0 and restored == shown and cancelled == built
        assert pure["progmode"] == 1 and pure["purescript"] == 1 and pure["scriptwarning"] == 0, pure
        assert typed != shown and typed.replace("y", "").replace("z", "") == shown, typed
        assert script_mode == built, "the program changed in script mode"
    return (lambda tool: ((), setup + edits)), check


# Catalogue labels and kinds (1 starter, 2 regular, 3 value, 6 if-else, 8 loop) of the blocks the text view case
# uses, as the palette defines them; set-variable and reporter records carry their own labels.
LABELS = {START: (1, "Quand le programme démarre"), WAIT: (2, "Attendre {V:1} secondes"),
          REPEAT: (8, "Répéter {V} fois{2:^}"), ADD: (3, "{V} + {V}"), PRINT: (2, "Afficher {V}"),
          IFELSE: (6, "Si {B} alors{2:autrement}")}


def label_parts(label):
    """[(kind, text)]: "text", "V" (a value slot), "B" (a condition), "2" (a branch caption)."""
    parts, i = [], 0
    while i < len(label):
        if label[i] == "{":
            j = label.index("}", i)
            parts.append((label[i + 1], ""))
            i = j + 1
        else:
            j = label.find("{", i)
            j = len(label) if j < 0 else j
            parts.append(("text", label[i:j]))
            i = j
    return parts


def block_text(p, i):
    b = p["blocks"][i]
    label = b["name"] if "name" in b else LABELS[b["id"]][1]
    out = ""
    for k, (kind, t) in enumerate(label_parts(label)):
        v = b["values"][k] if k < len(b["values"]) else {"text": "", "block": -1}
        if kind == "text":
            out += t
        elif kind == "V":
            out += v["text"] if v["block"] == -1 else block_text(p, v["block"])
        elif kind == "B" and v["block"] != -1:
            out += block_text(p, v["block"])
    return out


def program_text(p):
    """The program as indented lines: each starter's chain, inner chains one tab deeper."""
    def chain(level, a):
        out = ""
        while a != -1:
            b = p["blocks"][a]
            out += ("\n" if out else "") + "\t" * level + block_text(p, a)
            if b["after2"] != -1:
                out += "\n" + chain(level + 1, b["after2"])
            if LABELS.get(b["id"], (0,))[0] == 6:
                out += "\n" + "\t" * level + "else:"
            if b["after3"] != -1:
                out += "\n" + chain(level + 1, b["after3"])
            a = b["after"]
        return out
    chains = [chain(0, i) for i, b in enumerate(p["blocks"])
              if LABELS.get(b["id"], (0,))[0] == 1 and b["before"] == -1 and b["valueof"] == -1]
    return "\n".join(c for c in chains if c)


def pinch_case():
    """Two fingers: apart by 20 pixels zooms in by 0.03, together by 5 out by 0.015, by 115 out by the most a
    frame takes (0.03), apart by 200 in by 0.03; the program is untouched and its boxes follow the scale."""
    moves = [(720, 0.53), (715, 0.515), (600, 0.485), (800, 0.515)]
    touches = "touch 0 began 600 450\ntouch 1 began 700 450\ndump state\n" + "".join(
        "touch 1 moved %d 450\ndump state\n" % x for x, _ in moves) + "touch 1 ended 800 450\ntouch 0 ended 600 450\n"
    script_text = BASE + "frames 5\nlayout\ndump program\n" + touches + "frames 3\nlayout\ndump program\n"

    def check(progs):
        before, after = progs
        assert before == after, "the pinch changed the program"
        scales = [st["palettescale"] for st in progs.states()]
        want = [0.5] + [v for _, v in moves]
        assert all(abs(a - b) < 1e-5 for a, b in zip(scales, want)) and len(scales) == len(want), scales
        b0, b1 = [tuple(int(v) for v in l.split()[3:7]) for l in progs.lines if l.startswith("program 0 at ")]
        k = want[-1] / SP
        assert all(abs(v1 - v0 * k) <= 2 for v0, v1 in zip(b0, b1)), (b0, b1)
    return (lambda tool: (("--touch",), script_text)), check


def variables_run_case():
    """Start, set a to 5, print a: the run prints 5. Then a renamed vitesse through its dialog: the set block's
    label and choice and the reporter follow; with the literal made 12 the run prints 12."""
    add = "clickzone 4096\nclick addavariable/Name\ntype a\nframes 3\nclick addavariable/ok\n"
    setup = BASE + "clickcategory 6\n" + add + ("frames 5\ndragpalette 6 10000000 455 190\n"
                                                "dragpalette 4 fff0003 455 235\nframes 5\n")
    literal = "clickliteral 1 3\ntype %s\nframes 3\nkey Return\nframes 3\n"
    run_it = "click run\nframes 40\ndump console\nclick stop\nframes 3\n"
    rename = ("clickzone 4097\nclick editavariable/Name\nkey ctrl+a\ntype vitesse\nframes 3\nclick editavariable/ok\n"
              "frames 5\ndump program\n")

    def script(tool):
        x, y = slots(tool, setup)[(2, 1)][:2]
        return (), setup + "dragpalette 6 10000001 %d %d\nframes 5\n" % (x + 4, y + 4) + literal % 5 + \
            "dump program\n" + run_it + rename + literal % 12 + run_it + "dump program\n"

    def check(progs):
        first, renamed, last = progs
        consoles, cur = [], None
        for l in progs.lines:
            if l.startswith("console"):
                cur = []
                consoles.append(cur)
            elif l.startswith("miniconsole ") and cur is not None:
                cur.append(l.split(" ", 1)[1])
        assert first["variables"] == ["a"] and ids(first) == [START, SETVAR, PRINT, 0x10000001], first
        setblock = first["blocks"][1]
        assert setblock["name"] == "Mettre {V[a]:a} à {V:0}" and setblock["values"][3]["text"] == "5", setblock
        assert setblock["values"][1] == {"text": "a", "option": 0, "block": -1}, setblock["values"]
        assert first["blocks"][3]["name"] == "a" and first["blocks"][2]["values"][1]["block"] == 3
        assert len(consoles) == 2 and consoles[0][-1:] == ["5"] and consoles[1][-1:] == ["12"], consoles
        assert renamed["variables"] == ["vitesse"] and links(renamed) == links(first), renamed
        setblock = renamed["blocks"][1]
        assert setblock["name"] == "Mettre {V[vitesse]:vitesse} à {V:0}", setblock["name"]
        assert setblock["values"][1] == {"text": "vitesse", "option": 0, "block": -1}, setblock["values"]
        assert renamed["blocks"][3]["name"] == "vitesse" and renamed["blocks"][3]["id"] == 0x10000001
        renamed["blocks"][1]["values"][3]["text"] = "12"
        assert last == renamed, (last, renamed)
    return script, check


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
    ("zoom: the pinch step", pinch_case()),
    ("option slot: extra value, free-edit entry, a pick over another literal", option_case()),
    ("inline field widens four passes after the text changed", field_case()),
    ("text view: the program's text, the script warning, script mode", text_view_case()),
    ("variables: a run prints the value, a rename keeps the program's meaning", variables_run_case()),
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
            check(Dumps(run(tool, got[1], got[0])), *got[2:])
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
