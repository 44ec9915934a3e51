"""A number's text in the runner's dialect, where text + number gives the number's text."""
def _t(x):
    return "" + x
