"""The settings block at the start of FAXCFG.DAT and of every picture file, for the
end-to-end checks: four numbers (PRTYPE, FSPEED, ASPECT, GRAPHICS), then eleven quoted
byte strings (newline codes, reset codes, graphics codes 0 to 6, COM port, printer port),
each item ended by CR LF."""


def settings_block(data):
    """The 15 items (numbers as floats, strings as bytes) and the offset where the
    picture lines begin."""
    pos, items = 0, []
    for i in range(15):
        while data[pos:pos + 1] in (b" ", b"\r", b"\n"):
            pos += 1
        if i < 4:
            end = data.index(b"\r\n", pos)
            items.append(float(data[pos:end]))
            pos = end + 2
        else:
            assert data[pos:pos + 1] == b'"', "item %d is not quoted" % (i + 1)
            end = data.index(b'"', pos + 1)
            items.append(data[pos + 1:end])
            pos = data.index(b"\r\n", end) + 2
    return items, pos


def line_marker(items):
    """The line marker the settings give: the newline codes, then the graphics code of
    GRAPHICS rounded half to even."""
    return items[4] + items[6 + round(items[3])]
