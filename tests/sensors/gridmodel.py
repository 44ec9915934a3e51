# The six-port display against a model of its scrolling rule written here from the rule alone: show("Hi")
# through the harness (a 20 ms step, the tick driven by the steps), every grid printed on change, compared
# with the grids the model gives at the same ticks ("Hi", "iH", "H i"); show("") lights nothing.
import subprocess
import sys

harness, scenes = sys.argv[1], sys.argv[2]

# Rows top down of the font's glyphs used here; bit p of a row lights position p + offset.
GLYPHS = {"H": [0x12, 0x12, 0x1E, 0x12, 0x12], "i": [0x08, 0x00, 0x08, 0x08, 0x08], " ": [0] * 5}


class Display:
    """Positions 0..4 per row; position q is column 4 - q from the left as seen."""

    def __init__(self):
        self.lit = set()
        self.text, self.pos, self.pix, self.due = None, 0, 0, 0

    def draw(self, ch, offset):
        for r, byte in enumerate(GLYPHS[ch]):
            for p in range(5):
                if byte >> p & 1 and 0 <= p + offset <= 4:
                    self.lit.add((r, p + offset))

    def step(self, now):
        if not self.text:
            return
        if self.pos >= len(self.text):
            self.text, self.pos, self.pix = None, 0, 0
            return
        if self.pos == 0 and self.pix == 0:
            self.draw(self.text[0], 0)
            self.due, self.pix = now + 200, 1
            return
        if now < self.due:
            return
        s = self.pix
        self.lit = set()
        self.draw(self.text[self.pos], s)
        if s > 0:
            nxt = self.text[self.pos + 1] if self.pos + 1 < len(self.text) else " "
            self.draw(nxt, s - 6)
        self.pix = s + 1
        if s == 5:
            self.pix, self.pos = 0, self.pos + 1
        self.due = now + 200

    def grid(self):
        return "\n".join("".join("#" if (r, 4 - c) in self.lit else "." for c in range(5)) for r in range(5))


def harnessgrids(prog, steps):
    path = "%s/%s" % (sys.argv[3], "gridmodel.py.prog")
    with open(path, "w") as f:
        f.write(prog)
    r = subprocess.run([harness, scenes + "/hub.json", "--steps", str(steps), "--python", "hub=" + path, "--grid", "hub"],
                       capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("harness failed: " + r.stderr)
    lines = r.stdout.splitlines()
    out = []
    for i, l in enumerate(lines):
        if l.startswith("grid hub tick="):
            out.append((int(l.split("=")[1]), "\n".join(lines[i + 1:i + 6])))
    return out


def modelgrids(text, start, ticks):
    d = Display()
    d.text = text
    out, last = [], None
    for t in ticks:
        d.step(t)
        g = d.grid()
        if t >= start and g != last:
            out.append((t, g))
            last = g
    return out


bad = 0
for text in ("Hi", "iH", "H i"):
    prog = 'import ev4\nev4.show("%s")\n' % text
    got = harnessgrids(prog, 12 * 10 * len(text) + 20)
    # The harness prints the dark display of the first step, before the program's show.
    if got and "#" not in got[0][1]:
        got = got[1:]
    if not got:
        sys.exit("no grid printed for " + text)
    t0 = got[0][0]
    # The model's steps at the harness's ticks, from the step that drew the first character.
    want = modelgrids(text, t0, [t0 + 20 * k for k in range(12 * 10 * len(text) + 20)])
    if got != want:
        print("FAIL: %s:\nharness %s\nmodel   %s" % (text, got, want))
        bad = 1
    else:
        print("%s: %d grids as the model, over %d ms" % (text, len(got), got[-1][0] - t0))
    if text == "Hi" and [sorted(5 * r + p for r, p in [(r, 4 - c) for r in range(5) for c in range(5)
                                                        if g.split("\n")[r][c] == "#"]) for _, g in got][:3] != [
            [1, 4, 6, 9, 11, 12, 13, 14, 16, 19, 21, 24], [2, 7, 12, 13, 14, 17, 22], [3, 8, 13, 14, 18, 23]]:
        print("FAIL: the first Hi grids are not the listed ones")
        bad = 1
empty = harnessgrids('import ev4\nev4.show("")\n', 20)
if any("#" in g for _, g in empty):
    print("FAIL: show(\"\") lit something: %s" % empty)
    bad = 1
sys.exit(bad)
