"""Reading screenshots (xwd) and trackshot's frames (ppm) as rows of RGB words."""

import struct


def read_xwd(path):
    """Returns (width, height, pixels) with pixels[y][x] = 0xRRGGBB."""
    with open(path, "rb") as f:
        data = f.read()
    fields = struct.unpack(">25I", data[:100])
    header_size, _, _, depth, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
    ncolors = fields[19]
    if bits_per_pixel != 32 or depth != 24:
        raise ValueError(f"{path}: {bits_per_pixel} bits per pixel at depth {depth}, not 32/24")
    if (red_mask, green_mask, blue_mask) != (0xFF0000, 0xFF00, 0xFF):
        raise ValueError(f"{path}: unexpected colour masks")
    start = header_size + 12 * ncolors
    fmt = ("<" if byte_order == 0 else ">") + f"{width}I"
    rows = []
    for y in range(height):
        off = start + y * bytes_per_line
        rows.append([p & 0xFFFFFF for p in struct.unpack(fmt, data[off:off + 4 * width])])
    return width, height, rows


def read_ppm(path):
    """Binary P6 with maxval 255."""
    with open(path, "rb") as f:
        data = f.read()
    parts = []
    pos = 0
    while len(parts) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        parts.append(data[pos:end])
        pos = end
    if parts[0] != b"P6" or parts[3] != b"255":
        raise ValueError(f"{path}: not a binary 8-bit PPM")
    width, height = int(parts[1]), int(parts[2])
    pos += 1
    rows = []
    for y in range(height):
        row = data[pos + 3 * width * y:pos + 3 * width * (y + 1)]
        rows.append([(row[i] << 16) | (row[i + 1] << 8) | row[i + 2] for i in range(0, 3 * width, 3)])
    return width, height, rows


def write_ppm(path, rows):
    """Rows of 0xRRGGBB words as a binary P6."""
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (len(rows[0]), len(rows)))
        for row in rows:
            f.write(b"".join(bytes(((p >> 16) & 255, (p >> 8) & 255, p & 255)) for p in row))
