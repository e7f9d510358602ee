"""Screenshots of a window: taken with xwd, read here, written as PNG when kept.

Python's standard library only, so the tests need no image tools beyond xwd.
"""
import struct
import subprocess
import zlib


class Shot:
    """An RGB picture: `rgb` holds width * height * 3 bytes, row after row."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb

    def pixel(self, x, y):
        x = min(max(int(x), 0), self.width - 1)
        y = min(max(int(y), 0), self.height - 1)
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def region(self, x0, y0, x1, y1, step=1):
        """The pixels of the box [x0, x1) x [y0, y1), every `step`th in each direction."""
        x0, y0 = max(int(x0), 0), max(int(y0), 0)
        x1, y1 = min(int(x1), self.width), min(int(y1), self.height)
        out = []
        for y in range(y0, y1, step):
            row = self.rgb[(y * self.width + x0) * 3:(y * self.width + x1) * 3]
            for i in range(0, len(row), 3 * step):
                out.append((row[i], row[i + 1], row[i + 2]))
        return out

    def save_png(self, path):
        raw = bytearray()
        stride = self.width * 3
        for y in range(self.height):
            raw.append(0)
            raw += self.rgb[y * stride:(y + 1) * stride]

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 6)))
            f.write(chunk(b"IEND", b""))


def _shift(mask):
    s = 0
    while mask and not mask & 1:
        mask >>= 1
        s += 1
    return s


def read_xwd(data):
    """Decodes a 24- or 32-bit TrueColor ZPixmap XWD file, as xwd writes under Xvfb."""
    if len(data) < 100:
        raise ValueError("too short for an XWD file")
    f = struct.unpack(">25I", data[:100])
    header_size, version, fmt, depth, width, height = f[0], f[1], f[2], f[3], f[4], f[5]
    byte_order, bpp, bpl = f[7], f[11], f[12]
    masks = f[14], f[15], f[16]
    ncolors = f[19]
    if version != 7 or fmt != 2 or bpp not in (24, 32) or depth < 24:
        raise ValueError("unsupported XWD picture (version %d, format %d, %d bits per pixel)"
                         % (version, fmt, bpp))
    start = header_size + ncolors * 12
    pixels = data[start:start + bpl * height]
    if len(pixels) < bpl * height:
        raise ValueError("XWD file cut short")
    rgb = bytearray(width * height * 3)
    step = bpp // 8
    # Byte positions of red, green and blue within a pixel.
    if byte_order == 0:  # least significant byte first
        pos = [_shift(m) // 8 for m in masks]
    else:
        pos = [step - 1 - _shift(m) // 8 for m in masks]
    if bpl == width * step:
        for c in range(3):
            rgb[c::3] = pixels[pos[c]::step][:width * height]
    else:
        for y in range(height):
            row = pixels[y * bpl:y * bpl + width * step]
            for c in range(3):
                rgb[(y * width) * 3 + c:(y + 1) * width * 3:3] = row[pos[c]::step][:width]
    return Shot(width, height, rgb)


def grab(wid, timeout=20):
    """A screenshot of window `wid`, or None when xwd could not take one."""
    try:
        r = subprocess.run(["xwd", "-silent", "-id", str(wid)], capture_output=True,
                           timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    if r.returncode != 0:
        return None
    try:
        return read_xwd(r.stdout)
    except ValueError:
        return None
