#!/usr/bin/env python3
"""Turns data/lang/translations.txt into the C++ source of language::langitems."""
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, __import__("os").path.dirname(__file__))
from translations_data import CODES, DataError, read_rows  # noqa: E402


def literal(text):
    data = text.encode("utf-8")
    out = []
    for b in data:
        if b == 0x22:
            out.append('\\"')
        elif b == 0x5C:
            out.append("\\\\")
        elif 0x20 <= b < 0x7F and b != 0x3F:  # '?' escaped: no trigraph surprises
            out.append(chr(b))
        else:
            out.append("\\%03o" % b)
    return 'std::string_view{"%s", %d}' % ("".join(out), len(data))


def main():
    if len(sys.argv) != 3:
        print("usage: gen-translations.py <translations.txt> <out.cpp>", file=sys.stderr)
        return 2
    try:
        rows = read_rows(sys.argv[1])
    except DataError as e:
        print(e, file=sys.stderr)
        return 1
    lines = [
        "// Generated from data/lang/translations.txt by tools/gen-translations.py; do not edit.",
        '#include "localisation/language.h"',
        "",
        "namespace {",
        "constexpr langitem rows[] = {",
    ]
    for rid, cells in rows:
        parts = [str(rid)] + [literal(cells.get(c, "")) for c in CODES]
        lines.append("    {" + ",\n     ".join(parts) + "},")
    lines += ["};", "}  // namespace", "", "const std::span<const langitem> language::langitems{rows};", ""]
    text = "\n".join(lines)
    try:
        with open(sys.argv[2], encoding="utf-8") as f:
            if f.read() == text:
                return 0
    except OSError:
        pass
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
