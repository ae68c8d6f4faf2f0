#!/usr/bin/env python3
"""The web gallery in a real browser: Chromium headless, driven through the DevTools
protocol on a pipe, against `vivograph serve` on a fixture folder.

  gallery_browser.py VIVOGRAPH [SCREENSHOT_DIR]

Checks: the gallery page lists every picture file of the folder (names escaped, the one
still being written first and marked); the chart page's image, read back from the
browser, has exactly the dots of the picture file, and its true aspect; a picture file
that turns up is listed within 2 s without a reload; while a picture file is being
written the live page shows more lines at a later look and the whole picture at the end,
dot for dot; a 390 x 844 screenshot of the gallery (and one of the chart page) is written
for a person to look at. Exit status 77: no chromium.
"""

import base64
import fcntl
import json
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import struct
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from settings_block import line_marker, settings_block  # noqa: E402

HEADER = (b"2\r\n2\r\n2\r\n4\r\n" + b'"\x1bJ\x18\r"\r\n' + b'"\x1b@"\r\n' + b'""\r\n' * 4 +
          b'"\x1b*\x04\x80\x02"\r\n' + b'""\r\n' * 2 + b'"1"\r\n"1"\r\n')
WIDTH = 640


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def chart_line(line, rng):
    """One line of a chart: isobars, a grid and some speckle; no byte 26 or 27."""
    out = bytearray()
    for x in range(WIDTH):
        byte = 0
        for k in range(8):
            y = line * 8 + k
            dark = (x % 80 < 2 or y % 64 < 2 or abs((x - 320) ** 2 / 400 + (y - 300) ** 2 / 300
                                                   - (y // 90 + 1) * 40) < 3 or rng.random() < 0.01)
            if dark:
                byte |= 0x80 >> k
        if byte in (0x1A, 0x1B):
            byte ^= 0x01
        out.append(byte)
    return bytes(out)


def picture(lines, seed):
    rng = random.Random(seed)
    graphics = [chart_line(i, rng) for i in range(lines)]
    marker = line_marker(settings_block(HEADER)[0])
    return HEADER + b"".join(marker + g for g in graphics), graphics


def dots(graphics):
    """Rows of 0/1 (1 dark), 8 a line, bit 7 of a byte the top row."""
    rows = []
    for g in graphics:
        for k in range(8):
            rows.append(bytes(1 if b & (0x80 >> k) else 0 for b in g))
    return rows


class Browser:
    """Chromium with the DevTools protocol on fds 3 and 4."""

    def __init__(self, profile):
        binary = shutil.which("chromium") or shutil.which("chromium-browser")
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        args = [binary, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--user-data-dir=" + profile, "--remote-debugging-pipe",
                "--window-size=1200,900", "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")

        def fds():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        self.proc = subprocess.Popen(args, preexec_fn=fds, pass_fds=(3, 4),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.session = None
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget",
                                 {"targetId": target, "flatten": True})["sessionId"]
        self.call("Page.enable")

    def call(self, method, params=None, timeout=60):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if self.session and not method.startswith("Target."):
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        end = time.time() + timeout
        while time.time() < end:
            while b"\0" in self.buffer:
                raw, self.buffer = self.buffer.split(b"\0", 1)
                reply = json.loads(raw)
                if reply.get("id") == self.next_id:
                    if "error" in reply:
                        fail("%s: %s" % (method, reply["error"]))
                    return reply.get("result", {})
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                fail("chromium went away")
            self.buffer += chunk
        fail("no answer to " + method)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True})
        if "exceptionDetails" in result:
            fail("script failed: %s" % result["exceptionDetails"])
        return result["result"].get("value")

    def open(self, url):
        self.call("Page.navigate", {"url": url})
        self.wait_for("document.readyState === 'complete'")

    def wait_for(self, condition, seconds=20):
        end = time.time() + seconds
        while time.time() < end:
            if self.evaluate("!!(%s)" % condition):
                return
            time.sleep(0.05)
        fail("the page never showed: " + condition)

    def screenshot(self, path, width, height):
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 2, "mobile": True})
        time.sleep(0.5)
        data = self.call("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        try:
            self.call("Browser.close", timeout=5)
        except SystemExit:
            pass
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


# The dots an image shows, read back from the browser at its own size: 1 where dark.
READ_IMAGE = """(async () => {
  const img = %s;
  const c = document.createElement('canvas');
  c.width = img.naturalWidth || img.width; c.height = img.naturalHeight || img.height;
  const g = c.getContext('2d');
  g.drawImage(img, 0, 0);
  const d = g.getImageData(0, 0, c.width, c.height).data;
  let bits = '';
  for (let i = 0; i < d.length; i += 4) bits += d[i] < 128 ? '1' : '0';
  return {width: c.width, height: c.height, bits: bits,
          shownWidth: img.getBoundingClientRect ? parseFloat(img.style.width) : 0,
          shownHeight: img.getBoundingClientRect ? parseFloat(img.style.height) : 0};
})()"""

# The live view's canvases stacked into one picture of the lines drawn so far.
READ_LIVE = """(async () => {
  const blocks = Array.from(document.querySelectorAll('#stage canvas'));
  const lines = Number((document.getElementById('status').textContent.match(/line (\\d+)/) ||
                        document.getElementById('status').textContent.match(/- (\\d+) lines/) ||
                        [0, 0])[1]);
  const c = document.createElement('canvas');
  c.width = blocks.length ? blocks[0].width : 0; c.height = lines * 8;
  const g = c.getContext('2d');
  blocks.forEach((b, i) => g.drawImage(b, 0, i * b.height));
  return %s;
})()"""


def read_image(browser, expression):
    return browser.evaluate(READ_IMAGE % expression)


def png_rows(path):
    """The rows of a 1-bit greyscale PNG as rows of 0/1 (1 dark)."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("%s is no PNG" % path)
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length = struct.unpack(">I", data[pos:pos + 4])[0]
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if (depth, colour) != (1, 0):
                fail("%s is not 1-bit greyscale" % path)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = (width + 7) // 8
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 1] if i else 0
            b, c = prev[i], (prev[i - 1] if i else 0)
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        rows.append(bytes(0 if line[x // 8] & (0x80 >> (x % 8)) else 1 for x in range(width)))
    return rows


def exported_rows(vivograph, work, name):
    """The rows of the PNG `vivograph export` makes of a picture file: the chart as every
    PNG of the program shows it (straightened)."""
    out = tempfile.mkdtemp(prefix="vivograph-export-")
    try:
        subprocess.run([vivograph, "export", os.path.join(work, name), "--output", out],
                       check=True, stdout=subprocess.DEVNULL)
        pngs = [n for n in os.listdir(out) if n.endswith(".PNG")]
        return png_rows(os.path.join(out, pngs[0]))
    finally:
        shutil.rmtree(out, ignore_errors=True)


def compare(got, graphics, what, rows=None):
    rows = rows if rows is not None else dots(graphics)
    if got["width"] != WIDTH or got["height"] != len(rows):
        fail("%s is %d x %d, not %d x %d" % (what, got["width"], got["height"], WIDTH, len(rows)))
    bits = got["bits"]
    for y, row in enumerate(rows):
        line = bits[y * WIDTH:(y + 1) * WIDTH]
        expected = "".join("1" if v else "0" for v in row)
        if line != expected:
            x = next(i for i in range(WIDTH) if line[i] != expected[i])
            fail("%s differs from the picture file at dot %d,%d" % (what, x, y))


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def main():
    if len(sys.argv) < 2:
        fail("usage: gallery_browser.py VIVOGRAPH [SCREENSHOT_DIR]")
    if not (shutil.which("chromium") or shutil.which("chromium-browser")):
        print("SKIP: no chromium (tools/install-dependencies installs it)")
        sys.exit(77)
    vivograph = os.path.abspath(sys.argv[1])
    shots = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="gallery-shots-")
    os.makedirs(shots, exist_ok=True)
    work = tempfile.mkdtemp(prefix="vivograph-gallery-")
    profile = tempfile.mkdtemp(prefix="vivograph-chromium-")
    server = None
    browser = None
    try:
        pictures = {}
        now = time.time()
        for i, (name, lines) in enumerate([("WX01.PCC", 60), ("WX02.PCC", 90), ("A&B <1>.PCC", 30),
                                           ("SURFACE.PCC", 120)]):
            data, graphics = picture(lines, i)
            with open(os.path.join(work, name), "wb") as f:
                f.write(data)
            os.utime(os.path.join(work, name), (now - 3600 * (i + 1),) * 2)
            pictures[name] = graphics
        with open(os.path.join(work, "notes.txt"), "w") as f:
            f.write("not a picture")
        port = free_port()
        server = subprocess.Popen([vivograph, "serve", work, "--listen", "127.0.0.1:%d" % port],
                                  stdout=subprocess.PIPE, text=True)
        first = server.stdout.readline().strip()
        if first != "Gallery at http://127.0.0.1:%d/" % port:
            fail("serve printed %r" % first)
        base = "http://127.0.0.1:%d" % port
        browser = Browser(profile)

        # The gallery lists every picture file, newest first, and nothing else.
        browser.open(base + "/")
        names = browser.evaluate(
            "Array.from(document.querySelectorAll('.picture .name')).map(e => e.textContent)")
        if names != ["WX01.PCC", "WX02.PCC", "A&B <1>.PCC", "SURFACE.PCC"]:
            fail("the gallery lists %r" % names)
        browser.wait_for("Array.from(document.querySelectorAll('.picture img'))"
                         ".every(i => i.complete && i.naturalWidth > 0)")
        browser.wait_for("document.querySelector('.local')")
        # A picture file that turns up is listed within 2 s, without a reload.
        data, _ = picture(10, 7)
        with open(os.path.join(work, "NEW.PCC"), "wb") as f:
            f.write(data)
        appeared = time.time()
        browser.wait_for("Array.from(document.querySelectorAll('.picture .name'))"
                         ".some(e => e.textContent === 'NEW.PCC')", 5)
        if time.time() - appeared > 2.0:
            fail("a new picture took %.1f s to be listed" % (time.time() - appeared))
        os.remove(os.path.join(work, "NEW.PCC"))
        browser.open(base + "/")
        browser.wait_for("Array.from(document.querySelectorAll('.picture img'))"
                         ".every(i => i.complete && i.naturalWidth > 0)")
        browser.wait_for("document.querySelector('.local')")
        browser.screenshot(os.path.join(shots, "gallery-390x844.png"), 390, 844)
        thumbs = browser.evaluate("Array.from(document.querySelectorAll('.picture img'))"
                                  ".map(i => i.getBoundingClientRect().width)")
        if min(thumbs) < 150:
            fail("thumbnails are only %r px wide on a phone" % thumbs)
        browser.call("Emulation.clearDeviceMetricsOverride")

        # The chart page shows the chart dot for dot as the export makes it (straightened),
        # with its true aspect (80 dpi across).
        browser.open(base + "/chart/WX02.PCC")
        browser.wait_for("document.getElementById('chart') && document.getElementById('chart').complete")
        got = read_image(browser, "document.getElementById('chart')")
        exported = exported_rows(vivograph, work, "WX02.PCC")
        compare(got, pictures["WX02.PCC"], "the chart page's image", exported)
        if abs(got["shownWidth"] - WIDTH * 72 / 80) > 0.5 or got["shownHeight"] != len(exported):
            fail("the chart is shown %r x %r" % (got["shownWidth"], got["shownHeight"]))
        href = browser.evaluate("document.getElementById('download').getAttribute('href')")
        if href != "/download/WX02.PCC":
            fail("the download link is %r" % href)
        # On a phone the chart fits the width at first.
        browser.screenshot(os.path.join(shots, "chart-390x844.png"), 390, 844)
        browser.open(base + "/chart/WX02.PCC")
        browser.wait_for("document.getElementById('chart') && document.getElementById('chart').complete")
        time.sleep(0.3)
        browser.screenshot(os.path.join(shots, "chart-390x844.png"), 390, 844)
        fitted = browser.evaluate("document.getElementById('chart').getBoundingClientRect().width")
        if abs(fitted - 390) > 2:
            fail("on a phone the chart is %r px wide, not the screen's 390" % fitted)
        browser.call("Emulation.clearDeviceMetricsOverride")

        # A picture being written, as a reception writes it: the writer's lock held, lines
        # appended one at a time.
        data, graphics = picture(200, 9)
        header_end = settings_block(data)[1]
        line_length = (len(data) - len(HEADER)) // 200
        live_path = os.path.join(work, "LIVE.PCC")
        writer = open(live_path, "wb", buffering=0)
        fcntl.flock(writer, fcntl.LOCK_EX)
        writer.write(data[:len(HEADER) + 40 * line_length])
        browser.open(base + "/")
        state = browser.evaluate("document.querySelector('.picture').className + ' ' + "
                                 "document.querySelector('.picture .name').textContent")
        if state != "picture arriving LIVE.PCC":
            fail("the picture being written is shown as %r" % state)
        browser.open(base + "/chart/LIVE.PCC")
        browser.wait_for("/line 40 /.test(document.getElementById('status').textContent)")
        written = 40
        for step in range(60):
            writer.write(data[len(HEADER) + written * line_length:
                              len(HEADER) + (written + 1) * line_length])
            written += 1
            time.sleep(0.02)
        browser.wait_for("/line %d /.test(document.getElementById('status').textContent)" % written)
        later = browser.evaluate(READ_LIVE % "lines")
        if later != written:
            fail("the live page shows %r lines of %d" % (later, written))
        writer.write(data[len(HEADER) + written * line_length:])
        fcntl.flock(writer, fcntl.LOCK_UN)
        writer.close()
        browser.wait_for("/complete - 200 lines/.test(document.getElementById('status').textContent)")
        got = browser.evaluate(READ_LIVE % """(() => {
          const d = g.getImageData(0, 0, c.width, c.height).data;
          let bits = '';
          for (let i = 0; i < d.length; i += 4) bits += d[i] < 128 ? '1' : '0';
          return {width: c.width, height: c.height, bits: bits};
        })()""")
        compare(got, graphics, "the live page's picture")
        browser.open(base + "/")
        browser.wait_for("document.querySelector('.picture.complete .name') && "
                         "Array.from(document.querySelectorAll('.picture .name'))"
                         ".some(e => e.textContent === 'LIVE.PCC')")
        print("PASS: gallery, chart page and live view in Chromium; screenshots in " + shots)
    finally:
        if browser:
            browser.close()
        if server:
            server.send_signal(signal.SIGTERM)
            server.wait(10)
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    main()
