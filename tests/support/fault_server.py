#!/usr/bin/env python3
"""A misbehaving web server on 127.0.0.1 for the network fault tests.

Usage: fault_server.py PORTS_FILE LOG_FILE [--cert CERT --key KEY] [--watch-stdin]
                      [--endless-header-bytes N] [--paced-header-rate N]

Writes "PLAIN TLS REFUSED" to PORTS_FILE once it listens: PLAIN serves HTTP, TLS serves
HTTPS with the given certificate (0 without one), and REFUSED is bound but never listens,
so a connection to it is refused. Each request's fault is the first path segment that
names one (see FAULTS); a path naming none is answered like "ok". "to_http" and
"to_https" redirect to the same path on the plain or the TLS port, "ok" in the fault's place. Every request read is
logged to LOG_FILE as "SCHEME FAULT METHOD TARGET BODY", every failed TLS handshake as
"https handshake-failed". With --watch-stdin the server ends when its standard input
closes, so it cannot outlive the test that started it.
"""
import gzip
import os
import socket
import ssl
import struct
import sys
import threading
import time

# Bodies a careless client would take for a good answer.
GOOD = b'{"announcements": [{"message": "fresh from the server"}]}'
NOT_UTF8 = b'{"announcements": [{"message": "caf\xe9 \xff\xfe"}]}'
CUT_SHORT = b'{"announcements": [{"message": "cut short"'
BIG = b'{"announcements": [{"message": "' + b"x" * (2 * 1024 * 1024) + b'"}]}'
# Within the body's cap, but 200 000 values: memory, not bytes.
MANY_VALUES = b'{"announcements": [' + b",".join([b"{}"] * 200000) + b']}'

FAULTS = ("ok", "silent", "headers", "stall_body", "reset", "status500", "loop",
          "not_utf8", "invalid_json", "big", "endless_header", "drip", "many_values",
          "gzip", "big_headers", "early_hints", "slow_body", "slow_head", "paced_header",
          "to_http", "to_https")
# Where "to_http" and "to_https" send the client: the same host and target on the plain or
# the TLS port, "ok" for the fault.
PORTS = {}
# Replies that are unusual but sound, each with the good body.
# 80 KB of header fields, as some CDNs and their cookies send.
BIG_HEADERS = b"".join(b"Set-Cookie: c%d=%s\r\n" % (i, b"a" * 1000) for i in range(80))
# How much of the endless header is sent before it goes silent; 0, the default, for a
# header that never ends. Qt's reader holds all of it and, while the bytes come faster than
# it reads, never sees an abort: only the end of the request's process stops it.
# --endless-header-bytes N changes it.
ENDLESS_HEADER_BYTES = 0
# Bytes per second of "paced_header"; --paced-header-rate N changes it.
PACED_HEADER_RATE = 32 * 1024

log_lock = threading.Lock()


def log(path, line):
    with log_lock, open(path, "ab") as f:
        f.write(line + b"\n")


def reply(status, body, extra=b""):
    return (b"HTTP/1.1 %d X\r\nContent-Type: application/json\r\nContent-Length: %d\r\n"
            b"Connection: close\r\n%s\r\n" % (status, len(body), extra)) + body


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return None
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value)
    while len(body) < length:
        chunk = conn.recv(65536)
        if not chunk:
            break
        body += chunk
    host = b"127.0.0.1"
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"host":
            host = value.strip()
    return head.split(b"\r\n")[0], body, host


def hold(conn):
    """Says nothing more and keeps the connection until the client gives up."""
    while conn.recv(65536):
        pass


def fault_of(target):
    for segment in target.split(b"?")[0].split(b"/"):
        if segment.decode("latin-1") in FAULTS:
            return segment.decode("latin-1")
    return "ok"


def serve(conn, scheme, log_path):
    request = read_request(conn)
    if request is None:
        return
    line, body, host = request
    method, target = (line.split(b" ") + [b"", b""])[:2]
    fault = fault_of(target)
    log(log_path, b"%s %s %s %s %s" % (scheme, fault.encode(), method, target,
                                       body.replace(b"\n", b" ")))
    if fault == "silent":
        hold(conn)
    elif fault == "headers":
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                     b"Content-Length: 1000\r\n\r\n")
        hold(conn)
    elif fault == "stall_body":
        conn.sendall(reply(200, GOOD)[:-10])
        hold(conn)
    elif fault == "reset":
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                     b"Content-Length: 100000\r\n\r\n" + GOOD[:-3] + b" " * 50000)
        # Linger 0: close sends RST instead of FIN.
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    elif fault == "status500":
        conn.sendall(reply(500, GOOD))
    elif fault == "loop":
        conn.sendall(reply(302, b"", b"Location: " + target + b"\r\n"))
    elif fault in ("to_http", "to_https"):
        to = fault[3:].encode()
        location = b"%s://%s:%d%s" % (to, host.rsplit(b":", 1)[0], PORTS[to],
                                      target.replace(fault.encode(), b"ok"))
        conn.sendall(reply(302, b"", b"Location: " + location + b"\r\n"))
    elif fault == "not_utf8":
        conn.sendall(reply(200, NOT_UTF8))
    elif fault == "invalid_json":
        conn.sendall(reply(200, CUT_SHORT))
    elif fault == "big":
        conn.sendall(reply(200, BIG))
    elif fault == "many_values":
        conn.sendall(reply(200, MANY_VALUES))
    elif fault == "endless_header":
        # One header line that does not end, as fast as the client takes it.
        # Logged once the client has closed the connection.
        conn.sendall(b"HTTP/1.1 200 OK\r\nX-Big: ")
        filler = b"a" * 65536
        sent = 0
        try:
            while ENDLESS_HEADER_BYTES == 0 or sent < ENDLESS_HEADER_BYTES:
                conn.sendall(filler)
                sent += len(filler)
        except OSError:
            log(log_path, b"%s endless_header closed %s" % (scheme, target))
            return
        # Then silence, not a close: a close before the head has ended makes Qt send the
        # request again.
        hold(conn)
    elif fault == "paced_header":
        # A header line that never ends, at 32 KiB/s by default: far slower than the client
        # reads, as over a real link, so its socket runs dry between writes. Logged once
        # the client has closed the connection.
        conn.sendall(b"HTTP/1.1 200 OK\r\nX-Big: ")
        filler = b"a" * 16384
        try:
            while True:
                conn.sendall(filler)
                time.sleep(len(filler) / PACED_HEADER_RATE)
        except OSError:
            log(log_path, b"%s paced_header closed %s" % (scheme, target))
    elif fault == "drip":
        # A body that comes one byte a second and never ends: never silent long enough
        # for a time-out.
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                     b"Content-Length: 1000000\r\n\r\n")
        while True:
            conn.sendall(b" ")
            time.sleep(1)
    elif fault == "gzip":
        # Compressed whether or not the client asked for it, as some caches do.
        conn.sendall(reply(200, gzip.compress(GOOD), b"Content-Encoding: gzip\r\n"))
    elif fault == "big_headers":
        conn.sendall(reply(200, GOOD, BIG_HEADERS))
    elif fault == "early_hints":
        conn.sendall(b"HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n" +
                     reply(200, GOOD))
    elif fault == "slow_head":
        # The head a byte every 100 ms (about 9 s), then the good body at once.
        whole = reply(200, GOOD)
        body_at = len(whole) - len(GOOD)
        for i in range(body_at):
            conn.sendall(whole[i:i + 1])
            time.sleep(0.1)
        conn.sendall(whole[body_at:])
    elif fault == "slow_body":
        # A byte every 100 ms: about 6 s in all, longer than any single wait for data may
        # last but well inside the whole exchange's deadline.
        whole = reply(200, GOOD)
        body_at = len(whole) - len(GOOD)
        conn.sendall(whole[:body_at])
        for i in range(body_at, len(whole)):
            conn.sendall(whole[i:i + 1])
            time.sleep(0.1)
    else:
        conn.sendall(reply(200, GOOD))


def handle(conn, tls, log_path):
    try:
        if tls is not None:
            try:
                conn = tls.wrap_socket(conn, server_side=True)
            except (ssl.SSLError, OSError):
                log(log_path, b"https handshake-failed")
                return
        serve(conn, b"https" if tls is not None else b"http", log_path)
    except OSError:
        pass  # the client gave up or was reset; either is its business
    finally:
        conn.close()


def accept_loop(server, tls, log_path):
    while True:
        conn, _ = server.accept()
        threading.Thread(target=handle, args=(conn, tls, log_path), daemon=True).start()


def listener():
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    s.listen(128)
    return s


def main():
    global ENDLESS_HEADER_BYTES, PACED_HEADER_RATE
    args = sys.argv[1:]
    watch_stdin = "--watch-stdin" in args
    cert = args[args.index("--cert") + 1] if "--cert" in args else None
    key = args[args.index("--key") + 1] if "--key" in args else None
    if "--endless-header-bytes" in args:
        ENDLESS_HEADER_BYTES = int(args[args.index("--endless-header-bytes") + 1])
    if "--paced-header-rate" in args:
        PACED_HEADER_RATE = int(args[args.index("--paced-header-rate") + 1])
    ports_path, log_path = args[0], args[1]
    open(log_path, "ab").close()

    plain = listener()
    threading.Thread(target=accept_loop, args=(plain, None, log_path), daemon=True).start()
    tls_port = 0
    if cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        secure = listener()
        tls_port = secure.getsockname()[1]
        threading.Thread(target=accept_loop, args=(secure, context, log_path),
                         daemon=True).start()
    PORTS.update({b"http": plain.getsockname()[1], b"https": tls_port})
    refused = socket.socket()
    refused.bind(("127.0.0.1", 0))  # held, never listening

    with open(ports_path + ".tmp", "w") as f:
        f.write("%d %d %d\n" % (plain.getsockname()[1], tls_port, refused.getsockname()[1]))
    os.rename(ports_path + ".tmp", ports_path)
    if watch_stdin:
        sys.stdin.buffer.read()
        os._exit(0)
    threading.Event().wait()


if __name__ == "__main__":
    main()
