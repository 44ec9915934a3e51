#!/usr/bin/env python3
"""Prints the cache file name of a download from a HEAD request's headers: cachename.py URL ADDRESS."""
import email.utils
import sys
import urllib.request

url, address = sys.argv[1], sys.argv[2]
with urllib.request.urlopen(urllib.request.Request(url, method="HEAD")) as r:
    size = r.headers["Content-Length"]
    d = email.utils.parsedate_to_datetime(r.headers["Last-Modified"])
segment = address.rsplit("/", 1)[1] if "/" in address else address[1:]
print("mdc_$$_%s_%s_%d%d%d%d%d%d" % (segment, size, d.year, d.month, d.day, d.hour, d.minute, d.second))
