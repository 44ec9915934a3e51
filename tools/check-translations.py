#!/usr/bin/env python3
"""Checks data/lang/translations.txt: ids and keys, English cells, and that every translated cell keeps
the markup of its French key (block-label slots, ";" option lists, line feeds, definition fields).
Prints one line per fault; exit status 1 when there is any."""
import re
import sys
import unicodedata

sys.dont_write_bytecode = True
sys.path.insert(0, __import__("os").path.dirname(__file__))
from translations_data import CODES, DataError, read_rows  # noqa: E402

GAPS = {12, 18, 34, 35, 36, 40, 117, 132, 133, 134, 135, 136, 137, 182, 185, 186, 187}
INTERFACE_IDS = set(range(1, 359)) - GAPS
DEFINITION_IDS = set(range(10000, 10016))
# Rows that keep no translation in these languages, so that the English fallback shows.
UNTRANSLATED = {291: set(CODES[2:]), 8: {"cl"}, 181: {"cn"}, 150: {"sp"}}
# Pairs whose English texts must be equal (a re-translated label round-trips through the first row).
SAME_ENGLISH = [(72, 96), (232, 233)]
KEY_BLOCKS = {"6000002", "6000003"}
KEY_TAIL = [chr(c) for c in range(ord("a"), ord("z") + 1)] + [str(d) for d in range(10)]
KINDS = {"starter", "regular", "value", "bvalue", "if", "ifelse", "forever", "loop"}
HEX = re.compile(r"[0-9a-fA-F]+")
COLOUR = re.compile(r"[0-9a-fA-F]{6}")


def slots(text):
    """The block-label slots of a text, in order, and the text outside them."""
    out, rest, i = [], [], 0
    while i < len(text):
        if text[i] == "{":
            j = text.find("}", i)
            if j < 0:
                return None, None
            out.append(text[i + 1:j])
            i = j + 1
        else:
            rest.append(text[i])
            i += 1
    return out, "".join(rest)


def slot_shape(slot):
    """What a translation must keep of one slot: its kind, option count, fixed defaults."""
    if slot in ("V", "B"):
        return slot
    if slot.startswith("2:"):
        return "2"
    m = re.fullmatch(r"V\[(.*)\](?::(.*))?", slot)
    if m:
        opts = m.group(1).split(";")
        if m.group(1) == "$syslist$":
            return "V[$syslist$]"
        return ("V[]", len(opts), m.group(2) is not None)
    m = re.fullmatch(r"V:(.*)", slot)
    if m:
        d = m.group(1)
        return ("V:", d) if re.fullmatch(r"-?\d+(\.\d+)?", d) else ("V:", "text")
    return ("?", slot)


def label_parts(text):
    """The part kinds a block label splits into, as the block editor's label parser splits it: "S" text,
    "V" value slot, "B" condition slot, "2" second-line caption. Programs address a slot by the index of
    its part, so a translation must keep every slot at the French index."""
    out, pos = [], 0
    while pos < len(text):
        ob = text.find("{", pos)
        if ob < 0:
            break
        cb = text.find("}", ob)
        if cb < 0:
            break
        if ob > pos:
            out.append("S")
        kind = text[ob + 1] if ob + 1 < cb else ""
        if kind in ("V", "B", "2"):
            out.append(kind)
        pos = cb + 1
    if pos < len(text):
        out.append("S")
    return out


def slot_indices(text):
    return [(k, kind) for k, kind in enumerate(label_parts(text)) if kind in ("V", "B")]


def check_label(fr, tr, where, faults):
    fs, frest = slots(fr)
    ts, trest = slots(tr)
    if ts is None:
        faults.append(f"{where}: unclosed brace")
        return
    if fs is None:
        return
    if [slot_shape(s) for s in fs] != [slot_shape(s) for s in ts]:
        faults.append(f"{where}: slots differ from the French text: {ts} vs {fs}")
        return
    # Same slots, but a slot may still have moved to another part (a text part dropped before it).
    if slot_indices(tr) != slot_indices(fr):
        faults.append(f"{where}: slots at label parts {[k for k, _ in slot_indices(tr)]}, "
                      f"the French text has them at {[k for k, _ in slot_indices(fr)]}")
    for s in ts:
        m = re.fullmatch(r"V\[(.*)\]:(.*)", s)
        if m and m.group(1) != "$syslist$" and m.group(2) not in m.group(1).split(";"):
            faults.append(f"{where}: default {m.group(2)!r} is not one of the options")
        if "{" in s:
            faults.append(f"{where}: nested brace")
    if "{" in trest or "}" in trest:
        faults.append(f"{where}: stray brace")
    if frest.count(";") != trest.count(";"):
        faults.append(f"{where}: {trest.count(';')} ';' separators, the French text has {frest.count(';')}")
    if fr.count("\n") != tr.count("\n"):
        faults.append(f"{where}: line feeds differ from the French text")
    if fr.count("#") != tr.count("#"):
        faults.append(f"{where}: '#' count differs from the French text")


def check_definition(rid, cells, faults):
    fr = cells["fr"]
    block_row = rid % 2 == 1
    nfields = 6 if block_row else 3

    def lines_of(code):
        text = cells[code]
        lines = text.split("\r\n")
        res = {}
        order = []
        for k, line in enumerate(lines):
            where = f"row {rid} {code} line {k + 1}"
            f = line.split("#")
            if len(f) != nfields or "\n" in line or "\r" in line:
                faults.append(f"{where}: {len(f)} fields, expected {nfields}")
                continue
            if block_row:
                kind, cat, bid, label, pen, fill = f
                if kind not in KINDS or not HEX.fullmatch(cat) or not HEX.fullmatch(bid):
                    faults.append(f"{where}: bad kind, category or id")
                if not COLOUR.fullmatch(pen) or not COLOUR.fullmatch(fill):
                    faults.append(f"{where}: bad colour")
                key, fixed, name = bid, (kind, cat, pen, fill), label
            else:
                name, cat, colour = f
                if not HEX.fullmatch(cat) or not COLOUR.fullmatch(colour):
                    faults.append(f"{where}: bad category id or colour")
                key, fixed = cat, (colour,)
            if key in res:
                faults.append(f"{where}: id {key} twice")
            if name == "":
                faults.append(f"{where}: empty name")
            res[key] = (fixed, name)
            order.append(key)
        return res, order

    french, _ = lines_of("fr")
    orders = {}
    for code, text in cells.items():
        if code == "fr" or text == "":
            continue
        tr, orders[code] = lines_of(code)
        if set(tr) != set(french):
            faults.append(f"row {rid} {code}: ids {sorted(set(tr) ^ set(french))} differ from the French text")
            continue
        for key, (fixed, name) in tr.items():
            where = f"row {rid} {code} id {key}"
            if fixed != french[key][0]:
                faults.append(f"{where}: fields other than the name changed")
            check_label(french[key][1], name, where, faults)
            if block_row and key in KEY_BLOCKS:
                m = re.search(r"\{V\[([^\]]*)\]", name)
                opts = m.group(1).split(";") if m else []
                if len(opts) != 41 or opts[5:] != KEY_TAIL:
                    faults.append(f"{where}: the key list must keep 41 options, a..z and 0..9 in order")
    # Every translation shows the blocks in the English order.
    for code, order in orders.items():
        if code != "en" and "en" in orders and order != orders["en"]:
            faults.append(f"row {rid} {code}: line order differs from the English text")


def check(rows):
    faults = []
    ids = [rid for rid, _ in rows]
    for a, b in zip(ids, ids[1:]):
        if b <= a:
            faults.append(f"ids not strictly increasing at {a}, {b}")
    if set(ids) != INTERFACE_IDS | DEFINITION_IDS:
        missing = sorted((INTERFACE_IDS | DEFINITION_IDS) - set(ids))
        extra = sorted(set(ids) - (INTERFACE_IDS | DEFINITION_IDS))
        faults.append(f"id set: missing {missing}, unexpected {extra}")
    keys = {}
    by_id = {}
    for rid, cells in rows:
        by_id[rid] = cells
        fr = cells.get("fr", "")
        if fr == "":
            faults.append(f"row {rid}: empty French key")
        elif fr in keys:
            faults.append(f"row {rid}: key of row {keys[fr]} again")
        else:
            keys[fr] = rid
        if cells.get("en", "") == "":
            faults.append(f"row {rid}: empty English cell")
        for code, text in cells.items():
            if unicodedata.normalize("NFC", text) != text:
                faults.append(f"row {rid} {code}: not in NFC")
        if rid in DEFINITION_IDS:
            if fr.endswith("\r\n") or "\n" in fr.replace("\r\n", ""):
                faults.append(f"row {rid}: definition lines are joined by CR LF")
            check_definition(rid, cells, faults)
            continue
        allowed = UNTRANSLATED.get(rid, set())
        for code in CODES[2:]:
            text = cells.get(code, "")
            if code in allowed:
                if text != "":
                    faults.append(f"row {rid} {code}: must stay without translation (English fallback)")
            elif text == "":
                faults.append(f"row {rid}: no {code} cell")
        for code, text in cells.items():
            if code != "fr" and text != "":
                check_label(fr, text, f"row {rid} {code}", faults)
    for a, b in SAME_ENGLISH:
        if a in by_id and b in by_id and by_id[a].get("en") != by_id[b].get("en"):
            faults.append(f"rows {a} and {b}: English cells differ")
    return faults


def main():
    if len(sys.argv) != 2:
        print("usage: check-translations.py <translations.txt>", file=sys.stderr)
        return 2
    try:
        rows = read_rows(sys.argv[1])
    except DataError as e:
        print(e)
        return 1
    faults = check(rows)
    for f in faults:
        print(f)
    print(f"{len(rows)} rows, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
