"""Serves update fixtures on loopback over HTTP and HTTPS for the updater tests.

Usage: fixture_server.py ROOT CERT KEY. Prints "PID HTTP_PORT HTTPS_PORT" once listening, and
ends by itself when its parent goes away or after ten minutes.
Paths: files under ROOT; /endless (a chunked body that never ends on its own);
/oversized (announces a body larger than any cap); /redirect-http/NAME and /redirect-https/NAME
(302 to NAME on the plain or the TLS port).
"""
import http.server
import os
import ssl
import sys
import threading
import time

root, cert, key = sys.argv[1:4]
ports = {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path == "/endless":
            return self.send_endless()
        if path == "/oversized":
            self.send_response(200)
            self.send_header("Content-Length", str(1 << 40))
            self.end_headers()
            self.close_connection = True
            return
        for prefix, scheme in (("/redirect-http/", "http"), ("/redirect-https/", "https")):
            if path.startswith(prefix):
                target = f"{scheme}://127.0.0.1:{ports[scheme]}/{path[len(prefix):]}"
                return self.send_bytes(302, b"", {"Location": target})
        file = os.path.realpath(os.path.join(root, path.lstrip("/")))
        if not file.startswith(os.path.realpath(root) + os.sep) or not os.path.isfile(file):
            return self.send_bytes(404, b"")
        with open(file, "rb") as f:
            self.send_bytes(200, f.read())

    def send_bytes(self, status, body, headers=None):
        self.send_response(status)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_endless(self):
        self.send_response(200)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        self.close_connection = True
        chunk = b"x" * 65536
        try:
            for _ in range(4096):  # 256 MiB at most, should a client never hang up
                self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
        except OSError:
            pass


def serve(scheme, wrap):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if wrap:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    ports[scheme] = server.server_address[1]
    threading.Thread(target=server.serve_forever, daemon=True).start()


serve("http", False)
serve("https", True)
print(os.getpid(), ports["http"], ports["https"], flush=True)
parent = os.getppid()
deadline = time.monotonic() + 600
while os.getppid() == parent and time.monotonic() < deadline:
    time.sleep(0.2)
