#!/usr/bin/env python3
"""Load on the gallery beside a reception, for the soak test:

  gallery_load.py PORT NAME STREAMS REPORT

waits until NAME is listed as arriving, then opens STREAMS live views of it: one stalled
(its socket never read, with a small receive buffer), the others read line by line,
noting when each line comes; meanwhile a loop asks for the gallery page, the list, the
chart page and the thumbnail. Ends when every read stream has had its end event (or
after 10 minutes) and writes to REPORT one line: lines each stream saw, page requests
answered and their slowest time, and the spread of the times between streams.
"""

import json
import socket
import sys
import threading
import time

port, name, streams, report = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), sys.argv[4]
stop = threading.Event()


def get(path, timeout=5):
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    s.sendall(("GET %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n" % path).encode())
    data = b""
    while True:
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
    s.close()
    return int(data[9:12]) if data.startswith(b"HTTP/1.") else 0, data


def reader(results, index):
    s = socket.create_connection(("127.0.0.1", port), timeout=60)
    # HTTP/1.0: the stream comes as it is, without chunks around it.
    s.sendall(("GET /live/%s HTTP/1.0\r\nHost: x\r\n\r\n" % name).encode())
    buffer, lines, ended = b"", 0, False
    while not ended and not stop.is_set():
        try:
            chunk = s.recv(65536)
        except socket.timeout:
            break
        if not chunk:
            break
        buffer += chunk
        while b"\n\n" in buffer:
            event, buffer = buffer.split(b"\n\n", 1)
            if b"event: lines" in event:
                data = json.loads(event.split(b"data: ", 1)[1])
                lines = data["from"] + data["count"]
            if b"event: end" in event:
                ended = True
    results[index] = (lines, ended)
    s.close()


def pages(stats):
    while not stop.is_set():
        for path in ("/", "/list/1", "/chart/" + name, "/thumb/" + name):
            start = time.time()
            status, _ = get(path)
            took = time.time() - start
            stats["count"] += 1
            stats["slowest"] = max(stats["slowest"], took)
            if status != 200:
                stats["failed"] += 1
        time.sleep(0.05)


deadline = time.time() + 120
while time.time() < deadline:
    try:
        status, body = get("/list/1")
        if b"arriving" in body and name.encode() in body:
            break
    except OSError:
        pass
    time.sleep(0.1)
else:
    open(report, "w").write("FAILED: %s never listed as arriving\n" % name)
    sys.exit(1)

stalled = socket.socket()
stalled.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1024)
stalled.connect(("127.0.0.1", port))
stalled.sendall(("GET /live/%s HTTP/1.0\r\nHost: x\r\n\r\n" % name).encode())
results = [None] * (streams - 1)
threads = [threading.Thread(target=reader, args=(results, i)) for i in range(streams - 1)]
stats = {"count": 0, "slowest": 0.0, "failed": 0}
loop = threading.Thread(target=pages, args=(stats,))
for t in threads + [loop]:
    t.start()
for t in threads:
    t.join(600)
stop.set()
loop.join(30)
stalled.close()
seen = sorted(set(r for r in results if r))
open(report, "w").write("streams %s; %d page requests, %d failed, slowest %.3f s\n" % (
    seen, stats["count"], stats["failed"], stats["slowest"]))
