#!/usr/bin/python3
"""A local HTTPS server for the update tests (Python standard library only).

Listens on loopback, on three free ports:
  good   - the certificate for the expected names (signed by the tests' CA);
  wrong  - a certificate whose name does not match;
  silent - a socket that listens but never accepts, so a client's handshake never ends;
  stranger (only with --stranger-cert) - a certificate for the right name from another CA.
Writes "good wrong silent [stranger]" to --port-file once all listen, then serves until killed
or until the program that started it has ended.

Paths on the good and wrong ports:
  /len/N                 200, Content-Length N, N bytes (byte i is i % 251)
  /nolen/N               200 without Content-Length, N bytes, then the connection closes
  /status/N              status N with a short body
  /cut/SENT/ANNOUNCED    announces ANNOUNCED bytes, sends SENT, closes cleanly (TLS close_notify)
  /reset/SENT/ANNOUNCED/RELEASE
                         the same, but once the file RELEASE exists under --root (the client
                         has read what came before), resets the connection without a TLS close
  /stall-headers         never sends anything after the request
  /stall-body            announces 10 bytes, sends 1, then sends nothing more
  /trickle/N/MS          announces N bytes and sends them one at a time, MS ms apart
  /ratelimit/S/LEFT/AT   status S with X-RateLimit-Remaining LEFT and X-RateLimit-Reset AT
  /echo-headers          200 with the request's header lines as the body
  /redirect/https/PATH   302 to https://localhost:<good port>/PATH
  /redirect/http/PATH    302 to http://127.0.0.1:<good port>/PATH
  anything else          the file of that path under --root: 200 with its bytes; when the
                         file is missing but FILE.cut exists, its bytes with a length 1000
                         bytes larger announced, then a clean close; when FILE.slow exists,
                         its bytes 1 KiB every 50 ms; otherwise 404
A stall lasts until the client goes away. Every wait ends after STALL_SECONDS, far beyond
what any client waits for, so a forgotten client never keeps a thread for good.
"""

import argparse
import http.server
import os
import select
import socket
import ssl
import struct
import threading
import time

STALL_SECONDS = 600


def pattern(n):
    return bytes(i % 251 for i in range(n))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"  # one request per connection; the end of a body is the close

    def log_message(self, *args):
        pass

    def setup(self):
        # The handshake happens here, on the connection's own thread, never in accept().
        self.request.settimeout(120)
        self.request = self.server.context.wrap_socket(self.request, server_side=True)
        super().setup()

    def finish(self):
        try:
            super().finish()
        finally:
            self.request.close()

    def send_body(self, status, body, length=None, headers=()):
        self.send_response(status)
        if length is not None:
            self.send_header("Content-Length", str(length))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def close_tls(self):
        """Sends close_notify, so that the client sees a clean end and not a broken one."""
        try:
            self.connection.settimeout(5)
            self.connection.unwrap()
        except (OSError, ValueError):
            pass
        self.close_connection = True

    def drop(self, release):
        """Resets the connection (linger 0) without a TLS close, once the client has created
        `release` to say it read what came before: a reset throws away data not yet read."""
        self.wfile.flush()
        deadline = time.monotonic() + STALL_SECONDS
        while not os.path.exists(release) and time.monotonic() < deadline:
            time.sleep(0.01)
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.close_connection = True

    def stall(self):
        """Sends nothing more until the client closes its end (the request was read whole,
        so anything it sends now is its goodbye)."""
        deadline = time.monotonic() + STALL_SECONDS
        while time.monotonic() < deadline:
            readable, _, _ = select.select([self.connection], [], [], 0.5)
            if readable:
                try:
                    if not self.connection.recv(1):
                        break
                except (OSError, ValueError):
                    break
        self.close_connection = True

    def trickle(self, n, gap):
        self.send_body(200, b"", n)
        deadline = time.monotonic() + STALL_SECONDS
        for byte in pattern(n):
            if time.monotonic() >= deadline:
                break
            time.sleep(gap)
            self.wfile.write(bytes([byte]))
            self.wfile.flush()
        self.close_connection = True

    def do_GET(self):
        parts = self.path.split("?")[0].strip("/").split("/")
        try:
            self.route(parts)
        except (OSError, ValueError):
            self.close_connection = True

    def route(self, parts):
        kind = parts[0]
        good_port = self.server.good_port
        if kind == "len":
            n = int(parts[1])
            self.send_body(200, pattern(n), n)
        elif kind == "nolen":
            self.send_body(200, pattern(int(parts[1])))
            self.close_tls()
        elif kind == "status":
            self.send_body(int(parts[1]), b"nope", 4)
        elif kind == "cut":
            sent, announced = int(parts[1]), int(parts[2])
            self.send_body(200, pattern(sent), announced)
            self.close_tls()
        elif kind == "reset" and len(parts) == 4 and parts[3] not in ("", ".", ".."):
            sent, announced = int(parts[1]), int(parts[2])
            self.send_body(200, pattern(sent), announced)
            self.drop(os.path.join(self.server.root, parts[3]))
        elif kind == "ratelimit":
            headers = [("X-RateLimit-Remaining", parts[2]), ("X-RateLimit-Reset", parts[3])]
            self.send_body(int(parts[1]), b"limited", 7, headers)
        elif kind == "echo-headers":
            body = "".join("%s: %s\n" % (k, v) for k, v in self.headers.items()).encode()
            self.send_body(200, body, len(body))
        elif kind == "stall-headers":
            self.stall()
        elif kind == "trickle":
            self.trickle(int(parts[1]), int(parts[2]) / 1000.0)
        elif kind == "stall-body":
            self.send_body(200, b"x", 10)
            self.stall()
        elif kind == "redirect":
            scheme, host = ("https", "localhost") if parts[1] == "https" else ("http", "127.0.0.1")
            target = "%s://%s:%d/%s" % (scheme, host, good_port, "/".join(parts[2:]))
            self.send_body(302, b"", 0, [("Location", target)])
        else:
            self.serve_file(parts)

    def serve_file(self, parts):
        path = os.path.join(self.server.root, *parts)
        if ".." in parts:
            self.send_body(404, b"not here", 8)
        elif os.path.isfile(path):
            with open(path, "rb") as f:
                body = f.read()
            self.send_body(200, body, len(body))
        elif os.path.isfile(path + ".slow"):
            with open(path + ".slow", "rb") as f:
                body = f.read()
            self.send_body(200, b"", len(body))
            for at in range(0, len(body), 1024):
                time.sleep(0.05)
                self.wfile.write(body[at:at + 1024])
                self.wfile.flush()
        elif os.path.isfile(path + ".cut"):
            with open(path + ".cut", "rb") as f:
                body = f.read()
            self.send_body(200, body, len(body) + 1000)
            self.close_tls()
        else:
            self.send_body(404, b"not here", 8)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # refused handshakes and vanished clients are what some tests are about


def serve(cert, key, root):
    server = Server(("127.0.0.1", 0), Handler)
    server.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    server.context.load_cert_chain(cert, key)
    server.root = root
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--wrong-cert", required=True)
    ap.add_argument("--wrong-key", required=True)
    ap.add_argument("--stranger-cert", help="a certificate from a CA nobody trusts (4th port)")
    ap.add_argument("--stranger-key")
    ap.add_argument("--root", required=True)
    ap.add_argument("--port-file", required=True)
    args = ap.parse_args()

    good = serve(args.cert, args.key, args.root)
    wrong = serve(args.wrong_cert, args.wrong_key, args.root)
    good.good_port = wrong.good_port = good.server_address[1]
    silent = socket.socket()
    silent.bind(("127.0.0.1", 0))
    silent.listen(8)

    ports = "%d %d %d" % (good.server_address[1], wrong.server_address[1],
                          silent.getsockname()[1])
    if args.stranger_cert:
        stranger = serve(args.stranger_cert, args.stranger_key, args.root)
        stranger.good_port = good.server_address[1]
        ports += " %d" % stranger.server_address[1]
    ports += "\n"
    with open(args.port_file + ".tmp", "w") as f:
        f.write(ports)
    os.replace(args.port_file + ".tmp", args.port_file)
    # Ends with the test program, even when that one could not stop it.
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(0.5)


if __name__ == "__main__":
    main()
