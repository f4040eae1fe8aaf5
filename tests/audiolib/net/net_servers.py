#!/usr/bin/python3
"""Loopback HTTP and FTP servers for the network stream tests.

usage: net_servers.py ROOT PORTFILE STOPFILE

Serves ROOT over HTTP (python's http.server) and anonymous FTP (pyftpdlib) on free
loopback ports, writes "HTTPPORT FTPPORT" to PORTFILE once both listen, and exits when
STOPFILE appears (or after ten minutes, so a crashed test leaves nothing behind).

An HTTP address is a file below ROOT behind any number of modifiers, which behave as the
servers listeners meet do; e.g. /icy/endless/net/station.mp3 or /range/id3/50/net/tone20.mp3:
  /nolength/      no Content-Length (the end is the closed connection)
  /drop/          announces the whole file, sends half of it and drops the connection
  /halflength/    announces half the file as its length and sends that half
  /range/         honours "Range: bytes=N-" with 206 (other addresses ignore it)
  /pause/SECS/AT/ pauses SECS seconds after byte AT (pause/40/0/: the headers, then silence)
  /trickle/MS/    one byte every MS milliseconds
  /endless/       the file over and over without end (a radio station when the file is its
                  links one after the other), as fast as it is taken
  /stop/SECS/     ends the transfer SECS seconds after the headers (a station that goes off)
  /skip/N/        leaves out the first N bytes (a stream joined in the middle of a frame)
  /big/MB/        the file repeated to MB MiB, with that length, as fast as it is taken
  /id3/MB/        the file behind an ID3v2 tag of MB MiB (a picture), made as it is sent
  /icy/           the status line "ICY 200 OK" and icy-* header lines, no length; a request
                  with "Icy-MetaData: 1" gets icy-metaint and a metadata block every 8192 bytes
  /loop/1/, /loop/2/  redirect (302) to each other for ever
  /silent/        takes the request and never answers (the connection is closed after 15 s)
The counts of what the HTTP server saw are kept in PORTFILE.stats, written at each change
as lines "NAME COUNT": "requests" (all requests so far), "open" (connections open now, each
closed by the client noticed within 50 ms even while the server waits) and one line per
modifier (requests whose address has it). A request a client made is counted once the
server's thread for it runs: a few milliseconds later, more on a loaded machine.
"""
import http.server
import os
import select
import socket
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

root, portfile, stopfile = sys.argv[1:4]

# modifier -> number of arguments
MODIFIERS = {"nolength": 0, "drop": 0, "halflength": 0, "range": 0, "pause": 2, "trickle": 1, "endless": 0,
             "stop": 1, "skip": 1, "big": 1, "id3": 1, "icy": 0, "loop": 1, "silent": 0}
METAINT = 8192


class Stats:
    def __init__(self, path):
        self.path = path
        self.counts = {"requests": 0, "open": 0}
        self.lock = threading.Lock()
        self.add("requests", 0)

    def add(self, name, delta=1):
        """Counts, and writes the counts before the request goes on."""
        with self.lock:
            self.counts[name] = self.counts.get(name, 0) + delta
            with open(self.path + ".tmp", "w") as f:
                f.write("".join("%s %d\n" % item for item in sorted(self.counts.items())))
            os.replace(self.path + ".tmp", self.path)


stats = Stats(portfile + ".stats")


class ClientGone(Exception):
    pass


def id3v2_picture_tag(size):
    """An ID3v2.3 tag whose one frame is a picture of about `size` bytes: (header, body length, body chunks)."""
    block = bytes((i * 7919 + (i >> 8) * 31) & 0xFF for i in range(65536))  # noise-like, no real frame in it
    lead = b"\0" + b"image/jpeg\0" + b"\x03" + b"cover\0" + b"\xff\xd8\xff\xe0"
    body_len = len(lead) + size
    frame_head = b"APIC" + body_len.to_bytes(4, "big") + b"\0\0"
    n = len(frame_head) + body_len
    syncsafe = bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])
    head = b"ID3\x03\x00\x00" + syncsafe + frame_head + lead

    def chunks():
        left = size
        while left > 0:
            yield block[: min(left, len(block))]
            left -= min(left, len(block))
    return head, len(head) + size, chunks


class Body:
    """What is sent after the headers: a length (None: endless) and its bytes from an offset."""

    def __init__(self, length, chunks):
        self.length, self.chunks = length, chunks  # chunks(start) yields bytes from `start`


def file_body(data):
    def chunks(start):
        for at in range(start, len(data), 65536):
            yield data[at:at + 65536]
    return Body(len(data), chunks)


def skip_chunks(chunks, start):
    """The chunks of a generator from the given offset on."""
    for chunk in chunks:
        if start >= len(chunk):
            start -= len(chunk)
            continue
        yield chunk[start:]
        start = 0


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=root, **kwargs)

    def log_message(self, *args):
        pass

    def handle(self):
        stats.add("open")
        try:
            super().handle()
        except (BrokenPipeError, ConnectionResetError, ClientGone):
            pass
        finally:
            stats.add("open", -1)

    def wait(self, seconds):
        """Waits, noticing within 50 ms when the client closes the connection (then raises ClientGone)."""
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return
            readable, _, _ = select.select([self.connection], [], [], min(left, 0.05))
            if readable:
                try:
                    if not self.connection.recv(1, socket.MSG_PEEK):
                        raise ClientGone()
                except (ConnectionResetError, OSError):
                    raise ClientGone()
                time.sleep(min(left, 0.05))

    def head(self, status, lines):
        self.wfile.write(("%s\r\n" % status).encode() + "".join("%s: %s\r\n" % kv for kv in lines).encode() + b"\r\n")
        self.wfile.flush()
        self.close_connection = True

    def parse(self):
        """The modifiers of the address (name -> arguments) and the file it names, or None."""
        parts = [p for p in self.path.split("?")[0].split("/") if p]
        mods = {}
        while parts and parts[0] in MODIFIERS:
            n = MODIFIERS[parts[0]]
            if len(parts) <= n:
                return None
            mods[parts[0]] = parts[1:1 + n]
            parts = parts[1 + n:]
        if not mods or ".." in parts:
            return None
        return mods, os.path.join(root, *parts)

    def do_GET(self):
        stats.add("requests")
        parsed = self.parse()
        if parsed is None:
            super().do_GET()
            return
        mods, name = parsed
        for m in mods:
            stats.add(m)
        if "silent" in mods:
            self.wait(15)
            self.close_connection = True
            return
        if "loop" in mods:
            other = "2" if mods["loop"][0] == "1" else "1"
            target = self.path.replace("/loop/%s/" % mods["loop"][0], "/loop/%s/" % other, 1)
            self.head("HTTP/1.1 302 Found", [("Location", target), ("Content-Length", "0"), ("Connection", "close")])
            return
        if not os.path.isfile(name):
            self.send_error(404)
            return
        with open(name, "rb") as f:
            data = f.read()
        body = self.body(mods, data)
        self.send_body(mods, body)

    def body(self, mods, data):
        if "endless" in mods:
            def endless(start):
                yield from skip_chunks((data for _ in iter(int, 1)), start)
            body = Body(None, endless)
        elif "big" in mods:
            total = int(mods["big"][0]) << 20
            def repeated(start):
                yield from skip_chunks((data for _ in range(total // len(data) + 1)), start)
            body = Body(total, lambda start: (c for c in self.cut(repeated(start), total - start)))
        else:
            body = file_body(data)
        if "id3" in mods:
            head, tag_len, tag_chunks = id3v2_picture_tag((int(mods["id3"][0]) << 20) - 64)
            inner = body
            def tagged(start):
                yield from skip_chunks(self.chain([head], tag_chunks(), inner.chunks(0)), start)
            body = Body(None if inner.length is None else tag_len + inner.length, tagged)
        if "skip" in mods:
            n, inner = int(mods["skip"][0]), body
            body = Body(None if inner.length is None else inner.length - n, lambda start: inner.chunks(start + n))
        return body

    @staticmethod
    def chain(*parts):
        for part in parts:
            yield from part

    @staticmethod
    def cut(chunks, n):
        for chunk in chunks:
            if n <= 0:
                return
            yield chunk[:n]
            n -= len(chunk)

    def send_body(self, mods, body):
        start, status, lines = 0, "HTTP/1.1 200 OK", [("Content-Type", "audio/mpeg")]
        length = body.length
        if "range" in mods and length is not None:
            asked = self.headers.get("Range", "")
            if asked.startswith("bytes=") and asked.endswith("-"):
                start = int(asked[6:-1])
            if start:
                status = "HTTP/1.1 206 Partial Content"
                lines.append(("Content-Range", "bytes %d-%d/%d" % (start, length - 1, length)))
        send = None if length is None else length - start  # what is sent
        announced = send
        if "halflength" in mods:
            send = announced = length // 2
        elif "drop" in mods:
            send = length // 2
        metaint = 0
        if "icy" in mods:
            status = "ICY 200 OK"
            lines = [("icy-name", "Tavolen test station"), ("icy-genre", "Test tones"), ("icy-br", "128"),
                     ("icy-pub", "0"), ("Content-Type", "audio/mpeg")]
            if self.headers.get("Icy-MetaData", "") == "1":
                metaint = METAINT
                lines.append(("icy-metaint", str(METAINT)))
            announced = None
        elif "nolength" in mods:
            announced = None
        if announced is not None:
            lines.append(("Content-Length", str(announced)))
        lines.append(("Connection", "close"))
        self.head(status, lines)

        chunks = body.chunks(start)
        if send is not None:
            chunks = self.cut(chunks, send)
        if metaint:
            chunks = self.with_metadata(chunks, metaint)
        pause = (float(mods["pause"][0]), int(mods["pause"][1])) if "pause" in mods else None
        trickle = float(mods["trickle"][0]) / 1000 if "trickle" in mods else None
        stop_at = time.monotonic() + float(mods["stop"][0]) if "stop" in mods else None
        sent = 0
        for chunk in chunks:
            while chunk:
                if pause and sent == pause[1]:
                    self.wfile.flush()
                    self.wait(pause[0])
                    pause = None
                piece = chunk
                if trickle is not None:
                    piece = chunk[:1]
                if pause and sent < pause[1] < sent + len(piece):
                    piece = chunk[: pause[1] - sent]
                self.wfile.write(piece)
                sent += len(piece)
                chunk = chunk[len(piece):]
                if trickle is not None:
                    self.wfile.flush()
                    self.wait(trickle)
                if stop_at is not None and time.monotonic() >= stop_at:
                    return
        self.wfile.flush()

    @staticmethod
    def with_metadata(chunks, metaint):
        """Audio bytes with a metadata block after every `metaint` of them (a title in the first)."""
        title = b"StreamTitle='Test tones';"
        first = True
        left = metaint
        for chunk in chunks:
            while chunk:
                piece = chunk[:left]
                yield piece
                chunk = chunk[len(piece):]
                left -= len(piece)
                if left == 0:
                    if first:
                        n = (len(title) + 15) // 16
                        yield bytes([n]) + title.ljust(n * 16, b"\0")
                        first = False
                    else:
                        yield b"\0"
                    left = metaint


httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
threading.Thread(target=httpd.serve_forever, daemon=True).start()

authorizer = DummyAuthorizer()
authorizer.add_anonymous(root)
FTPHandler.authorizer = authorizer
FTPHandler.log_prefix = ""
ftpd = FTPServer(("127.0.0.1", 0), FTPHandler)
threading.Thread(target=ftpd.serve_forever, kwargs={"handle_exit": False}, daemon=True).start()

with open(portfile + ".tmp", "w") as f:
    f.write("%d %d\n" % (httpd.server_address[1], ftpd.socket.getsockname()[1]))
os.replace(portfile + ".tmp", portfile)

deadline = time.time() + 600
while not os.path.exists(stopfile) and time.time() < deadline:
    time.sleep(0.1)
httpd.shutdown()
ftpd.close_all()
os.remove(portfile)
for leftover in (portfile + ".stats", portfile + ".stats.tmp"):
    if os.path.exists(leftover):
        os.remove(leftover)
