"""A station for end-to-end fault tests: the real program in a pseudo-terminal of its own,
with a second pseudo-terminal as the controller, played from here.

The controller side reads what the program sends (the wake-up and the set-up commands),
answers each "*" of the wake-up with its prompt, as a controller that is on does (unless
made silent), and writes the picture stream when told to: lines of the simulator's Epson geometry
(PRTYPE 2, GRAPHICS 4, a 7-byte marker and 640 graphics bytes) and its reset codes.
The terminal side answers the program's terminal queries, keeps everything it wrote,
and types keys.
"""

import fcntl
import os
import pty
import random
import re
import select
import signal
import struct
import subprocess
import termios
import threading
import time

MARKER = b"\r\n\x1b*\x04\x80\x02"
DOTS = 640
LINE_LENGTH = len(MARKER) + DOTS
RESET = b"\x1b@"

KEYS = {
    "F1": b"\x1bOP", "F2": b"\x1bOQ", "F3": b"\x1bOR", "F4": b"\x1bOS",
    "F5": b"\x1b[15~", "F6": b"\x1b[17~", "F10": b"\x1b[21~",
    "Enter": b"\r", "Esc": b"\x1b",
}

ESCAPES = re.compile(rb"\x1b(\[[0-?]*[ -/]*[@-~]|\][^\x07\x1b]*(\x07|\x1b\\)|P[^\x1b]*\x1b\\|[@-Z\\-_]|.)")


def picture_line(number, rng=None):
    """A picture line whose graphics bytes tell its number and never hold the reset codes."""
    rng = rng or random.Random(number)
    body = bytes((number >> 8) & 0xFF if i == 0 else number & 0xFF if i == 1
                 else rng.choice((0x00, 0xFF, 0x81, 0x18, 0x1A, 0x3C)) for i in range(DOTS))
    return MARKER + body


def stored(line):
    """A line as the picture file holds it: its bytes 26 become 24."""
    return line.replace(b"\x1a", b"\x18")


class Station:
    def __init__(self, program, sim, workdir, extra_args=(), controller_link=None,
                 silent=False):
        self.program = program
        self.silent = silent
        self.workdir = workdir
        os.makedirs(workdir, exist_ok=True)
        settings = os.path.join(workdir, "FAXCFG.DAT")
        if not os.path.exists(settings):
            subprocess.run([sim, "--write-settings", settings], check=True)
        self.header = open(settings, "rb").read()
        self.link = controller_link or os.path.join(workdir, "com1")
        self.controller = None
        self.plug()
        self.term_master, self.term_slave = pty.openpty()
        fcntl.ioctl(self.term_slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.termios_before = termios.tcgetattr(self.term_slave)
        self.screen = bytearray()
        self.commands = bytearray()
        self.lock = threading.Lock()
        self.stopping = False
        slave = self.term_slave

        def become_terminal_owner():
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
        self.process = subprocess.Popen(
            [program, "--com1", self.link, *extra_args], cwd=workdir, stdin=slave, stdout=slave,
            stderr=slave, preexec_fn=become_terminal_owner, env=env, close_fds=True,
            pass_fds=(slave,))
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    # --- the controller ---------------------------------------------------------------

    def plug(self):
        """Makes a new pseudo-terminal for the controller and points the link at it."""
        master, slave = pty.openpty()
        attrs = termios.tcgetattr(master)
        attrs[3] &= ~(termios.ECHO | termios.ICANON)
        termios.tcsetattr(master, termios.TCSANOW, attrs)
        name = os.ttyname(slave)
        # The program opens the device by the link; this side keeps the master only.
        self.controller_slave_name = name
        tmp = self.link + ".new"
        if os.path.lexists(tmp):
            os.unlink(tmp)
        os.symlink(name, tmp)
        os.replace(tmp, self.link)
        self.controller = master
        self._controller_slave = slave

    def wait_opened(self, timeout=10):
        """Waits until the program has opened the controller's line: its raw settings
        (no signals, no echo) stand on the pseudo-terminal then."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            if not termios.tcgetattr(self.controller)[3] & termios.ISIG:
                return
            self._check_alive()
            time.sleep(0.05)
        raise TimeoutError("the program never opened the controller's line again")

    def unplug(self):
        """The controller's cable pulled: its side of the line closes and its device node
        goes, as a USB adapter's does (the program opens the link again on every retry, and a
        pseudo-terminal's number may be another test's by then)."""
        master, self.controller = self.controller, None
        try:
            if os.path.lexists(self.link):
                os.unlink(self.link)
        except OSError:
            pass  # a folder made read-only by the test keeps its link
        os.close(master)
        os.close(self._controller_slave)

    def send(self, data, chunk=4096, pace=0.0):
        view = memoryview(data)
        while view:
            _, ready, _ = select.select([], [self.controller], [], 5)
            if not ready:
                raise TimeoutError("the program reads nothing from the controller")
            n = os.write(self.controller, view[:chunk])
            view = view[n:]
            if pace:
                time.sleep(pace)

    def send_lines(self, lines, every=0.03, stop=None):
        """Sends picture lines one at a time, as the controller does (much faster than
        1200 baud, but each line in a pass of its own). Returns how many went out."""
        for i, line in enumerate(lines):
            if stop is not None and stop():
                return i
            self.send(line)
            time.sleep(every)
        return len(lines)

    def wait_command(self, text, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            with self.lock:
                if text in self.commands:
                    return True
            self._check_alive()
            time.sleep(0.02)
        raise TimeoutError("the program never sent %r; sent %r" % (text, bytes(self.commands)[-200:]))

    # --- the terminal -----------------------------------------------------------------

    def _read(self):
        while not self.stopping:
            fds = [self.term_master] + ([self.controller] if self.controller is not None else [])
            try:
                ready, _, _ = select.select(fds, [], [], 0.05)
            except (OSError, ValueError):
                continue
            for fd in ready:
                try:
                    data = os.read(fd, 65536)
                except OSError:
                    data = b""
                if fd == self.term_master:
                    if not data:
                        return
                    with self.lock:
                        self.screen += data
                    if b"\x1b[c" in data:
                        os.write(self.term_master, b"\x1b[?62;22c")
                elif data:
                    with self.lock:
                        self.commands += data
                    if b"*" in data and not self.silent:
                        try:
                            os.write(fd, b"\r\ncmd:")
                        except OSError:
                            pass

    def text(self):
        with self.lock:
            raw = bytes(self.screen)
        return ESCAPES.sub(b"", raw).decode("utf-8", "replace")

    def written(self):
        with self.lock:
            return bytes(self.screen)

    def mark(self):
        with self.lock:
            return len(self.screen)

    def wait_text(self, text, timeout=20, since=0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            with self.lock:
                raw = bytes(self.screen[since:])
            if text in ESCAPES.sub(b"", raw).decode("utf-8", "replace"):
                return True
            self._check_alive()
            time.sleep(0.02)
        raise TimeoutError("no %r on the screen; last: %r" % (text, self.text()[-400:]))

    def keys(self, *names, gap=0.15):
        for name in names:
            data = KEYS.get(name, name.encode() if isinstance(name, str) else name)
            os.write(self.term_master, data)
            # A lone Esc is told from a sequence by the pause after it.
            time.sleep(0.6 if data == b"\x1b" else gap)

    def type_line(self, text):
        data = text.encode("latin-1") if isinstance(text, str) else text
        for i in range(0, len(data), 64):
            os.write(self.term_master, data[i:i + 64])
            time.sleep(0.01)
        time.sleep(0.1)
        os.write(self.term_master, b"\r")
        time.sleep(0.15)

    def _check_alive(self):
        if self.process.poll() is not None:
            raise RuntimeError("the program ended (status %s); screen: %r"
                               % (self.process.returncode, self.text()[-400:]))

    # --- the program ------------------------------------------------------------------

    def main_menu(self, timeout=30, since=0):
        self.wait_text("F2) RECEIVE VIVOGRAPH PICTURES", timeout, since)

    def start_reception(self, name="WX", log="N", wait="Y",
                        destination=("F1", "F1) RECEIVE TO DISK")):
        """Main menu to a reception that waits for the next picture; `destination` is the
        key of the receive menu and the text of its line (disk alone by default)."""
        with self.lock:
            self.commands.clear()
        # The terminal gets only the cells that change, so the texts looked for are
        # the parts that differ from the screen before.
        key, text = destination
        at = self.mark()
        self.keys("F2")
        self.wait_text(text, since=at)
        at = self.mark()
        self.keys(key)
        self.wait_text("ENTER THE FILE NAME", since=at)
        at = self.mark()
        self.type_line(name)
        self.wait_text("AUTOMATICALLY LOG", since=at)
        at = self.mark()
        self.keys(log)
        self.wait_text("WAIT FOR THE NEXT", since=at)
        self.keys(wait)
        self.wait_command(b"TRANS")
        # The program is in the receive loop once TRANS has gone out.
        time.sleep(0.3)

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.process.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def peak_rss_kib(self):
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def signal(self, sig):
        self.process.send_signal(sig)

    def wait_end(self, timeout=5):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def terminal_restored(self):
        return termios.tcgetattr(self.term_slave) == self.termios_before

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stopping = True
        self.reader.join(1)
        for fd in (self.term_master, self.term_slave):
            try:
                os.close(fd)
            except OSError:
                pass
        if self.controller is not None:
            self.unplug()

    def picture(self, name):
        path = os.path.join(self.workdir, name)
        return open(path, "rb").read() if os.path.exists(path) else None
