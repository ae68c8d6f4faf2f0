#!/usr/bin/env python3
"""Pictures for the real-terminal tests, and the check of a screenshot against them.

  picture_check.py make FAXCFG.DAT NAME.PCC LINES SEED
      writes a picture file: the settings file as its header, then LINES picture lines
      of 640 graphics bytes (a chart: thin dark lines on white paper, and some speckle)
      behind the line marker those settings give.
  picture_check.py check NAME.PCC SCREENSHOT.ppm CELL_WIDTH CELL_HEIGHT HEADER_LENGTH [RULE]
      samples the screenshot at the centre of every dot of the picture window (text rows
      1 to 24 of the 640-dot screen, at the top left corner of the terminal's text area)
      and compares it with the dots the plotter gives for the picture: prints
      "AGREE n OF m" and, for the status bar, "BAR ok" or "BAR missing". RULE is what a
      dot's centre is to show: "dark-wins" (the default), white only when every dot the
      pixel there touches is white, or "dots", the dot itself.
  picture_check.py text SCREENSHOT.ppm REFERENCE.ppm CELL_WIDTH CELL_HEIGHT FIRST LAST
      compares text rows FIRST to LAST (1-based, 80 cells each, the text area at the top
      left corner) of two screenshots pixel for pixel: prints "SAME n CELLS" or "DIFFER k
      OF n CELLS", then the cells that differ.

The plotter's rules: a picture line is one band 8 dots high, byte x the column x, bit 0
the bottom dot, a 0 bit a white dot; bands go down from the top in steps of 8; after
the 24th band the window scrolls up by 8 dot rows after every band, and once it has
scrolled, bands are drawn at dot row 182.
"""

import random
import sys

from settings_block import line_marker, settings_block

WIDTH = 640
WINDOW = 192


def settings_marker(settings):
    """The line marker of a settings file: the newline codes and graphics code GRAPHICS."""
    return line_marker(settings_block(settings)[0])


def chart_line(line, rng):
    out = bytearray()
    for x in range(WIDTH):
        byte = 0
        for k in range(8):
            y = line * 8 + 7 - k
            dark = x % 53 == 7 or y % 37 == 5 or (x + 3 * y) % 211 == 0 or rng.random() < 0.02
            if dark:
                byte |= 1 << k
        # No byte that could start the printer's codes or end the file.
        if byte in (0x1B, 0x1A, 0x0D, 0x0A):
            byte ^= 0x80
        out.append(byte)
    return bytes(out)


def make(settings_path, picture_path, lines, seed):
    settings = open(settings_path, "rb").read()
    marker = settings_marker(settings)
    rng = random.Random(seed)
    body = b"".join(marker + chart_line(i, rng) for i in range(lines))
    open(picture_path, "wb").write(settings + body)


def plotted(picture_path, settings_length):
    """The dot plane of the picture window (True: white) after the whole file is drawn."""
    data = open(picture_path, "rb").read()
    settings = data[:settings_length]
    marker = settings_marker(settings)
    body = data[settings_length:]
    step = len(marker) + WIDTH
    plane = [[False] * WIDTH for _ in range(WINDOW)]
    band_top = 0
    for start in range(0, len(body) - step + 1, step):
        line = body[start + len(marker):start + step]
        for x, byte in enumerate(line):
            for k in range(8):
                if not byte & (1 << k):
                    plane[band_top + 7 - k][x] = True
        if band_top < 182:
            band_top += 8
        else:
            band_top = 182
            plane = plane[8:] + [[False] * WIDTH for _ in range(8)]
    return plane


def read_ppm(path):
    data = open(path, "rb").read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    assert fields[0] == b"P6" and fields[3] == b"255", "not an 8-bit PPM"
    return int(fields[1]), int(fields[2]), data[pos:]


def span(t, targets, sources):
    begin = t * sources // targets
    end = -(-(t + 1) * sources // targets)
    return begin, max(end, begin + 1)


def check(picture_path, screenshot, cell_width, cell_height, settings_length, rule):
    plane = plotted(picture_path, settings_length)
    width, height, pixels = read_ppm(screenshot)

    def white(px, py):
        at = 3 * (py * width + px)
        r, g, b = pixels[at], pixels[at + 1], pixels[at + 2]
        return r + g + b > 3 * 128

    area_w, area_h = 80 * cell_width, 24 * cell_height
    # A picture pixel is white only if every dot it covers is white; with cells of a
    # multiple of 8 pixels each dot centre covers that one dot alone.
    xs = [(x * 2 + 1) * area_w // (2 * WIDTH) for x in range(WIDTH)]
    ys = [(y * 2 + 1) * area_h // (2 * WINDOW) for y in range(WINDOW)]
    xspan = [span(px, area_w, WIDTH) for px in xs]
    yspan = [span(py, area_h, WINDOW) for py in ys]
    if rule == "dots":
        expected = plane
    else:
        expected = [[all(plane[yy][xx] for yy in range(*yspan[y]) for xx in range(*xspan[x]))
                     for x in range(WIDTH)] for y in range(WINDOW)]

    def agreement(dx, dy, stride):
        n = 0
        for y in range(0, WINDOW, stride):
            for x in range(0, WIDTH, stride):
                px, py = xs[x] + dx, ys[y] + dy
                if px < width and py < height and white(px, py) == expected[y][x]:
                    n += 1
        return n

    # Where the text area starts in the screenshot: the window's border, if any.
    best = max(((dx, dy) for dx in range(0, 9) for dy in range(0, 9)),
               key=lambda d: agreement(d[0], d[1], 7))
    dx, dy = best
    agree = agreement(dx, dy, 1)
    print("AGREE %d OF %d (text area at %d,%d)" % (agree, WIDTH * WINDOW, dx, dy))
    # The status bar (row 25): blocks of the text colour beside its text.
    bar_y = dy + 24 * cell_height + cell_height // 2
    lit = sum(1 for c in range(2) for x in range(cell_width)
              if bar_y < height and white(dx + c * cell_width + x, bar_y))
    print("BAR ok" if lit >= cell_width else "BAR missing")
    for y in range(WINDOW):
        wrong = [x for x in range(WIDTH) if white(xs[x] + dx, ys[y] + dy) != expected[y][x]]
        if wrong:
            print("  dot row %d: %d dots differ, first at %d" % (y, len(wrong), wrong[0]))


def text(screenshot, reference, cell_width, cell_height, first, last):
    shot_w, shot_h, shot = read_ppm(screenshot)
    ref_w, ref_h, ref = read_ppm(reference)
    cells = [(r, c) for r in range(first - 1, last) for c in range(80)]

    def strip(pixels, width, r, c):
        return b"".join(pixels[3 * (y * width + c * cell_width):3 * (y * width + (c + 1) * cell_width)]
                        for y in range(r * cell_height, (r + 1) * cell_height))

    assert (last * cell_height <= min(shot_h, ref_h) and 80 * cell_width <= min(shot_w, ref_w)), \
        "the screenshots are smaller than the rows"
    wrong = [(r, c) for r, c in cells
             if strip(shot, shot_w, r, c) != strip(ref, ref_w, r, c)]
    if wrong:
        print("DIFFER %d OF %d CELLS" % (len(wrong), len(cells)))
        for r, c in wrong[:40]:
            print("  row %d, column %d" % (r + 1, c + 1))
    else:
        print("SAME %d CELLS" % len(cells))


def main():
    if sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]))
    elif sys.argv[1] == "check":
        check(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]),
              sys.argv[7] if len(sys.argv) > 7 else "dark-wins")
    elif sys.argv[1] == "text":
        text(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]),
             int(sys.argv[7]))
    else:
        sys.exit("usage: picture_check.py make|check|text ...")


if __name__ == "__main__":
    main()
