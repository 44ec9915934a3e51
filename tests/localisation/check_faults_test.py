#!/usr/bin/env python3
"""The table check must catch the faults a hand-written translation can bring in."""
import copy
import os
import sys

sys.dont_write_bytecode = True
here = os.path.dirname(os.path.abspath(__file__))
tools = os.path.join(here, "..", "..", "tools")
sys.path.insert(0, tools)
import importlib.util  # noqa: E402

spec = importlib.util.spec_from_file_location("check", os.path.join(tools, "check-translations.py"))
check = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check)
from translations_data import read_rows  # noqa: E402

rows = read_rows(os.path.join(here, "..", "..", "data", "lang", "translations.txt"))
assert check.check(rows) == [], check.check(rows)
by_id = {rid: cells for rid, cells in rows}


def faults_after(change):
    broken = copy.deepcopy(rows)
    change({rid: cells for rid, cells in broken}, broken)
    return check.check(broken)


def set_cell(rid, code, text):
    return lambda t, _: t[rid].__setitem__(code, text)


def edit(rid, code, old, new):
    return lambda t, _: t[rid].__setitem__(code, t[rid][code].replace(old, new, 1))


cases = {
    "lost slot": set_cell(149, "it", "Rosso {V:100}%, Verde {V:100}%, Blu"),
    "changed numeric default": edit(149, "ru", "{V:100}", "{V:50}"),
    "option count": edit(287, "sp", "APAGADO;ENCENDIDO", "APAGADO"),
    "default not an option": edit(266, "pt", ":VERMELHO}", ":ROJO}"),
    "list separators": set_cell(229, "cr", "Zanemareno;Dinamično;Statično"),
    "line feed lost": edit(244, "jp", "\n", ""),
    "empty english": set_cell(5, "en", ""),
    "missing language": lambda t, _: t[7].pop("cl"),
    "fallback row translated": set_cell(8, "cl", "Ha fallat"),
    "duplicate key": set_cell(4, "fr", "Annuler"),
    "different english for 72 and 96": set_cell(96, "en", "Reset"),
    "decomposed accent": set_cell(3, "sp", "Cre\u0301ar"),
    "definition colour changed": edit(10003, "en", "#f06080#f0bfff", "#f06080#f0bff0"),
    "definition block lost": edit(10013, "en", "\r\nbvalue#2#e000000#Proximity sensor#706025#e6bf4c", ""),
    "definition category id changed": edit(10010, "en", "Tutorial#3#", "Tutorial#4#"),
    "key list reordered": edit(10001, "en", "a;b;c", "b;a;c"),
    # Programs address slots by label part: a slot put first (no text part before it) moves them all.
    "definition slot moved to the front": edit(10001, "jp", "#キー {V[", "#{V["),
    "second definition slot moved": edit(10011, "cn", "在 {V[$syslist$]} 中与", "{V[$syslist$]} 中与"),
    "interface label slot moved": edit(149, "it", "Rosso {V:100}%", "{V:100}% rosso"),
    "trailing CR LF in a definition": lambda t, _: t[10002].__setitem__("en", t[10002]["en"] + "\r\n"),
    "ids out of order": lambda _, lst: lst.insert(0, lst.pop(5)),
}
failed = []
for name, change in cases.items():
    if not faults_after(change):
        failed.append(name)
if failed:
    print("not caught:", ", ".join(failed))
    sys.exit(1)
print(f"{len(cases)} faults caught")
