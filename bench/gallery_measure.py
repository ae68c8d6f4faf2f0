#!/usr/bin/env python3
"""Measures a serving gallery (`vivograph serve`) from outside and prints its figures:

  bench/gallery_measure.py VIVOGRAPH [LINES]

- idle: CPU time and wake-ups (context switches of all its threads) over 10 s with no
  client at all;
- line latency: a writer holding the writer's lock appends LINES lines (default 500) to a
  picture file 20 ms apart, as a reception writes them; a live view reads them; the time
  from each write to its line's event, p50 / p99 / max;
- memory: resident size with 64 connections open (16 live views of the file being
  written, 48 kept-open connections that have each fetched the gallery page and a
  thumbnail), and the peak.
"""

import fcntl
import json
import os
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from gallery_browser import HEADER, picture  # noqa: E402


def proc_cpu(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wakeups(pid):
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        for line in open("/proc/%d/task/%s/status" % (pid, task)):
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                total += int(line.split()[1])
    return total


def memory(pid):
    values = {}
    for line in open("/proc/%d/status" % pid):
        if line.startswith(("VmRSS", "VmHWM")):
            values[line.split(":")[0]] = int(line.split()[1]) / 1024
    return values


def connect(port, request):
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(request.encode())
    return s


def main():
    vivograph = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 500
    work = tempfile.mkdtemp(prefix="gallery-measure-")
    for i in range(20):
        data, _ = picture(100, i)
        open(os.path.join(work, "WX%02d.PCC" % i), "wb").write(data)
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    server = subprocess.Popen([vivograph, "serve", work, "--listen", "127.0.0.1:%d" % port],
                              stdout=subprocess.PIPE, text=True)
    server.stdout.readline()
    pid = server.pid
    try:
        time.sleep(1)
        cpu, woke = proc_cpu(pid), wakeups(pid)
        time.sleep(10)
        print("idle 10 s: %.3f s CPU, %d wake-ups" % (proc_cpu(pid) - cpu, wakeups(pid) - woke),
              flush=True)

        data, _ = picture(count + 1, 99)
        header = len(HEADER)
        line_length = (len(data) - header) // (count + 1)
        writer = open(os.path.join(work, "LIVE.PCC"), "wb", buffering=0)
        fcntl.flock(writer, fcntl.LOCK_EX)
        writer.write(data[:header + line_length])
        view = connect(port, "GET /live/LIVE.PCC HTTP/1.0\r\n\r\n")
        view.settimeout(5)
        buffer = b""

        def wait_for(line):
            nonlocal buffer
            while True:
                while b"\n\n" in buffer:
                    event, buffer = buffer.split(b"\n\n", 1)
                    if b"event: lines" in event:
                        d = json.loads(event.split(b"data: ", 1)[1])
                        if d["from"] + d["count"] > line:
                            return
                chunk = view.recv(65536)
                if not chunk:
                    raise SystemExit("the live view ended early")
                buffer += chunk

        wait_for(0)
        delays = []
        for i in range(1, count + 1):
            start = time.time()
            writer.write(data[header + i * line_length:header + (i + 1) * line_length])
            wait_for(i)
            delays.append((time.time() - start) * 1000)
            time.sleep(0.02)
        delays.sort()
        print("line latency over %d lines: p50 %.2f ms, p99 %.2f ms, max %.2f ms" % (
            count, delays[len(delays) // 2], delays[int(len(delays) * 0.99)], delays[-1]))

        views = [connect(port, "GET /live/LIVE.PCC HTTP/1.0\r\n\r\n") for _ in range(15)]
        pages = []
        for i in range(48):
            c = connect(port, "GET / HTTP/1.1\r\nHost: x\r\n\r\nGET /thumb/WX%02d.PCC HTTP/1.1\r\n"
                              "Host: x\r\n\r\n" % (i % 20))
            pages.append(c)
        time.sleep(1)
        for c in pages:
            c.settimeout(2)
            try:
                c.recv(1 << 20)
            except socket.timeout:
                pass
        m = memory(pid)
        print("64 connections open: resident %.1f MB, peak %.1f MB" % (m["VmRSS"], m["VmHWM"]))
        for c in views + pages + [view]:
            c.close()
        fcntl.flock(writer, fcntl.LOCK_UN)
        writer.close()
    finally:
        server.terminate()
        server.wait(10)
        subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
