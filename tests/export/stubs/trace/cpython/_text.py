"""A number's text under CPython (first on its module path there), as the VM's recorder writes it."""
def _t(x):
    return x if isinstance(x, str) else format(x, "g")
