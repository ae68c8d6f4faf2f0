#!/usr/bin/env python3
"""Faults a receiving station meets, on the real program with a pseudo-terminal as the
controller: signals and SIGKILL in the middle of a logged picture, the controller
unplugged and plugged in again, the disk full, line noise, bad picture files and hostile names.

Usage: faults.py VIVOGRAPH SCENARIO [--trials N] [--seed S] [--jobs J] [--quiet]
       (VIVOGRAPH_BUILD_DIR names the build folder, for the simulator)
Scenarios: signals, sigkill, unplug, replug, disk-full, garbage, bad-files, export, names,
printer-signal, printer-stall, printer-dead, precious, links, two-programs, big-export,
export-stop.
Each trial prints one line; the last line sums them up. Exit status 1 when a trial
failed, 77 when the scenario cannot run on this machine (said why).
"""

import argparse
import concurrent.futures
import fcntl
import os
import pty
import random
import re
import shutil
import signal
import subprocess
import struct
import sys
import tempfile
import termios
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from station import (ESCAPES, LINE_LENGTH, RESET, Station, picture_line, stored)  # noqa: E402

SKIP = 77
# How long a line sent may still be on its way to the program (in the pseudo-terminal or
# the serial reader's buffer) when a signal ends it.
TRANSIT_SECONDS = 0.5


class Failed(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failed(what)


def whole_lines(pcc, header, lines):
    """How many of `lines` the picture file holds, checking that it is the header and
    then those lines exactly; a partial line at the end is returned as its length."""
    check(pcc is not None, "no picture file")
    check(pcc[:len(header)] == header, "the file does not begin with the settings")
    body = pcc[len(header):]
    k, rest = divmod(len(body), LINE_LENGTH)
    expected = b"".join(stored(line) for line in lines[:k])
    check(body[:k * LINE_LENGTH] == expected, "the lines in the file are not the lines sent")
    return k, rest


def receive_whole(s, name, first, count, what):
    """A reception of `count` new lines to NAME.PCC, from the main menu back to it; fails
    unless the file holds every one of them whole."""
    s.start_reception(name=name)
    lines = [picture_line(first + i) for i in range(count)]
    at = s.mark()
    s.send_lines(lines)
    time.sleep(0.2)
    s.send(RESET)
    s.main_menu(since=at)
    kept, rest = whole_lines(s.picture(name + ".PCC"), s.header, lines)
    check((kept, rest) == (count, 0), "%s kept %d lines" % (what, kept))


class Trial:
    def __init__(self, args, name, workdir=None, extra=()):
        self.dir = workdir or tempfile.mkdtemp(prefix="vivograph-fault-")
        self.own_dir = workdir is None
        self.station = Station(args.program, args.sim, self.dir, extra)
        self.name = name

    def __enter__(self):
        return self.station

    def __exit__(self, *exc):
        self.station.close()
        if self.own_dir:
            shutil.rmtree(self.dir, ignore_errors=True)


def streaming(station, lines, every):
    """Sends lines in the background until told to stop; returns the thread, the stop
    flag and the count of lines that went out whole."""
    state = {"sent": 0, "stop": False, "times": []}

    def run():
        for line in lines:
            if state["stop"]:
                return
            try:
                station.send(line)
            except (OSError, TimeoutError):
                return
            state["sent"] += 1
            state["times"].append(time.time())
            time.sleep(every)

    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    return thread, state


# --- scenarios ---------------------------------------------------------------------------

def trial_signal(args, rng, sig):
    with Trial(args, "signal") as s:
        s.main_menu()
        s.start_reception()
        lines = [picture_line(i, random.Random(i)) for i in range(200)]
        thread, state = streaming(s, lines, 0.02)
        delay = rng.uniform(0.0, 2.0)
        time.sleep(delay)
        s.signal(sig)
        signalled = time.time()
        status = s.wait_end(5)
        took = time.time() - signalled
        state["stop"] = True
        thread.join(2)
        check(status is not None, "the program did not end within 5 s of the signal")
        check(took < 1.0, "the program took %.2f s to end" % took)
        k, rest = whole_lines(s.picture("WX.PCC"), s.header, lines)
        check(rest == 0, "the file ends with %d bytes of a line" % rest)
        check(k <= state["sent"], "more lines in the file than were sent")
        # Lines still on their way when the signal came (the serial reader takes a fast
        # stream in bursts) may be missing; every line before them is in the file.
        in_transit = sum(1 for t in state["times"] if t > signalled - TRANSIT_SECONDS) + 1
        check(state["sent"] - k <= in_transit, "%d lines sent are not in the file (%d were on "
              "their way)" % (state["sent"] - k, in_transit))
        check(s.terminal_restored(), "the terminal settings were not restored")
        # The screen is given back: attributes reset and the cursor shown.
        check(b"\x1b[?25h" in s.written()[-400:], "the cursor was not shown again")
        return "%s %.2f s into the picture: %d of %d lines sent are in the file, ended in " \
               "%.2f s, terminal restored" % (signal.Signals(sig).name, delay, k, state["sent"], took)


def scenario_signals(args):
    rng = random.Random(args.seed)
    sigs = [signal.SIGHUP, signal.SIGTERM, signal.SIGINT]
    plan = [(random.Random(rng.random()), sigs[i % 3]) for i in range(args.trials)]
    return run_trials(args, [lambda r=r, sig=sig: trial_signal(args, r, sig) for r, sig in plan])


def scenario_sigkill(args):
    def one(seed):
        rng = random.Random(seed)
        work = tempfile.mkdtemp(prefix="vivograph-fault-")
        try:
            lines = [picture_line(i, random.Random(i)) for i in range(200)]
            with Trial(args, "sigkill", work) as s:
                s.main_menu()
                s.start_reception()
                thread, state = streaming(s, lines, 0.02)
                time.sleep(rng.uniform(0.2, 2.0))
                s.signal(signal.SIGKILL)
                killed = time.time()
                s.wait_end(5)
                state["stop"] = True
                thread.join(2)
                sent = state["sent"]
                k, rest = whole_lines(s.picture("WX.PCC"), s.header, lines)
                # The line being written may be cut, and those still on their way may be
                # missing; every line before them is whole.
                check(k <= sent, "more lines than sent")
                in_transit = sum(1 for t in state["times"] if t > killed - TRANSIT_SECONDS) + 1
                check(sent - k <= in_transit, "%d lines sent are not in the file" % (sent - k))
                lost = sent - k
            settings = open(os.path.join(work, "FAXCFG.DAT"), "rb").read()
            # The next start in the same folder: settings as they were, a new picture whole.
            with Trial(args, "restart", work) as s:
                s.main_menu()
                check(open(os.path.join(work, "FAXCFG.DAT"), "rb").read() == settings,
                      "the settings file changed")
                receive_whole(s, "WY", first=1000, count=5, what="the next reception")
                s.keys("F10")
                check(s.wait_end(5) == 0, "the next run did not end normally")
            return "SIGKILL: %d of %d lines whole, %d bytes of a cut line, %d line(s) not in " \
                   "the file; next start unharmed" % (k, sent, rest, lost)
        finally:
            shutil.rmtree(work, ignore_errors=True)

    rng = random.Random(args.seed)
    return run_trials(args, [lambda x=rng.random(): one(x) for _ in range(args.trials)])


def scenario_unplug(args):
    def one():
        lines = [picture_line(i) for i in range(300)]
        with Trial(args, "unplug") as s:
            s.main_menu()
            s.start_reception()
            thread, state = streaming(s, lines, 0.02)
            time.sleep(1.0)
            state["stop"] = True
            thread.join(2)
            sent = state["sent"]
            time.sleep(0.3)
            s.unplug()
            at = s.mark()
            # A second for the program to notice, then five seconds measured.
            time.sleep(1.0)
            cpu0, t0 = s.cpu_seconds(), time.time()
            time.sleep(5.0)
            cpu = (s.cpu_seconds() - cpu0) / (time.time() - t0)
            check(cpu < 0.05, "the program uses %.0f %% of a CPU with the controller gone" % (cpu * 100))
            k, rest = whole_lines(s.picture("WX.PCC"), s.header, lines)
            check(rest == 0 and k == sent, "the file holds %d of %d lines (+%d bytes)" % (k, sent, rest))
            check(len(s.written()) > at, "nothing was reported")
            # Reported with a sentence that says what failed; Esc ends the report at once.
            s.wait_text("ESC GIVES UP", timeout=5, since=at)
            sentence = ESCAPES.sub(b"", s.written()[at:]).decode("utf-8", "replace")
            sentence = sentence[max(0, sentence.find("ESC GIVES UP") - 90):
                                sentence.find("ESC GIVES UP") + 12].strip()
            check("DISCONNECTED" in sentence, "the report %r does not say the device was "
                  "disconnected" % sentence)
            esc_at = s.mark()
            esc_time = time.time()
            s.keys("Esc")
            s.main_menu(timeout=1.5, since=esc_at)
            esc_seconds = time.time() - esc_time
            # The device back (a new pseudo-terminal behind the same name): a new reception.
            s.plug()
            receive_whole(s, "WZ", first=500, count=4, what="the reception after the replug")
            s.keys("F10")
            check(s.wait_end(5) == 0, "the program did not end normally")
            return "unplugged after %d lines: all %d kept, CPU %.1f %% while unplugged, reported " \
                   "as %r, Esc to the menu in %.1f s, a new reception whole" % (
                       sent, k, cpu * 100, sentence, esc_seconds)

    return run_trials(args, [one] * args.trials)


def scenario_replug(args):
    """The controller unplugged in the middle of a picture and plugged in again (a new
    pseudo-terminal behind the same link): the reception goes on by itself into the same
    picture file, which then holds every line sent before the unplug and after the replug."""
    def one():
        before = [picture_line(i) for i in range(40)]
        after = [picture_line(100 + i) for i in range(60)]
        with Trial(args, "replug") as s:
            s.main_menu()
            s.start_reception()
            sent = s.send_lines(before, every=0.01)
            time.sleep(0.5)
            s.unplug()
            at = s.mark()
            s.wait_text("DEVICE DISCONNECTED", timeout=10, since=at)
            # A few retries without the controller, each opening the link in vain.
            time.sleep(5.0)
            s.plug()
            replugged = time.time()
            # A retry opens the new line; what the controller sends from then on counts.
            s.wait_opened(timeout=10)
            reopened = time.time() - replugged
            s.send_lines(after, every=0.01)
            time.sleep(0.3)
            s.send(RESET)
            s.main_menu(timeout=20, since=at)
            back = time.time() - replugged
            k, rest = whole_lines(s.picture("WX.PCC"), s.header, before[:sent] + after)
            check(rest == 0 and k == sent + len(after),
                  "the file holds %d of the %d lines sent (+%d bytes)" % (k, sent + len(after), rest))
            s.keys("F10")
            check(s.wait_end(5) == 0, "the program did not end normally")
            return "%d lines before the unplug and %d after the replug, all in WX.PCC; the " \
                   "line opened again %.1f s after the replug, the picture ended %.1f s after " \
                   "it" % (sent, len(after), reopened, back)

    return run_trials(args, [one] * args.trials)


def mount_small_disk(size_kib):
    if os.geteuid() != 0:
        return None, "not root: a small tmpfs cannot be mounted"
    path = tempfile.mkdtemp(prefix="vivograph-full-")
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%dk" % size_kib, "tmpfs", path],
                       capture_output=True, text=True)
    if r.returncode != 0:
        os.rmdir(path)
        return None, "mount failed: " + r.stderr.strip()
    return path, None


def unmount(path):
    subprocess.run(["umount", path], capture_output=True)
    os.rmdir(path)


def fill(path, name="FILLER"):
    """Fills the disk to its last byte."""
    fd = os.open(os.path.join(path, name), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        for size in (65536, 4096, 1):
            try:
                while True:
                    os.write(fd, b"\0" * size)
            except OSError:
                pass
    finally:
        os.close(fd)


def scenario_disk_full(args):
    disk, why = mount_small_disk(256)
    if disk is None:
        print("SKIPPED LOUDLY: disk-full faults need root and tmpfs (%s)" % why)
        return None
    try:
        def picture_trial():
            work = os.path.join(disk, "station")
            os.makedirs(work)
            lines = [picture_line(i) for i in range(60)]
            try:
                with Trial(args, "disk-full", work) as s:
                    s.main_menu()
                    s.start_reception()
                    s.send_lines(lines[:10], every=0.05)
                    fill(disk)
                    thread, state = streaming(s, lines[10:40], 0.05)
                    # The report of the full disk comes once a line cannot be written.
                    time.sleep(4.0)
                    at_cure = (len(s.picture("WX.PCC")) - len(s.header)) // LINE_LENGTH
                    os.unlink(os.path.join(disk, "FILLER"))
                    thread.join(10)
                    time.sleep(0.5)
                    rest_sent = s.send_lines(lines[40:], every=0.05)
                    time.sleep(0.3)
                    at = s.mark()
                    s.send(RESET)
                    s.main_menu(since=at)
                    pcc = s.picture("WX.PCC")
                    check(pcc[:len(s.header)] == s.header, "the header is damaged")
                    body = pcc[len(s.header):]
                    check(len(body) % LINE_LENGTH == 0, "the file is not whole lines")
                    got = [body[i:i + LINE_LENGTH] for i in range(0, len(body), LINE_LENGTH)]
                    want = [stored(x) for x in lines]
                    # Whole lines, in order, none twice, every line after the cure.
                    positions = [want.index(g) for g in got]
                    check(positions == sorted(set(positions)), "lines out of order or twice")
                    check(got[:10] == want[:10], "lines written before the disk filled are gone")
                    # The reception goes on once the disk has room again, and the lines that
                    # waited meanwhile are all written.
                    check(len(got) > at_cure, "no line was written after the cure")
                    check(positions == list(range(60)),
                          "lines lost: %s" % sorted(set(range(60)) - set(positions)))
                    missing = 60 - len(got)
                    s.keys("F10")
                    s.wait_end(5)
                    return "disk full: reported and retried; %d lines in the file when space was " \
                           "freed, %d of 60 at the end, aligned, in order; lines not in the " \
                           "file: %s" % (at_cure, len(got), sorted(set(range(60)) - set(positions)))
            finally:
                shutil.rmtree(work, ignore_errors=True)

        def settings_trial():
            work = os.path.join(disk, "station")
            os.makedirs(work)
            try:
                with Trial(args, "settings-save", work) as s:
                    s.main_menu()
                    before = open(os.path.join(work, "FAXCFG.DAT"), "rb").read()
                    fill(disk)
                    at = s.mark()
                    # The printer menu saves on F10; the full disk is reported, Esc gives up.
                    s.keys("F6")
                    s.wait_text("F10", since=at)
                    at = s.mark()
                    s.keys("F10")
                    time.sleep(1.0)
                    s.keys("Esc")
                    s.keys("Esc")
                    s.main_menu(timeout=15, since=at)
                    after = open(os.path.join(work, "FAXCFG.DAT"), "rb").read()
                    check(after == before, "the settings file was damaged (%d bytes, was %d)"
                          % (len(after), len(before)))
                    leftovers = sorted(set(os.listdir(work)) - {"FAXCFG.DAT", "com1"})
                    check(not leftovers, "left behind: %s" % leftovers)
                    os.unlink(os.path.join(disk, "FILLER"))
                    s.keys("F10")
                    s.wait_end(5)
                    return "FAXCFG.DAT saved on a full disk: reported, the old file whole, " \
                           "no temporary file left"
            finally:
                shutil.rmtree(work, ignore_errors=True)
                if os.path.exists(os.path.join(disk, "FILLER")):
                    os.unlink(os.path.join(disk, "FILLER"))

        jobs = []
        for _ in range(args.trials):
            jobs += [picture_trial, settings_trial]
        # One disk: the trials run one after the other.
        args.jobs = 1
        return run_trials(args, jobs)
    finally:
        unmount(disk)


def scenario_garbage(args):
    def one():
        rng = random.Random(args.seed)
        # Random bytes without the reset codes' first byte (27): noise that held the
        # reset codes would end the picture, which is right but not what is tested here.
        noise = bytes(b if b != 27 else 26 for b in rng.randbytes(16 << 20))
        lines = [picture_line(i) for i in range(20)]
        # The address sanitizer keeps freed memory for a while; without that the peak
        # is what the program itself holds.
        os.environ["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=0"
        with Trial(args, "garbage") as s:
            s.main_menu()
            rss_start = s.peak_rss_kib()
            s.start_reception()
            started = time.time()
            # At most about 3 MB/s, some 270 times the fastest serial line: a pseudo-terminal
            # left unpaced outruns a sanitizer build's framing at times, and a full receive
            # buffer is then reported as it should be, which is not what is tested here.
            s.send(noise, chunk=65536, pace=0.02)
            noise_seconds = time.time() - started
            time.sleep(0.5)
            s.send_lines(lines)
            time.sleep(0.2)
            at = s.mark()
            s.send(RESET)
            s.main_menu(since=at)
            peak = s.peak_rss_kib()
            k, rest = whole_lines(s.picture("WX.PCC"), s.header, lines)
            check((k, rest) == (20, 0), "the picture after the noise kept %d lines" % k)
            check(peak - rss_start < 16 * 1024, "memory grew by %d KiB" % (peak - rss_start))
            s.keys("F10")
            s.wait_end(5)
            return "16 MiB of noise in %.1f s, then 20 lines: all saved exactly; peak RSS %d KiB " \
                   "(%d KiB at the menu before)" % (noise_seconds, peak, rss_start)

    return run_trials(args, [one] * args.trials)


def bad_files(work, header):
    """Files that are no pictures, and what the listing must show of each."""
    os.makedirs(os.path.join(work, "X.PCC"))
    open(os.path.join(work, "EMPTY.PCC"), "wb").close()
    open(os.path.join(work, "HEAD.PCC"), "wb").write(header)
    open(os.path.join(work, "CUT.PCC"), "wb").write(header[:40])
    with open(os.path.join(work, "HUGE.PCC"), "wb") as f:
        f.truncate(1 << 30)
    digits = b"9" * 10000
    open(os.path.join(work, "DIGITS.PCC"), "wb").write(
        digits + b"\r\n" + digits + b"\r\n-" + digits + b"\r\n4\r\n" + header.split(b"\r\n", 4)[4])
    open(os.path.join(work, "NAN.PCC"), "wb").write(
        b"NaN\r\nINF\r\n-INF\r\nNAN\r\n" + header.split(b"\r\n", 4)[4])
    open(os.path.join(work, "LOCKED.PCC"), "wb").write(header)
    os.chmod(os.path.join(work, "LOCKED.PCC"), 0)
    # What the program answers each with: not found, no readable header, a play that ends
    # at once (header only; the numbers read as the largest number or 0).
    return {"EMPTY.PCC": "FOUND", "HEAD.PCC": "CONTINUE", "CUT.PCC": "HEADER",
            "HUGE.PCC": "HEADER", "X.PCC": "FOUND",
            # Root reads a file without read permission.
            "LOCKED.PCC": "CONTINUE" if os.geteuid() == 0 else "OPEN THAT",
            "DIGITS.PCC": "CONTINUE", "NAN.PCC": "CONTINUE", "MISSING.PCC": "FOUND"}


def snapshot(work):
    out = {}
    for name in os.listdir(work):
        st = os.lstat(os.path.join(work, name))
        out[name] = (st.st_size, st.st_mtime_ns, st.st_mode)
    return out


REFUSALS = ("FOUND", "HEADER", "OPEN THAT")
ENDINGS = ("CONTINUE", "COMPLETE", "MAIN MENU")


def settle(s, at, key, name, timeout=15):
    """Waits for the program's answer to a named file and goes back to the main menu:
    an empty entry once a refusal has had its pause, any key at the end of a play."""
    deadline = time.time() + timeout
    seen, answered_at, pressed = "", 0.0, 0
    while time.time() < deadline:
        text = ESCAPES.sub(b"", s.written()[at:]).decode("utf-8", "replace")
        if "RECEIVE VIVOGRAPH" in text:
            return seen
        for message in REFUSALS + ENDINGS:
            if message in text[pressed:] and not seen:
                seen, answered_at = message, time.time()
        if seen in REFUSALS and time.time() - answered_at > 2.3:
            pressed = len(text)
            s.type_line("")
            answered_at = time.time()
        elif seen in ENDINGS and time.time() - answered_at > 0.3:
            pressed = len(text)
            s.keys("x")
            answered_at = time.time()
        time.sleep(0.05)
    raise Failed("%s %s: no way back to the menu within %d s (seen %r)" % (key, name, timeout, seen))


def scenario_bad_files(args):
    def one():
        with Trial(args, "bad-files", extra=("--lpt1", "lpt1.out")) as s:
            names = bad_files(s.workdir, s.header)
            s.main_menu()
            results = []
            for key, what in (("F5", "DISPLAY"), ("F3", "PRINT")):
                for name in names:
                    before = snapshot(s.workdir)
                    at = s.mark()
                    started = time.time()
                    s.keys(key)
                    s.wait_text(what, since=at)
                    at = s.mark()
                    s.type_line(name)
                    # A message on the status bar, or the play of what could be read,
                    # then back to the menu: never a hang.
                    seen = settle(s, at, key, name)
                    took = time.time() - started
                    after = snapshot(s.workdir)
                    for gone in ("PRINTER.PRN", "lpt1.out"):
                        after.pop(gone, None)
                        before.pop(gone, None)
                    check(after == before, "%s %s changed the folder" % (key, name))
                    results.append("%s %s: %s (%.1f s)" % (key, name, seen, took))
            s.keys("F10")
            check(s.wait_end(5) == 0, "the program did not end normally")
            return "; ".join(results)

    return run_trials(args, [one] * args.trials)


def scenario_export(args):
    """The same bad files for `vivograph export`, which needs no terminal."""
    work = tempfile.mkdtemp(prefix="vivograph-fault-")
    results = []
    try:
        header = simulator_header(args, work)
        names = bad_files(work, header)
        for name in names:
            before = snapshot(work)
            started = time.time()
            try:
                r = subprocess.run([args.program, "export", name], cwd=work, capture_output=True,
                                   timeout=30)
            except subprocess.TimeoutExpired:
                results.append((False, "export %s: no answer within 30 s" % name))
                continue
            took = time.time() - started
            message = (r.stdout + r.stderr).decode("utf-8", "replace").strip().replace("\n", " / ")
            after = snapshot(work)
            problems = []
            if r.returncode < 0 or r.returncode >= 128:
                problems.append("ended by signal %d" % (r.returncode & 127))
            if r.returncode == 0:
                problems.append("reported success")
            if not message:
                problems.append("said nothing")
            if after != before:
                problems.append("changed the folder: %s" % sorted(set(after) ^ set(before)))
            results.append((not problems, "export %s: status %d in %.1f s, %r%s" % (
                name, r.returncode, took, message[:160],
                "" if not problems else " -- " + ", ".join(problems))))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for i, (ok, text) in enumerate(results):
        print("case %d: %s %s" % (i + 1, "ok" if ok else "FAILED", text), flush=True)
    return results


# --- big pictures: bounded memory, out of memory, signals ------------------------------

# The most memory `export` may use, whatever the size of the picture.
MEMORY_BOUND = 64 << 20


def sanitized(program):
    """Whether the program was built with the address sanitizer, which reserves terabytes
    of address space: no address-space limit can apply to it."""
    with open(program, "rb") as f:
        return b"__asan_init" in f.read()


def simulator_header(args, work):
    """The settings block of the simulator's codes: the header of the pictures it sends."""
    settings = os.path.join(work, "FAXCFG.DAT")
    subprocess.run([args.sim, "--write-settings", settings], check=True)
    header = open(settings, "rb").read()
    os.unlink(settings)
    return header


def sparse_then_real(path, header, size, count=200):
    """A picture file of `size` bytes: the header, a hole of zeros (no disk taken), then
    `count` real lines at its end. Returns the lines."""
    lines = [stored(picture_line(i)) for i in range(count)]
    with open(path, "wb") as f:
        f.write(header)
        f.seek(size - len(lines) * LINE_LENGTH)
        f.write(b"".join(lines))
    return lines


def real_picture(path, header, size):
    """A picture file of about `size` bytes of real lines (100 different ones in turn)."""
    block = b"".join(stored(picture_line(i)) for i in range(100))
    with open(path, "wb") as f:
        f.write(header)
        while f.tell() + len(block) <= size:
            f.write(block)
    return (os.path.getsize(path) - len(header)) // LINE_LENGTH


def run_measured(argv, cwd, env=None, timeout=600):
    """Runs a command to its end; returns its status (negative for a signal), its output
    and error, and its peak resident memory in bytes (from the kernel's accounting)."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        p = subprocess.Popen(argv, cwd=cwd, stdout=out, stderr=err, env=env)
        deadline = time.time() + timeout
        while True:
            pid, status, usage = os.wait4(p.pid, os.WNOHANG)
            if pid:
                break
            if time.time() > deadline:
                p.kill()
                raise Failed("%s: no end within %d s" % (" ".join(argv[-2:]), timeout))
            time.sleep(0.05)
        code = -os.WTERMSIG(status) if os.WIFSIGNALED(status) else os.WEXITSTATUS(status)
        p.returncode = code
        out.seek(0)
        err.seek(0)
        return code, out.read().decode("utf-8", "replace"), err.read().decode(
            "utf-8", "replace"), usage.ru_maxrss * 1024


def leftovers(work, png):
    return [n for n in os.listdir(work) if n.startswith(png + ".")]


def scenario_big_export(args):
    """`vivograph export` of a 1 GB sparse-then-real picture in bounded memory, and memory
    that runs out answered by a message and status 1 at whatever allocation it happens."""
    work = tempfile.mkdtemp(prefix="vivograph-fault-")
    results = []
    try:
        header = simulator_header(args, work)
        sparse_then_real(os.path.join(work, "BIG.PCC"), header, 1 << 30)
        asan = sanitized(args.program)
        env = dict(os.environ)
        if asan:
            # The sanitizer's own allocator: any allocation above the bound fails as under
            # an address-space limit, and freed memory is not hoarded in its quarantine.
            env["ASAN_OPTIONS"] = "max_allocation_size_mb=%d:allocator_may_return_null=1:" \
                                  "quarantine_size_mb=8:detect_leaks=0" % (MEMORY_BOUND >> 20)
            argv = [args.program, "export", "BIG.PCC"]
            limit = "allocations above %d MiB fail (sanitizer build: no address limit)" % (
                MEMORY_BOUND >> 20)
        else:
            argv = ["prlimit", "--as=%d" % MEMORY_BOUND, args.program, "export", "BIG.PCC"]
            limit = "prlimit --as=%d MiB" % (MEMORY_BOUND >> 20)
        baseline = 0
        if asan:
            # The sanitizer's shadow memory, its allocator and the libraries' pages make the
            # process large whatever it does; what must not grow is what the export holds,
            # so the same 200 lines without the gigabyte before them are the baseline.
            sparse_then_real(os.path.join(work, "SMALL.PCC"), header,
                             len(header) + 200 * LINE_LENGTH)
            _, _, _, baseline = run_measured([args.program, "export", "SMALL.PCC"], work, env)
            os.unlink(os.path.join(work, "SMALL.PCC"))
            for name in os.listdir(work):
                if name.startswith("SMALL."):
                    os.unlink(os.path.join(work, name))
        started = time.time()
        code, out, err, peak = run_measured(argv, work, env)
        took = time.time() - started
        problems = []
        if code != 0:
            problems.append("status %d: %r" % (code, (out + err).strip()[-200:]))
        if out != "BIG.PCC -> BIG.PNG  640 x 1600, 200 lines\n":
            problems.append("said %r" % out)
        if asan and peak - baseline >= MEMORY_BOUND // 4:
            problems.append("peak memory %d KiB against %d KiB for the same lines alone" % (
                peak >> 10, baseline >> 10))
        if not asan and peak >= MEMORY_BOUND:
            problems.append("peak memory %d KiB" % (peak >> 10))
        if leftovers(work, "BIG.PNG"):
            problems.append("left %s" % leftovers(work, "BIG.PNG"))
        results.append((not problems, "export of a 1 GiB sparse-then-real picture under %s: "
                        "status %d in %.1f s, peak resident memory %d KiB%s%s" % (
                            limit, code, took, peak >> 10,
                            " (%d KiB for the same lines alone)" % (baseline >> 10) if asan else "",
                            "" if not problems else " -- " + ", ".join(problems))))
        results.append(out_of_memory_sweep(args, work, header, asan))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for i, (ok, text) in enumerate(results):
        print("case %d: %s %s" % (i + 1, "ok" if ok else "FAILED", text), flush=True)
    return results


def out_of_memory_sweep(args, work, header, asan):
    """Exports a small picture under address limits from the least the program starts in
    up, in steps of 64 KiB: wherever memory runs out, the answer is a message and status
    1, never an abort, and no part of a PNG is left."""
    if asan:
        print("NOTE: the out-of-memory sweep needs a build without the sanitizers (they "
              "reserve terabytes of address space); the in-process tests cover the answer "
              "on this build", flush=True)
        return (True, "out-of-memory sweep not run on a sanitizer build (see the note)")
    sparse_then_real(os.path.join(work, "SMALL.PCC"), header, 200 * LINE_LENGTH + len(header))

    def attempt(kib, *command):
        return run_measured(["prlimit", "--as=%d" % (kib << 10), args.program, *command], work)

    # The least limit the program starts in: it answers a bare "export" with its usage.
    low, high = 1024, 256 << 10
    while high - low > 64:
        mid = (low + high) // 2
        if attempt(mid, "export")[0] == 2:
            high = mid
        else:
            low = mid
    start = high
    outcomes = {}
    messages = set()
    bad = []
    kib = start
    while kib < start + (64 << 10):
        code, out, err, _ = attempt(kib, "export", "SMALL.PCC")
        outcomes[code] = outcomes.get(code, 0) + 1
        if code == 0:
            if out != "SMALL.PCC -> SMALL.PNG  640 x 1600, 200 lines\n":
                bad.append("%d KiB: said %r" % (kib, out))
            break
        if code != 1 or "vivograph" not in err:
            bad.append("%d KiB: status %d, %r" % (kib, code, err.strip()[-120:]))
        if leftovers(work, "SMALL.PNG") or os.path.exists(os.path.join(work, "SMALL.PNG")):
            bad.append("%d KiB: a PNG was left" % kib)
        messages.add(err.strip())
        kib += 64
    if 0 not in outcomes:
        bad.append("no limit up to %d KiB let the export succeed" % kib)
    if 1 not in outcomes:
        bad.append("no limit made memory run out during the export")
    return (not bad, "out of memory: limits %d..%d KiB gave %s (%s)%s" % (
        start, kib, ", ".join("status %d x%d" % kv for kv in sorted(outcomes.items())),
        " / ".join(sorted(messages))[:300],
        "" if not bad else " -- " + "; ".join(bad[:4])))


def scenario_export_stop(args):
    """SIGTERM, SIGHUP or SIGINT while F4 exports a large picture, and while `vivograph
    view` shows one: the program ends within a second and leaves no part of a PNG."""
    sigs = [signal.SIGTERM, signal.SIGHUP, signal.SIGINT]

    def during_f4(sig):
        with Trial(args, "export-stop") as s:
            lines = real_picture(os.path.join(s.workdir, "BIG.PCC"), s.header, 300 << 20)
            open(os.path.join(s.workdir, "BIG.PNG"), "wb").write(b"an older picture")
            s.main_menu()
            at = s.mark()
            s.keys("F4")
            s.wait_text("EXPORT", since=at)
            s.type_line("BIG.PCC")
            time.sleep(1.5)
            check(s.process.poll() is None, "the program ended before the signal")
            s.signal(sig)
            signalled = time.time()
            status = s.wait_end(5)
            took = time.time() - signalled
            check(status is not None, "the program still runs 5 s after %s" % sig.name)
            check(took < 1.0, "the program took %.2f s to end" % took)
            check(open(os.path.join(s.workdir, "BIG.PNG"), "rb").read() == b"an older picture",
                  "the PNG of before was replaced")
            check(not leftovers(s.workdir, "BIG.PNG"), "left %s" % leftovers(s.workdir, "BIG.PNG"))
            check(s.terminal_restored(), "the terminal settings were not restored")
            return "%s during F4 of %d lines: ended in %.2f s, the older PNG untouched, no " \
                   "part of a new one" % (sig.name, lines, took)

    def during_view(sig):
        work = tempfile.mkdtemp(prefix="vivograph-fault-")
        try:
            lines = real_picture(os.path.join(work, "BIG.PCC"), simulator_header(args, work),
                                 300 << 20)
            master, slave = pty.openpty()
            fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            before = termios.tcgetattr(slave)
            p = subprocess.Popen([args.program, "view", "--graphics", "braille", "BIG.PCC"],
                                 cwd=work, stdin=slave, stdout=slave, stderr=slave,
                                 start_new_session=True)
            shown = {"bytes": 0}

            def drain():
                while True:
                    try:
                        data = os.read(master, 65536)
                    except OSError:
                        return
                    if not data:
                        return
                    shown["bytes"] += len(data)

            threading.Thread(target=drain, daemon=True).start()
            try:
                time.sleep(2.5)
                check(p.poll() is None, "the view ended before the signal")
                p.send_signal(sig)
                signalled = time.time()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    raise Failed("the view still runs 5 s after %s" % sig.name)
                took = time.time() - signalled
            finally:
                if p.poll() is None:
                    p.kill()
                    p.wait()
            check(took < 1.0, "the view took %.2f s to end" % took)
            check(termios.tcgetattr(slave) == before, "the terminal settings were not restored")
            os.close(slave)
            os.close(master)
            return "%s during the view of %d lines (%d bytes shown): ended in %.2f s" % (
                sig.name, lines, shown["bytes"], took)
        finally:
            shutil.rmtree(work, ignore_errors=True)

    jobs = []
    for i in range(args.trials):
        jobs.append(lambda sig=sigs[i % 3]: during_f4(sig))
        jobs.append(lambda sig=sigs[i % 3]: during_view(sig))
    return run_trials(args, jobs)


def scenario_names(args):
    def one():
        with Trial(args, "names") as s:
            evil = "\x1b]0;EVIL\x07\x1b[2J\x1b[31m\x9b1m"
            open(os.path.join(s.workdir, "A%s.PCC" % evil), "wb").write(s.header)
            open(os.path.join(s.workdir, "B\x07\x08\r\n.PCC"), "wb").write(s.header)
            s.main_menu()
            at = s.mark()
            s.keys("F5")
            s.wait_text("DISPLAY", since=at)
            # The listing with those names, then names typed with control bytes.
            s.type_line("*")
            time.sleep(1.0)
            s.keys("x")
            time.sleep(0.5)
            s.type_line(b"\x1b]0;TYPED\x07\x1b[2J\x07\x01\x02" + b"\x1b[31m" + b"Y.PCC")
            time.sleep(3.0)
            s.type_line("N" * 5000)
            time.sleep(3.5)
            s.type_line("")
            s.main_menu(timeout=10, since=at)
            at = s.mark()
            s.keys("F2")
            s.wait_text("F1) RECEIVE TO DISK", since=at)
            s.keys("F1")
            time.sleep(0.5)
            s.type_line(b"\x1b]0;NAME\x07")
            time.sleep(3.0)
            s.keys("F10")
            out = s.written()
            for marker in (b"\x1b]0;EVIL", b"\x1b]0;TYPED", b"\x1b]0;NAME", b"\x1b[31m", b"\x9b1m",
                           b"\x01", b"\x02", b"\x08\r\n.PCC"):
                check(marker not in out, "%r reached the terminal" % marker)
            check(out.count(b"\x1b[2J") <= out.count(b"\x1b[H\x1b[2J") + 1,
                  "a typed clear-screen reached the terminal")
            return "control bytes and escape sequences in typed names and listed file names, and " \
                   "a 5,000-character name: none reached the terminal as control bytes"

    return run_trials(args, [one] * args.trials)


OSC_TITLE = re.compile(rb"\x1b\]2;([^\x07\x1b]*)(?:\x07|\x1b\\)")


def titles(out):
    """The window titles the program wrote, as bytes."""
    return OSC_TITLE.findall(out)


def scenario_links(args):
    """Links and names prepared in the folder: the settings are saved past a link put under
    the old temporary name, a name typed in UTF-8 comes back in the title and on the disk
    in UTF-8, and a save into a read-only folder names the settings file."""
    def one():
        with Trial(args, "links") as s:
            work = s.workdir
            open(os.path.join(work, "victim2"), "wb").write(b"precious")
            os.symlink("victim2", os.path.join(work, "FAXCFG.DAT.tmp"))
            s.main_menu()
            s.start_reception(name="\u00a3\u00a2".encode("utf-8"))
            lines = [picture_line(i) for i in range(5)]
            at = s.mark()
            s.send_lines(lines)
            time.sleep(0.3)
            s.send(RESET)
            s.main_menu(since=at)
            name = "\u00a3\u00a2.PCC"
            kept, rest = whole_lines(s.picture(name), s.header, lines)
            check((kept, rest) == (5, 0), "%s kept %d lines" % (name, kept))
            shown = titles(s.written())
            check(any("\u00a3\u00a2".encode("utf-8") in t for t in shown),
                  "no title named the picture: %r" % shown[-3:])
            for t in shown:
                text = t.decode("utf-8")  # fails on a code page byte
                bad = [c for c in text if ord(c) < 32 or 127 <= ord(c) < 160]
                check(not bad, "control characters %r in the title %r" % (bad, text))
            at = s.mark()
            s.keys("F6")
            s.wait_text("F10", since=at)
            s.keys("F10")
            s.main_menu(timeout=15, since=at)
            check(open(os.path.join(work, "victim2"), "rb").read() == b"precious",
                  "the settings were written through FAXCFG.DAT.tmp")
            check(os.path.islink(os.path.join(work, "FAXCFG.DAT.tmp")), "the link was removed")
            check(not os.path.islink(os.path.join(work, "FAXCFG.DAT")),
                  "FAXCFG.DAT became a link")
            check(open(os.path.join(work, "FAXCFG.DAT"), "rb").read() == s.header,
                  "the settings saved are not the settings")
            s.keys("F10")
            s.wait_end(5)
        disk, why = mount_small_disk(256)
        if disk is None:
            return "links and a typed name; no read-only folder (%s)" % why
        work = os.path.join(disk, "station")
        os.makedirs(work)
        try:
            with Trial(args, "read-only", work) as s:
                s.main_menu()
                r = subprocess.run(["mount", "-o", "remount,ro", disk], capture_output=True,
                                   text=True)
                check(r.returncode == 0, "cannot make the disk read-only: " + r.stderr.strip())
                at = s.mark()
                s.keys("F6")
                s.wait_text("F10", since=at)
                at = s.mark()
                s.keys("F10")
                s.wait_text("ESC GIVES UP", since=at, timeout=10)
                said = s.text()[-2000:]
                check("CANNOT SAVE FAXCFG.DAT: READ-ONLY DISK" in said,
                      "the save failure says %r" % said[-300:])
                s.keys("Esc")
                s.keys("Esc")
                s.main_menu(timeout=15, since=at)
                s.keys("F10")
                s.wait_end(5)
        finally:
            subprocess.run(["mount", "-o", "remount,rw", disk], capture_output=True)
            shutil.rmtree(work, ignore_errors=True)
            unmount(disk)
        return "FAXCFG.DAT saved past a link under its old temporary name, a picture named " \
               "\u00a3\u00a2 in UTF-8 on the disk and in the title, a read-only folder's " \
               "save failure names FAXCFG.DAT"

    return run_trials(args, [one] * args.trials)


class SecondStation(Station):
    """Another program started on the controller line of `first`."""

    def __init__(self, args, first, workdir):
        self.first = first
        super().__init__(args.program, args.sim, workdir,
                         controller_link=os.path.join(workdir, "com1"))

    def plug(self):
        os.symlink(self.first.controller_slave_name, self.link)
        self.controller = None


def scenario_two_programs(args):
    """A second program on the line of a program that is receiving is refused and told
    which program holds it (as root too, whom the exclusive mark of the line lets in);
    the first gets every line."""
    if os.geteuid() != 0:
        print("not root: the exclusive mark keeps the second program out before the lock is "
              "asked", flush=True)

    def one():
        with Trial(args, "two-programs") as first:
            first.main_menu()
            first.start_reception()
            work = tempfile.mkdtemp(prefix="vivograph-fault-")
            second = SecondStation(args, first, work)
            try:
                # The sentence may wrap between "(PID" and the number.
                second.wait_text("IN USE BY ANOTHER PROGRAM (PID", timeout=30)
                time.sleep(0.3)
                shown = second.text()[-3000:]
                check("%d)" % first.process.pid in shown.split("IN USE BY ANOTHER PROGRAM (PID")[-1],
                      "the refusal does not name PID %d" % first.process.pid)
                lines = [picture_line(i) for i in range(30)]
                at = first.mark()
                first.send_lines(lines)
                time.sleep(0.3)
                first.send(RESET)
                first.main_menu(since=at)
                kept, rest = whole_lines(first.picture("WX.PCC"), first.header, lines)
                check((kept, rest) == (30, 0), "the first program kept %d lines" % kept)
                check(not os.path.exists(os.path.join(work, "WX.PCC")),
                      "the second program wrote a picture")
            finally:
                second.close()
                shutil.rmtree(work, ignore_errors=True)
            return "the second program was refused, naming PID %d; the first kept 30 lines of 30" % \
                first.process.pid

    return run_trials(args, [one] * args.trials)


def scenario_printer_signal(args):
    def one(sig):
        lines = [picture_line(i) for i in range(100)]
        work = tempfile.mkdtemp(prefix="vivograph-fault-")
        try:
            with Trial(args, "printer", work, extra=("--lpt1", "|sleep 40")) as s:
                s.main_menu()
                s.start_reception(destination=("F5", "F5) RECEIVE TO DISK AND PRINTER"))
                s.send_lines(lines[:10])
                time.sleep(0.3)
                s.signal(sig)
                started = time.time()
                status = s.wait_end(5)
                took = time.time() - started
                check(status is not None, "the program still runs 5 s after %s" % sig.name)
                check(took < 1.0, "the program took %.2f s to end" % took)
                check(s.terminal_restored(), "the terminal settings were not restored")
                time.sleep(0.2)
                text = s.written().decode("utf-8", "replace")
                check("printer command 'sleep 40'" in text, "no word about the printer command")
                check("it was stopped" in text, "the printer command was not stopped")
                k, rest = whole_lines(s.picture("WX.PCC"), s.header, lines)
                check(rest == 0 and k == 10, "the file holds %d lines" % k)
                return "%s with the printer command 'sleep 40' running: ended in %.2f s, told so, " \
                       "10 lines whole" % (sig.name, took)
        finally:
            shutil.rmtree(work, ignore_errors=True)

    sigs = [signal.SIGTERM, signal.SIGHUP, signal.SIGINT]
    return run_trials(args, [lambda sig=sigs[i % 3]: one(sig) for i in range(args.trials)])


def scenario_printer_stall(args):
    """A printer command that reads nothing for 8 s, and lines at full speed: the picture
    file holds every line as it comes, and the printer then gets them all, once each."""
    def one():
        lines = [picture_line(i) for i in range(200)]
        work = tempfile.mkdtemp(prefix="vivograph-fault-")
        try:
            printed = os.path.join(work, "printed.prn")
            with Trial(args, "printer-stall", work,
                       extra=("--lpt1", "|sleep 8; cat > '%s'" % printed)) as s:
                s.main_menu()
                s.start_reception(destination=("F5", "F5) RECEIVE TO DISK AND PRINTER"))
                at = s.mark()
                s.send_lines(lines, every=0.0)
                time.sleep(1.0)
                k, rest = whole_lines(s.picture("WX.PCC"), s.header, lines)
                check((k, rest) == (200, 0),
                      "the file holds %d lines while the printer sleeps" % k)
                s.send(RESET)
                s.main_menu(timeout=30, since=at)
                got = open(printed, "rb").read() if os.path.exists(printed) else b""
                check(got == b"".join(stored(line) for line in lines),
                      "the printer got %d bytes of %d" % (len(got), 200 * LINE_LENGTH))
                return "200 lines at full speed to a printer asleep for 8 s: all on disk at " \
                       "once, all printed once afterwards"
        finally:
            shutil.rmtree(work, ignore_errors=True)

    return run_trials(args, [one] * args.trials)


def scenario_printer_dead(args):
    """A printer command that takes nothing at all ('|true'): every line still reaches the
    picture file, and Esc at the printer's report gives the printer up, not the picture."""
    def one():
        lines = [picture_line(i) for i in range(200)]
        with Trial(args, "printer-dead", extra=("--lpt1", "|true")) as s:
            s.main_menu()
            s.start_reception(destination=("F5", "F5) RECEIVE TO DISK AND PRINTER"))
            at = s.mark()
            s.send_lines(lines, every=0.005)
            time.sleep(1.0)
            k, rest = whole_lines(s.picture("WX.PCC"), s.header, lines)
            check((k, rest) == (200, 0), "the file holds %d lines while the printer fails" % k)
            s.keys("Esc")
            time.sleep(0.5)
            more = [picture_line(200 + i) for i in range(20)]
            s.send_lines(more, every=0.01)
            time.sleep(0.5)
            s.send(RESET)
            s.main_menu(timeout=15, since=at)
            k, rest = whole_lines(s.picture("WX.PCC"), s.header, lines + more)
            check((k, rest) == (220, 0), "after Esc the file holds %d lines" % k)
            return "a printer that takes nothing: 200 lines on disk during its reports, Esc gave " \
                   "up the printer, 20 more lines on disk, the picture ended normally"

    return run_trials(args, [one] * args.trials)


def scenario_precious(args):
    """A picture file of an earlier run survives a reception under its name in which no
    picture comes, and automatic logging passes over the numbered files it finds."""
    def one():
        with Trial(args, "precious") as s:
            for name, text in (("WX.PCC", b"PRECIOUS"), ("WX1.PCC", b"OLD ONE")):
                open(os.path.join(s.workdir, name), "wb").write(text)
            s.main_menu()
            s.start_reception(log="Y")
            time.sleep(3.0)
            at = s.mark()
            s.keys("F10")
            s.main_menu(timeout=15, since=at)
            check(s.picture("WX.PCC") == b"PRECIOUS", "WX.PCC was touched though no picture came")
            s.start_reception(log="Y")
            at = s.mark()
            lines = [picture_line(i) for i in range(6)]
            s.send_lines(lines[:3])
            time.sleep(0.3)
            s.send(RESET)
            # What comes with the reset codes in one read goes with the picture they end.
            time.sleep(1.0)
            s.send_lines(lines[3:])
            time.sleep(1.0)
            s.keys("F10")
            s.main_menu(timeout=15, since=at)
            check(s.picture("WX1.PCC") == b"OLD ONE", "WX1.PCC of an earlier run was replaced")
            for name, want in (("WX.PCC", lines[:3]), ("WX2.PCC", lines[3:])):
                try:
                    kept = whole_lines(s.picture(name), s.header, want)
                except Failed as e:
                    raise Failed("%s: %s" % (name, e))
                check(kept == (3, 0), "%s holds %s lines" % (name, kept))
            left = sorted(n for n in os.listdir(s.workdir) if n.startswith("WX"))
            check(left == ["WX.PCC", "WX1.PCC", "WX2.PCC"], "files left: %s" % left)
            return "no picture: WX.PCC kept; then WX.PCC replaced by a real picture, WX1.PCC of " \
                   "an earlier run kept, the next picture in WX2.PCC, nothing else left"

    return run_trials(args, [one] * args.trials)


SCENARIOS = {
    "signals": scenario_signals, "sigkill": scenario_sigkill, "unplug": scenario_unplug,
    "disk-full": scenario_disk_full, "garbage": scenario_garbage, "bad-files": scenario_bad_files,
    "names": scenario_names, "printer-signal": scenario_printer_signal,
    "export": scenario_export, "replug": scenario_replug, "printer-stall": scenario_printer_stall,
    "printer-dead": scenario_printer_dead, "precious": scenario_precious,
    "links": scenario_links, "two-programs": scenario_two_programs,
    "big-export": scenario_big_export, "export-stop": scenario_export_stop,
}


def run_trials(args, jobs):
    results = []

    def attempt(i, job):
        try:
            return i, True, job()
        except (Failed, TimeoutError, RuntimeError, OSError) as e:
            if os.environ.get("FAULTS_TRACE"):
                import traceback
                traceback.print_exc()
            return i, False, "%s: %s" % (type(e).__name__, e)

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for i, ok, text in pool.map(lambda p: attempt(*p), enumerate(jobs)):
            results.append((ok, text))
            if not args.quiet or not ok:
                print("trial %d: %s %s" % (i + 1, "ok" if ok else "FAILED", text), flush=True)
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    parser.add_argument("--trials", type=int, default=1)
    parser.add_argument("--seed", type=int, default=15)
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--quiet", action="store_true")
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    build = os.path.abspath(os.environ.get("VIVOGRAPH_BUILD_DIR") or os.path.dirname(args.program))
    args.sim = os.path.join(build, "vivograph-sim")
    if not os.access(args.sim, os.X_OK):
        print("no simulator at %s" % args.sim)
        return 1
    results = SCENARIOS[args.scenario](args)
    if results is None:
        return SKIP
    failed = sum(1 for ok, _ in results if not ok)
    print("%s: %d trials, %d failed" % (args.scenario, len(results), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
