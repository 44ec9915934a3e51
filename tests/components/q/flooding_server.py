#!/usr/bin/env python3
"""A loopback server whose downloads never end well: flooding_server.py SECONDS (prints the port).

Every HEAD answers 200 with no length. GET "endless..." sends zeros without a length until the client
goes; "huge..." announces 100 GiB and sends zeros; "trickle..." announces 1 MiB and sends a byte every
0.2 s. Each answer stops after SECONDS, so the server never outlives its test by much."""
import http.server
import socketserver
import sys
import time

LIMIT = float(sys.argv[1])


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *a):
        pass

    def do_HEAD(self):
        self.send_response(200)
        self.end_headers()

    def do_GET(self):
        self.send_response(200)
        if "huge" in self.path:
            self.send_header("Content-Length", str(100 << 30))
        elif "trickle" in self.path:
            self.send_header("Content-Length", str(1 << 20))
        self.end_headers()
        end = time.monotonic() + LIMIT
        chunk = b"\0" * (1 << 16)
        try:
            while time.monotonic() < end:
                if "trickle" in self.path:
                    self.wfile.write(b"\0")
                    self.wfile.flush()
                    time.sleep(0.2)
                else:
                    self.wfile.write(chunk)
        except OSError:
            pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


srv = Server(("127.0.0.1", 0), Handler)
print("Serving HTTP on 127.0.0.1 port %d (flooding)" % srv.server_address[1], flush=True)
srv.serve_forever()
