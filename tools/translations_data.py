"""Reader of data/lang/translations.txt, the rows of the translation table.

Format (UTF-8):
  # comment               (only between records)
  @<id>                   starts a row
  <code> "<text>"         one cell; code is fr, en, cn, sp, cl, cr, pt, it, ru or jp
         "<text>"         a line that starts with blanks and a quote continues the cell above: the
                          text is appended after CR LF (definition texts are lines joined by CR LF)
Inside quotes: \\" is a quote, \\\\ a backslash, \\n a line feed, \\r a carriage return, \\t a tab. A
language line that is absent means no translation, as does the empty text "".
"""
import re

CODES = ["fr", "en", "cn", "sp", "cl", "cr", "pt", "it", "ru", "jp"]
ESCAPES = {'"': '"', "\\": "\\", "n": "\n", "r": "\r", "t": "\t"}


class DataError(Exception):
    pass


def _unquote(text, where):
    if len(text) < 2 or text[0] != '"' or text[-1] != '"':
        raise DataError(f"{where}: a cell is written between double quotes")
    out, i, body = [], 0, text[1:-1]
    while i < len(body):
        c = body[i]
        if c == "\\":
            if i + 1 >= len(body) or body[i + 1] not in ESCAPES:
                raise DataError(f"{where}: unknown escape")
            out.append(ESCAPES[body[i + 1]])
            i += 2
            continue
        if c == '"':
            raise DataError(f"{where}: unescaped quote inside a cell")
        out.append(c)
        i += 1
    return "".join(out)


def read_rows(path):
    """Returns a list of (id, {code: text}) in file order."""
    rows = []
    current = None
    last_code = None
    with open(path, encoding="utf-8", newline="") as f:
        lines = f.read().split("\n")
    for n, raw in enumerate(lines, 1):
        where = f"{path}:{n}"
        line = raw[:-1] if raw.endswith("\r") else raw
        if "\r" in line:
            raise DataError(f"{where}: stray carriage return (write it as \\r)")
        stripped = line.strip()
        if stripped == "" or (stripped.startswith("#") and not line[:1].isspace()):
            continue
        if line.startswith("@"):
            m = re.fullmatch(r"@(-?\d+)", line.rstrip())
            if not m:
                raise DataError(f"{where}: a row starts with @ and its id")
            current = (int(m.group(1)), {})
            rows.append(current)
            last_code = None
            continue
        if current is None:
            raise DataError(f"{where}: cell outside a row")
        if line[:1].isspace():
            if last_code is None:
                raise DataError(f"{where}: continuation line without a cell above")
            current[1][last_code] += "\r\n" + _unquote(stripped, where)
            continue
        m = re.fullmatch(r"([a-z]{2}) (\".*\")", line)
        if not m:
            raise DataError(f"{where}: expected <code> \"text\"")
        code = m.group(1)
        if code not in CODES:
            raise DataError(f"{where}: unknown language code {code}")
        if code in current[1]:
            raise DataError(f"{where}: second {code} cell in row {current[0]}")
        current[1][code] = _unquote(m.group(2), where)
        last_code = code
    return rows
