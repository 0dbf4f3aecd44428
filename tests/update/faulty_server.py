#!/usr/bin/env python3
"""A small HTTPS server that misbehaves on purpose, for the updater's tests.

    faulty_server.py PORT CERT KEY ROOT

Paths name the fault, then a file under ROOT:
  /short/FILE       a range request gets 206 and only half the bytes asked for
  /always416/FILE   every range request gets 416; a plain request the whole file
  /stall/FILE       the answer's head and a few bytes, then nothing until the client gives up
  /slow/FILE        ranges honoured, the body sent 16 KiB at a time, 20 ms apart, so a
                    download lasts long enough to be watched and stopped half-way
"""
import http.server
import os
import re
import socketserver
import ssl
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        parts = self.path.split("/", 2)
        if len(parts) < 3:
            self.send_error(404)
            return
        fault, name = parts[1], parts[2]
        path = os.path.realpath(os.path.join(ROOT, name))
        if not path.startswith(ROOT + os.sep) or not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as f:
            data = f.read()
        m = re.match(r"bytes=(\d+)-(\d+)$", self.headers.get("Range", ""))
        start, end = (int(m.group(1)), min(int(m.group(2)), len(data) - 1)) if m else (0, len(data) - 1)
        if fault == "always416" and m:
            self.send_response(416)
            self.send_header("Content-Range", "bytes */%d" % len(data))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = data[start:end + 1]
        status = 206 if m else 200
        if fault == "short" and m:
            body = body[: max(1, len(body) // 2)]
        self.send_response(status)
        if m:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end, len(data)))
        if fault == "stall":
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[:16])
            self.wfile.flush()
            time.sleep(60)
            return
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if fault == "slow":
            try:
                for at in range(0, len(body), 16384):
                    self.wfile.write(body[at:at + 16384])
                    self.wfile.flush()
                    time.sleep(0.02)
            except OSError:
                pass  # the client stopped the download
            return
        self.wfile.write(body)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


if __name__ == "__main__":
    port, cert, key, ROOT = int(sys.argv[1]), sys.argv[2], sys.argv[3], os.path.realpath(sys.argv[4])
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server = Server(("127.0.0.1", port), Handler)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    server.serve_forever()
