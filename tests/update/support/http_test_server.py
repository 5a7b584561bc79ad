#!/usr/bin/env python3
"""A small HTTP server for the update tests, bound to 127.0.0.1 on a free port.

usage: http_test_server.py ROOT CONTROL

Serves the files below ROOT (a request path's empty segments are dropped, so
"//update_v1//x" is ROOT/update_v1/x). CONTROL/routes.json, read anew for every request,
maps exact request paths to a behaviour:
  {"status": 404}                 answer with this status and a small HTML page
  {"redirect": "/other"}          answer 302 with a Location header
  {"no_length": true}             send the file without Content-Length, then close
  {"truncate": 100}               announce the full length, send only this many bytes
  {"stall": 10}                   wait this many seconds before answering
Every request path is appended, as sent, to CONTROL/requests.log.
The chosen port is printed as the first line on standard output.
"""
import json
import os
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ROOT = os.path.abspath(sys.argv[1])
CONTROL = os.path.abspath(sys.argv[2])


def load_routes():
    try:
        with open(os.path.join(CONTROL, "routes.json"), encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_page(self, status, body, extra=None):
        self.send_response(status)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        for name, value in (extra or {}).items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        # The path exactly as the request line carried it (http.server squashes a
        # leading "//", and the doubled slashes are part of what is tested).
        self.path = self.requestline.split(" ")[1]
        with open(os.path.join(CONTROL, "requests.log"), "a", encoding="utf-8") as log:
            log.write(self.path + "\n")
        rule = load_routes().get(self.path, {})
        if "stall" in rule:
            time.sleep(rule["stall"])
        if "status" in rule:
            self.send_page(rule["status"], b"<html><body>Error %d</body></html>" % rule["status"])
            return
        if "redirect" in rule:
            self.send_page(302, b"<html><body>Moved</body></html>", {"Location": rule["redirect"]})
            return
        parts = [p for p in self.path.split("?")[0].split("/") if p]
        if any(p in (".", "..") for p in parts):
            self.send_page(400, b"bad path")
            return
        path = os.path.join(ROOT, *parts)
        if not parts or not os.path.isfile(path):
            self.send_page(404, b"<html><body>Not Found</body></html>")
            return
        with open(path, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if rule.get("no_length"):
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)
            self.close_connection = True
            return
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if "truncate" in rule:
            self.wfile.write(body[: rule["truncate"]])
            self.wfile.flush()
            self.close_connection = True
            return
        self.wfile.write(body)


class QuietServer(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that give up early (time-out tests) are expected


def main():
    server = QuietServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
