#!/usr/bin/env python3
"""A loopback server whose answers carry hostile headers: hostile_server.py DIR (prints the port).

HEAD answers every file with Last-Modified "Tue, 05 Mar 2024 07:08:09 GMT" and a Content-Length that
tries to climb out of a folder; GET answers with the file and, for names starting with "baddate", a
Last-Modified that tries the same, else the fixed date and the true length."""
import http.server
import os
import sys

DATE = "Tue, 05 Mar 2024 07:08:09 GMT"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def body(self):
        name = os.path.basename(self.path.split("?")[0])
        try:
            with open(os.path.join(sys.argv[1], name), "rb") as f:
                return name, f.read()
        except OSError:
            return name, None

    def do_HEAD(self):
        name, data = self.body()
        if data is None:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Last-Modified", DATE)
        self.send_header("Content-Length", "12/../../escaped")
        self.end_headers()

    def do_GET(self):
        name, data = self.body()
        if data is None:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Last-Modified", DATE + "/../../escaped" if name.startswith("baddate") else DATE)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


srv = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print("Serving HTTP on 127.0.0.1 port %d (hostile headers)" % srv.server_address[1], flush=True)
srv.serve_forever()
