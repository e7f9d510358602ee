"""What every test of the real game shares: one way to start it (with one
environment), to find, drive and measure its window, to take and read
pictures of it, to wait for what can be seen, to skip, and one main() that
runs the test named on the command line.

Nothing here waits a fixed time for the game: every wait is for something
that can be seen (a window, its size, the focus, a pixel, a line of output,
a file), with limits generous enough for a machine whose every core is busy.

Exit status of a test: 0 passes, 1 fails, 77 skips (no DISPLAY, or the
machine cannot make the fault).
"""
import argparse
import os
import re
import shutil
import statistics
import struct
import subprocess
import tempfile
import time
import zlib

SKIP = 77
# Limits for the waits. They only bound how long a failure takes to show:
# a passing test goes on as soon as what it waits for is there.
WINDOW_WAIT = 60.0  # a program started until its window shows
SCREEN_WAIT = 60.0  # a screen of the game until it shows
EXIT_WAIT = 30.0    # a program asked to end until it has


class Failure(Exception):
    pass


class Skipped(Exception):
    pass


def need_display():
    if not os.environ.get("DISPLAY"):
        raise Skipped("no DISPLAY")


# --- the environment ---------------------------------------------------------------


def game_env(home, extra=None, sound_file=None):
    """The environment every run of the game gets: its files under `home`,
    software OpenGL, and a sound device that plays to nowhere or, given
    `sound_file`, mixes into that WAV file in real time."""
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_DATA_HOME": os.path.join(home, "share"),
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_CACHE_HOME": os.path.join(home, "cache"),
        # Every game keeps its replay: never in the real state folder.
        "XDG_STATE_HOME": os.path.join(home, "state"),
        "LIBGL_ALWAYS_SOFTWARE": "1",
        "ALSOFT_DRIVERS": "null",
    })
    env.pop("ALSOFT_CONF", None)
    if sound_file:
        conf = sound_file + ".openal.conf"
        with open(conf, "w") as f:
            f.write("[general]\ndrivers = wave\n[wave]\nfile = %s\n" % sound_file)
        env["ALSOFT_CONF"] = conf
        env.pop("ALSOFT_DRIVERS")
    env.update(extra or {})
    return env


# --- the X side ------------------------------------------------------------------------


def xdotool(*args, check=True):
    r = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=60)
    if check and r.returncode != 0:
        raise Failure("xdotool %s failed: %s" % (" ".join(args), r.stderr.strip()))
    return r.stdout


def window_size(wid):
    info = subprocess.run(["xwininfo", "-id", str(wid)], capture_output=True, text=True,
                          timeout=60).stdout
    w = re.search(r"Width:\s*(\d+)", info)
    h = re.search(r"Height:\s*(\d+)", info)
    if not w or not h:
        raise Failure("xwininfo could not measure window %s" % wid)
    return int(w.group(1)), int(h.group(1))


def root_window():
    info = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True,
                          timeout=60).stdout
    return re.search(r"Window id: (0x[0-9a-f]+)", info).group(1)


def screen_size():
    return window_size(root_window())


def wait_for_size(wid, size, timeout=SCREEN_WAIT):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if window_size(wid) == size:
            return
        time.sleep(0.05)
    raise Failure("the window stayed %dx%d instead of %dx%d" % (window_size(wid) + size))


def focus(wid, timeout=10.0):
    """Gives `wid` the keyboard focus and waits until the X server says it has
    it, so that the keys sent next reach it. Without a window manager nobody
    takes the focus away again; a window that cannot get it is the test's
    to notice by what the keys did not do."""
    want = int(wid, 0) if isinstance(wid, str) else int(wid)
    end = time.monotonic() + timeout
    while True:
        xdotool("windowfocus", str(wid), check=False)
        got = xdotool("getwindowfocus", check=False).strip()
        if got and int(got, 0) == want:
            return True
        if time.monotonic() > end:
            return False
        time.sleep(0.05)


# --- one run of a program ----------------------------------------------------------------


class Run:
    """A started program, its output going to files in `out_dir`, its window
    found by its process (or, run through another program, by its title)."""

    def __init__(self, argv, out_dir, name, env, by_pid=True, log_name=None):
        self.name = name
        self.argv = list(argv)
        self.env = env
        self.by_pid = by_pid
        self.out_path = os.path.join(out_dir, (log_name or name) + ".stdout")
        self.err_path = os.path.join(out_dir, (log_name or name) + ".stderr")
        self.starts = 0
        self.wid = None
        self.start()

    def start(self):
        self.starts += 1
        self.out = open(self.out_path, "w")
        self.err = open(self.err_path, "w")
        self.proc = subprocess.Popen(self.argv, stdout=self.out, stderr=self.err,
                                     stdin=subprocess.DEVNULL, env=self.env)

    # --- what it said

    def stdout(self):
        self.out.flush()
        with open(self.out_path) as f:
            return f.read()

    def stderr(self):
        self.err.flush()
        with open(self.err_path) as f:
            return f.read()

    def ours(self):
        """The game's own lines on stderr."""
        return [l for l in self.stderr().splitlines() if l.startswith("tarvolo: ")]

    def alive(self, what="unexpectedly"):
        if self.proc.poll() is not None:
            raise Failure("%s: the game ended (status %s) %s:\n%s"
                          % (self.name, self.proc.returncode, what, self.stderr()))

    def wait_for_line(self, needle, timeout=SCREEN_WAIT):
        """A line of the game's own on stderr holding `needle`."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if any(needle in l for l in self.ours()):
                return
            self.alive("waiting for %r" % needle)
            time.sleep(0.05)
        raise Failure("%s: no line with %r within %.0f s; stderr:\n%s"
                      % (self.name, needle, timeout, self.stderr()))

    def wait_until(self, what, check, timeout=SCREEN_WAIT):
        """Until `check()` answers something true, which it returns."""
        end = time.monotonic() + timeout
        while True:
            got = check()
            if got:
                return got
            self.alive("waiting for %s" % what)
            if time.monotonic() > end:
                raise Failure("%s: %s not seen within %.0f s" % (self.name, what, timeout))
            time.sleep(0.05)

    def wait_for_output(self, pattern, timeout=SCREEN_WAIT):
        """The match of `pattern` (by lines) on stdout."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            m = re.search(pattern, self.stdout(), re.M)
            if m:
                return m
            if self.proc.poll() is not None:
                m = re.search(pattern, self.stdout(), re.M)
                if m:
                    return m
                break
            time.sleep(0.05)
        raise Failure("%s never printed %r; stdout:\n%s\nstderr:\n%s"
                      % (self.name, pattern, self.stdout(), self.stderr()))

    # --- its window

    def window(self, timeout=WINDOW_WAIT, poll=0.01):
        """The visible window titled exactly "Tarvolo"."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if self.proc.poll() is not None:
                # A busy X server now and then turns a connection away; that
                # says nothing about the game, so it gets another go.
                if "Failed to open display" in self.stderr() and self.starts < 3:
                    self.out.close()
                    self.err.close()
                    time.sleep(1)
                    self.start()
                    continue
                raise Failure("%s: the program ended (status %s) before showing a window:\n%s"
                              % (self.name, self.proc.returncode, self.stderr()))
            search = ["search", "--onlyvisible", "--name", "^Tarvolo$"]
            if self.by_pid:
                search[1:1] = ["--pid", str(self.proc.pid)]
            ids = xdotool(*search, check=False).split()
            if ids:
                self.wid = ids[0]
                return self.wid
            time.sleep(poll)
        raise Failure("%s: no window titled Tarvolo appeared within %.0f s" % (self.name, timeout))

    def size(self):
        return window_size(self.wid)

    def shot(self):
        """A screenshot of the window, or None when none could be taken."""
        s = grab(self.wid)
        if s is None:
            self.alive("while being looked at")
        return s

    def wait_for_screen(self, what, check, timeout=SCREEN_WAIT):
        """Screenshots until `check(shot)` answers (True, detail); the shot."""
        end = time.monotonic() + timeout
        detail = "no screenshot could be taken"
        while True:
            s = self.shot()
            if s is not None:
                ok, detail = check(s)
                if ok:
                    return s
            if time.monotonic() > end:
                raise Failure("%s: %s not seen within %.0f s (%s)"
                              % (self.name, what, timeout, detail))

    # --- driving it

    def focus(self):
        return focus(self.wid)

    def key(self, *names):
        self.focus()
        xdotool("key", "--delay", "60", *names)

    def click(self, x, y):
        xdotool("mousemove", "--window", self.wid, str(int(x)), str(int(y)))
        xdotool("click", "1")

    def wait(self, timeout=EXIT_WAIT):
        """The exit status, or None if the program is still running."""
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def press_until_exit(self, key="F4", tries=5, wait=8.0):
        """Presses `key` until the program ends; its exit status."""
        for _ in range(tries):
            if self.proc.poll() is not None:
                return self.proc.returncode
            self.key(key)
            status = self.wait(wait)
            if status is not None:
                return status
        raise Failure("%s: the program did not end after %d presses of %s:\n%s"
                      % (self.name, tries, key, self.stderr()))

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.out.close()
        self.err.close()


def find_window(run, timeout=WINDOW_WAIT, poll=0.01):
    return run.window(timeout, poll)


def press_until_exit(run, wid, key, tries=5, wait=8.0):
    return run.press_until_exit(key, tries, wait)


# --- pictures --------------------------------------------------------------------------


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
        with open(path, "wb") as f:
            f.write(png_bytes(self.width, self.height, 2, bytes(raw)))


def png_chunk(kind, body):
    return (struct.pack(">I", len(body)) + kind + body
            + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))


def png_bytes(w, h, colour, filtered_rows):
    """A PNG file of 8-bit samples (`colour` 2 RGB, 6 RGBA) from rows that
    each begin with their filter byte."""
    return (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, colour, 0, 0, 0))
            + png_chunk(b"IDAT", zlib.compress(filtered_rows, 6)) + png_chunk(b"IEND", b""))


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


def read_png(path):
    """The picture of an 8-bit RGB or RGBA PNG file (the alpha dropped)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure("%s is not a PNG file" % path)
    pos, idat, w = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            w, h, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                raise Failure("%s is not 8-bit RGB" % path)
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    if w is None:
        raise Failure("%s has no header" % path)
    raw = zlib.decompress(idat)
    stride = w * bpp
    rgb, prev = bytearray(), bytearray(stride)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        if bpp == 3:
            rgb += line
        else:
            row = bytearray(w * 3)
            for c in range(3):
                row[c::3] = line[c::4]
            rgb += row
        prev = line
    return Shot(w, h, rgb)


def grab(wid, timeout=60):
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


def near(a, b, tolerance):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


# --- the game's screens ------------------------------------------------------------------

DESIGN_W, DESIGN_H = 640, 480


class Layout:
    """Where the game's virtual screen lies in a window of the given size.

    The virtual screen keeps the design's 640 x 480 in one direction and is
    widened or heightened to the window's shape in the other; one scale maps it
    onto the window.
    """

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.scale = max(width / DESIGN_W, height / DESIGN_H)
        self.W = width / self.scale
        self.H = height / self.scale

    def at(self, vx, vy):
        """Window pixel of a virtual point."""
        return (min(int(vx * self.scale), self.width - 1),
                min(int(vy * self.scale), self.height - 1))


def greyish(p, at_least=110):
    return min(p) >= at_least and max(p) - min(p) <= 40


def disc_at(shot, lay, vx, vy, at_least=110):
    """Most of the small box around a virtual point is light grey: a carousel disc or the gear."""
    x, y = lay.at(vx, vy)
    r = max(4, int(6 * lay.scale))
    box = shot.region(x - r, y - r, x + r, y + r, 2)
    return sum(1 for p in box if greyish(p, at_least)) >= len(box) * 0.5


def loading_screen(shot):
    """The loader's picture: dark blue, the yellow disc under the logo, the orange band."""
    lay = Layout(shot.width, shot.height)
    W, H = lay.W, lay.H
    m = min(W, H)
    checks = [("background", (2, 2), (40, 40, 80), 6),
              ("background", (W - 3, H - 3), (40, 40, 80), 6),
              ("orange band", (0.03 * W, 0.5 * H), (187, 124, 66), 8),
              ("orange band", (0.97 * W, 0.52 * H), (187, 124, 66), 8),
              ("yellow disc", (0.5 * W, 0.5 * H + 0.28 * m), (212, 212, 16), 10)]
    bad = []
    for name, (vx, vy), want, tol in checks:
        got = shot.pixel(*lay.at(vx, vy))
        if not near(got, want, tol):
            bad.append("%s at %s is %s, not %s" % (name, lay.at(vx, vy), got, want))
    return not bad, "; ".join(bad) or "the loading screen"


def panel_edge_ratio(shot, lay, vx):
    """How much darker the picture is just right of virtual x than just left of it."""
    x, _ = lay.at(vx, 0)
    d = max(3, int(3 * lay.scale))
    inside = [p[1] for p in shot.region(x + d, 0, x + 6 * d, shot.height, 2)]
    outside = [p[1] for p in shot.region(x - 6 * d, 0, x - d, shot.height, 2)]
    if not inside or not outside:
        return 1.0
    return statistics.median(inside) / max(1, statistics.median(outside))


def resting_point(lay):
    """Where the chosen carousel item rests, virtual units."""
    if lay.H <= lay.W:
        return int((lay.W - 140) / 2), int(lay.H - 96)
    return int((lay.W - 140) / 2), int(0.6 * lay.H)


def title_menu(shot):
    """The title menu at rest: dark green backdrop, the side panel at the right edge,
    the chosen course's disc on the carousel's resting point."""
    lay = Layout(shot.width, shot.height)
    W, H = lay.W, lay.H
    bad = []
    for vx, vy in ((3, 3), (3, H - 4)):
        r, g, b = shot.pixel(*lay.at(vx, vy))
        if not (55 <= g <= 125 and r < 50 and b < 50):
            bad.append("backdrop at %s is %s" % (lay.at(vx, vy), (r, g, b)))
    ratio = panel_edge_ratio(shot, lay, W - 140)
    if not 0.4 <= ratio <= 0.72:
        bad.append("no side panel edge at x %d (brightness ratio %.2f)" % (lay.at(W - 140, 0)[0],
                                                                        ratio))
    rx, ry = resting_point(lay)
    if not disc_at(shot, lay, rx, ry, 140):
        bad.append("no chosen disc at %s" % (lay.at(rx, ry),))
    return not bad, "; ".join(bad) or "the title menu"


def at_rest(check):
    """A check of screens that holds when `check` accepts two in a row with the
    same side-panel pixels: the title menu's slide-in is over."""
    prev = [None]

    def both(s):
        ok, detail = check(s)
        if not ok:
            prev[0] = None
            return False, detail
        lay = Layout(s.width, s.height)
        panel = s.region(*lay.at(lay.W - 140, 0), s.width, s.height, 3)
        same = prev[0] is not None and prev[0] == panel
        prev[0] = panel
        return same, "still moving"

    return both


def title_menu_at_rest(game, timeout=SCREEN_WAIT):
    """Waits for the title menu at rest: keys reach the menu."""
    return game.wait_for_screen("the title menu at rest", at_rest(title_menu), timeout)


def drawn_at(w, h):
    """A screenshot check: the game has drawn a picture (more than a few
    colours) at w x h."""
    def check(s):
        if (s.width, s.height) != (w, h):
            return False, "%dx%d" % (s.width, s.height)
        colours = len(set(s.region(0, 0, w, h, 16)))
        return colours > 8, "%d colours" % colours
    return check


def hud_text_mask(shot, cx, half_width):
    """Which pixels of the HUD line around x = cx belong to its green text.

    The text is light green at 0.8 alpha, which no track colour under it turns
    into anything but light green, so the mask changes only with the text.
    """
    mask = []
    for r, g, b in shot.region(cx - half_width, 12, cx + half_width, 38):
        mask.append(g > 190 and r < 160 and b < 160)
    return mask


def score_mask(shot):
    return hud_text_mask(shot, shot.width * 0.3, 64)


def clock_mask(shot):
    return hud_text_mask(shot, shot.width * 0.7, 48)


def masks_differ(a, b, at_least=6):
    return a is not None and b is not None and sum(1 for p, q in zip(a, b) if p != q) >= at_least


def race_screen(shot):
    """The race: the green (0, 128, 0) background and the HUD's clock text."""
    grid = [shot.pixel(x, y) for x in range(5, shot.width, shot.width // 16)
            for y in range(70, shot.height, shot.height // 12)]
    green = sum(1 for p in grid if near(p, (0, 128, 0), 3))
    clock = sum(clock_mask(shot))
    ok = green >= len(grid) * 0.2 and clock >= 20
    return ok, "%d of %d sample points race green, %d clock text pixels" % (green, len(grid), clock)


# --- files --------------------------------------------------------------------------------


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def read(path):
    with open(path, "rb") as f:
        return f.read()


# --- the test program ------------------------------------------------------------------


def main(tests, options=(), run=None):
    """Runs the test named on the command line: `tests` maps names to
    functions called as fn(args, work) (or through `run(fn, args, work)`),
    where `work` is a fresh folder removed afterwards. `options` are more
    (flag, argparse keywords) pairs beside the common --exe and --out."""
    p = argparse.ArgumentParser()
    p.add_argument("test", choices=sorted(tests))
    p.add_argument("--exe", required=True, help="the tarvolo program")
    p.add_argument("--out", required=True, help="folder for logs and kept pictures")
    for flag, keywords in options:
        p.add_argument(flag, **keywords)
    args = p.parse_args()
    os.makedirs(args.out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="tarvolo-%s-" % args.test)
    try:
        if run is None:
            tests[args.test](args, work)
        else:
            run(tests[args.test], args, work)
    except Skipped as e:
        print("skipped:", e)
        return SKIP
    except Failure as e:
        print("FAIL:", e)
        return 1
    finally:
        # Some tests take their own permissions away.
        subprocess.run(["chmod", "-R", "u+rwx", work], capture_output=True)
        shutil.rmtree(work, ignore_errors=True)
    print("ok")
    return 0

