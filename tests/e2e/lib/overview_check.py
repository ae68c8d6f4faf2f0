#!/usr/bin/env python3
"""The check of an overview on a real terminal's screen against what its rule gives.

The expected overview comes from vivograph-overview-expect (the placements the frames
can leave once the lines are shown, each with its target dots, 1 white and 0 dark).

  overview_check.py pixels EXPECT SCREENSHOT.ppm CELL_WIDTH CELL_HEIGHT [ALLOWED]
      sixel and kitty: samples the screenshot at the centre of every target dot of each
      placement (the text area at the screenshot's top left corner, give or take a
      border of a few pixels, found once) and prints "DIFFER n OF m" for the placement
      the screen agrees with best, then where it lies and its scale, then "AROUND ok"
      when the whole cells of the area beside and below the picture show nothing but the
      terminal's background (that of the row below the area, which the overview keeps
      free), or "AROUND n pixels", then the target rows that differ, and last where the
      text area was found ("text area at dx,dy"). Exit status 0 when at most ALLOWED
      (default 0) dots differ and the area around is clean.
  overview_check.py braille EXPECT SCREEN.txt
      braille in a multiplexer: SCREEN.txt is the text of the terminal, a line a row (as
      tmux capture-pane -p prints it). Decodes the braille cells of each placement (a
      blank is a cell with no dot raised, another character has no dots: all of its
      dots differ) and prints the same lines; the cells of the area beside and below
      the picture must be blank.
"""

import sys

sys.path.insert(0, __import__("os").path.dirname(__file__))
from picture_check import read_ppm  # noqa: E402

# Braille dot bits by position in the 2 x 4 cell (the Unicode order).
BRAILLE_BIT = [[0x01, 0x08], [0x02, 0x10], [0x04, 0x20], [0x40, 0x80]]


def read_expect(path):
    """The picture's facts, the cell's dots and the placements: (numbers, rows) each."""
    lines = open(path, encoding="ascii").read().split("\n")
    facts = {}
    placements = []
    i = 0
    while i < len(lines):
        words = lines[i].split()
        i += 1
        if not words:
            continue
        if words[0] in ("PICTURE", "CELL"):
            facts[words[0]] = [float(w) for w in words[1:]]
        elif words[0] == "PLACEMENT":
            numbers = [int(w) for w in words[1:]]
            height = numbers[5]
            placements.append((numbers, lines[i:i + height]))
            i += height
        else:
            sys.exit("not an overview description: %r" % lines[i - 1][:40])
    return facts, placements


def describe(numbers, facts):
    row, column, rows, columns, width, height = numbers
    picture_lines, dots_across = int(facts["PICTURE"][0]), int(facts["PICTURE"][1])
    return ("%d lines shown as %d x %d target dots (%d dots across scaled to %d), cells "
            "from row %d, column %d (1-based), of an area of %d x %d cells" %
            (picture_lines, width, height, dots_across, width, row + 1, column + 1, columns, rows))


def differing(a, b):
    """The positions of two equally long strings of 0 and 1 that differ."""
    return bin(int(a, 2) ^ int(b, 2)).count("1")


def report(facts, placements, results, allowed):
    """Prints the best placement's result; the exit status."""
    if not placements:
        print("NO OVERVIEW expected (the window has no room)")
        return 1
    best = min(range(len(results)), key=lambda k: (results[k][0] + results[k][2], k))
    total, wrong_rows, around = results[best]
    numbers, rows = placements[best]
    count = sum(len(r) for r in rows)
    print("DIFFER %d OF %d" % (total, count))
    print(describe(numbers, facts))
    if len(placements) > 1:
        print("(the closest of %d placements the frames can leave; the others differ in "
              "%s dots)" % (len(placements), ", ".join(
                  str(results[k][0]) for k in range(len(results)) if k != best)))
    print("AROUND ok" if around == 0 else "AROUND %d %s" % (around, facts["AROUND_UNIT"]))
    for y, n, first in wrong_rows[:30]:
        print("  target row %d: %d dots differ, first at %d" % (y, n, first))
    return 0 if total <= allowed and around == 0 else 1


def pixels(expect_path, shot_path, cell_width, cell_height, allowed):
    facts, placements = read_expect(expect_path)
    facts["AROUND_UNIT"] = "pixels are not the background"
    across, down = int(facts["CELL"][0]), int(facts["CELL"][1])
    width, height, data = read_ppm(shot_path)
    white_table = bytes(ord("1") if v >= 128 else ord("0") for v in range(256))
    # The green channel tells the black and white of the pictures apart.
    green = [data[3 * y * width + 1:3 * (y + 1) * width:3].translate(white_table)
             for y in range(height)]

    def xs_of(column, dots):
        return [column * cell_width + (2 * t + 1) * cell_width // (2 * across) for t in range(dots)]

    def ys_of(row, dots):
        return [row * cell_height + (2 * t + 1) * cell_height // (2 * down) for t in range(dots)]

    def sampled(y, xs, dx):
        line = green[y]
        if xs and xs[-1] + dx < width and xs[-1] - xs[0] == len(xs) - 1:
            return line[xs[0] + dx:xs[-1] + dx + 1].decode()
        return "".join(chr(line[x + dx]) if 0 <= x + dx < width else "?" for x in xs)

    def compare(placement, dx, dy, step):
        (row, column, _, _, w, h), rows = placement
        xs, ys = xs_of(column, w), ys_of(row, h)
        total = 0
        wrong = []
        for ty in range(0, h, step):
            y = ys[ty] + dy
            got = sampled(y, xs, dx) if 0 <= y < height else "?" * w
            if got == rows[ty]:
                continue
            if "?" in got:
                n = sum(1 for a, b in zip(got, rows[ty]) if a != b)
            else:
                n = differing(got, rows[ty])
            first = next(k for k in range(w) if got[k] != rows[ty][k])
            total += n
            wrong.append((ty, n, first))
        return total, wrong

    # Where the text area starts: the window's border, if any (the same for every
    # placement), from every eighth target row of each placement.
    offsets = [(dx, dy) for dy in range(0, 5) for dx in range(0, 5)]
    dx, dy = min(offsets, key=lambda d: (min(compare(p, d[0], d[1], 8)[0] for p in placements)
                                         if placements else 0, d))
    results = []
    for placement in placements:
        total, wrong = compare(placement, dx, dy, 1)
        (row, column, rows, columns, w, h), _ = placement
        # The terminal's background: the row below the area (the last row, kept free).
        y = min(height - 1, (row + rows) * cell_height + cell_height // 2 + dy)
        background = green[y][min(width - 1, column * cell_width + dx + 1)]
        # The whole cells of the area beside and below the picture.
        around = 0
        first_free_row = row + (h + down - 1) // down
        for y in range(row * cell_height + dy, (row + rows) * cell_height + dy):
            if y >= height:
                break
            line = green[y]
            left = column * cell_width + dx
            right = min(width, (column + columns) * cell_width + dx)
            if y >= first_free_row * cell_height + dy:
                segment = line[left:right]
            else:
                segment = line[left + w * cell_width // across:right]
            around += len(segment) - segment.count(background)
        results.append((total, wrong, around))
    status = report(facts, placements, results, allowed)
    print("text area at %d,%d" % (dx, dy))
    return status


def braille(expect_path, screen_path):
    facts, placements = read_expect(expect_path)
    facts["AROUND_UNIT"] = "cells are not blank"
    screen = open(screen_path, encoding="utf-8").read().split("\n")

    def cell(r, c):
        line = screen[r] if r < len(screen) else ""
        return line[c] if c < len(line) else " "

    def dots(ch):
        if ch == " ":
            return 0
        if "\u2800" <= ch <= "\u28ff":
            return ord(ch) - 0x2800
        return None

    results = []
    for (row, column, rows, columns, w, h), expected in placements:
        total = 0
        wrong = []
        for ty in range(h):
            got = []
            for tx in range(w):
                bits = dots(cell(row + ty // 4, column + tx // 2))
                if bits is None:
                    got.append("?")
                else:
                    got.append("1" if bits & BRAILLE_BIT[ty % 4][tx % 2] else "0")
            got = "".join(got)
            if got != expected[ty]:
                diff = [k for k in range(w) if got[k] != expected[ty][k]]
                total += len(diff)
                wrong.append((ty, len(diff), diff[0]))
        around = 0
        for r in range(row, row + rows):
            first = column + (w // 2 if r < row + h // 4 else 0)
            around += sum(1 for c in range(first, column + columns) if cell(r, c) != " ")
        results.append((total, wrong, around))
    return report(facts, placements, results, 0)


def main():
    if len(sys.argv) >= 6 and sys.argv[1] == "pixels":
        sys.exit(pixels(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]),
                        int(sys.argv[6]) if len(sys.argv) > 6 else 0))
    if len(sys.argv) == 4 and sys.argv[1] == "braille":
        sys.exit(braille(sys.argv[2], sys.argv[3]))
    sys.exit("usage: overview_check.py pixels EXPECT SHOT.ppm CELL_WIDTH CELL_HEIGHT [ALLOWED] | "
             "braille EXPECT SCREEN.txt")


if __name__ == "__main__":
    main()
