#!/usr/bin/env python3
"""A stand-in for the correction service that notes every request and answers as slowly as told.
    stand_in_service.py SOCKET RECORD_FILE DELAY_FILE
Each POST /correct appends its body as one line to RECORD_FILE, waits the number of seconds that
DELAY_FILE holds at that moment (0 when it is missing), and answers with "fodbolt" corrected."""
import http.server
import json
import socketserver
import sys
import time

socket_path, record_file, delay_file = sys.argv[1], sys.argv[2], sys.argv[3]


def delay():
    try:
        with open(delay_file) as f:
            return float(f.read().strip() or 0)
    except FileNotFoundError:
        return 0.0


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.answer(200 if self.path == "/healthz" else 404, {"status": "ok"})

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with open(record_file, "a") as f:
            f.write(body.decode() + "\n")
        time.sleep(delay())
        text = json.loads(body)["text"]
        self.answer(200, {"correctedText": text.replace("fodbolt", "fodbold")})

    def answer(self, status, value):
        data = json.dumps(value).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def address_string(self):
        return "local"

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingUnixStreamServer):
    daemon_threads = True


Server(socket_path, Handler).serve_forever()
