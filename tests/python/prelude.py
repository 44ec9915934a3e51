# Gives CPython the dialect's print protocol, so both interpreters' outputs compare byte for byte.
import builtins, sys

def _q(v):
    if isinstance(v, str):
        if "'" not in v:
            return "'" + v + "'"
        if '"' not in v:
            return '"' + v + '"'
        return "'" + v.replace("'", "\\'") + "'"
    return _plain(v)

def _plain(v):
    if v is None:
        return ''
    if isinstance(v, bool):
        return 'True' if v else 'False'
    if isinstance(v, float):
        s = '%.15G' % v
        return s
    if isinstance(v, list):
        return '[' + ', '.join('None' if e is None else _q(e) for e in v) + ']'
    if isinstance(v, tuple):
        return '(' + ', '.join('None' if e is None else _q(e) for e in v) + ')'
    return str(v)

def _ptext(v):
    if v is None:
        return 'None'
    if isinstance(v, str):
        return v
    return _q(v)

def _print(*args, sep=' ', end=None):
    out = sys.stdout
    for i, a in enumerate(args):
        if i:
            out.write(sep)
        out.write(_ptext(a) + '\n')
    if end is not None:
        out.write(end + '\n')

def _input():
    line = sys.stdin.readline().rstrip('\n')
    sys.stdout.write(line + '\n')  # the console echoes the typed line
    try:
        return int(line)
    except ValueError:
        pass
    try:
        return float(line.replace(',', '.', 1)) if ',' in line else float(line)
    except ValueError:
        return line

builtins.print = _print
builtins.input = _input
src = open(sys.argv[1]).read()
code = compile(src, sys.argv[1], 'exec')
sys.setrecursionlimit(1100)
exec(code, {'__name__': '__main__'})
