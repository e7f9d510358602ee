#!/usr/bin/env python3
"""The real game window, driven from outside with xdotool and looked at with xwd.

Each test is a subcommand; exit status 0 passes, 1 fails, 77 skips (no DISPLAY).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77


class Failure(Exception):
    pass


def need_display():
    if not os.environ.get("DISPLAY"):
        print("no DISPLAY: skipped")
        sys.exit(SKIP)


def game_env(home, extra=None):
    env = dict(os.environ)
    env["XDG_DATA_HOME"] = os.path.join(home, "share")
    env["HOME"] = home
    env.setdefault("ALSOFT_DRIVERS", "null")  # a sound device that plays to nowhere
    if extra:
        env.update(extra)
    return env


class Run:
    """A started program with its output going to files in the test's folder."""

    def __init__(self, argv, out_dir, name, env):
        self.out_path = os.path.join(out_dir, name + ".stdout")
        self.err_path = os.path.join(out_dir, name + ".stderr")
        self.out = open(self.out_path, "w")
        self.err = open(self.err_path, "w")
        self.proc = subprocess.Popen(argv, stdout=self.out, stderr=self.err,
                                     stdin=subprocess.DEVNULL, env=env)

    def wait(self, timeout):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.out.close()
        self.err.close()

    def stdout(self):
        self.out.flush()
        with open(self.out_path) as f:
            return f.read()

    def stderr(self):
        self.err.flush()
        with open(self.err_path) as f:
            return f.read()


def xdotool(*args, check=True):
    r = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=30)
    if check and r.returncode != 0:
        raise Failure("xdotool %s failed: %s" % (" ".join(args), r.stderr.strip()))
    return r.stdout


def find_window(run, timeout=20.0, poll=0.01):
    """The visible window titled exactly "Tarvolo" that belongs to the process."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if run.proc.poll() is not None:
            raise Failure("the program ended (status %s) before showing a window:\n%s"
                          % (run.proc.returncode, run.stderr()))
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(run.proc.pid),
                            "--name", "^Tarvolo$"], capture_output=True, text=True)
        ids = r.stdout.split()
        if ids:
            return ids[0]
        time.sleep(poll)
    raise Failure("no window titled Tarvolo appeared within %.0f s" % timeout)


def window_size(wid):
    info = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True).stdout
    w = re.search(r"Width:\s*(\d+)", info)
    h = re.search(r"Height:\s*(\d+)", info)
    if not w or not h:
        raise Failure("xwininfo could not measure window %s" % wid)
    return int(w.group(1)), int(h.group(1))


def root_window():
    info = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True).stdout
    return re.search(r"Window id: (0x[0-9a-f]+)", info).group(1)


def screen_size():
    return window_size(root_window())


def wait_for_size(wid, size, timeout=10.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if window_size(wid) == size:
            return
        time.sleep(0.05)
    raise Failure("the window stayed %dx%d instead of %dx%d" % (window_size(wid) + size))


def press_until_exit(run, wid, key, tries=5, wait=4.0):
    """Focuses the window and presses `key` until the program ends."""
    for _ in range(tries):
        xdotool("windowfocus", wid, check=False)
        time.sleep(0.2)
        xdotool("key", key)
        status = run.wait(wait)
        if status is not None:
            return status
    raise Failure("the program did not end after %d presses of %s" % (tries, key))


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    # P6, width, height, maximum, each maybe after "#" comments, then the bytes.
    fields, pos = [], 0
    while len(fields) < 4:
        m = re.compile(rb"\s*(?:#[^\n]*\n\s*)*(\S+)").match(data, pos)
        if not m:
            raise Failure("%s is not a PPM picture" % path)
        fields.append(m.group(1))
        pos = m.end()
    if fields[0] != b"P6" or fields[3] != b"255":
        raise Failure("%s is not an 8-bit PPM picture" % path)
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[pos + 1:]


def pixel(shot, x, y):
    w, h, rgb = shot
    i = (y * w + x) * 3
    return tuple(rgb[i:i + 3])


def near(a, b, tolerance):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


# --- the tests ------------------------------------------------------------------------


def test_quit_on_f4(args, home):
    need_display()
    run = Run([args.exe], args.out, "quit-on-f4", game_env(home))
    try:
        wid = find_window(run)
        size = window_size(wid)
        if size != (640, 480):
            raise Failure("the window is %dx%d, not 640x480" % size)
        status = press_until_exit(run, wid, "F4")
        if status != 0:
            raise Failure("F4 ended the game with status %d:\n%s" % (status, run.stderr()))
    finally:
        run.stop()


def test_fullscreen(args, home):
    need_display()
    screen = screen_size()
    run = Run([args.exe], args.out, "fullscreen", game_env(home))
    try:
        wid = find_window(run)
        for size in (screen, (640, 480)):
            xdotool("windowfocus", wid, check=False)
            time.sleep(0.2)
            xdotool("key", "F11")
            wait_for_size(wid, size)
        status = press_until_exit(run, wid, "F4")
        if status != 0:
            raise Failure("the game ended with status %d" % status)
    finally:
        run.stop()
    run = Run([args.exe, "--fullscreen"], args.out, "fullscreen-start", game_env(home))
    try:
        wid = find_window(run)
        wait_for_size(wid, screen)
        status = press_until_exit(run, wid, "F4")
        if status != 0:
            raise Failure("the game started in full screen ended with status %d" % status)
    finally:
        run.stop()


def test_missing_data_folder(args, home):
    """No data folder: one line naming it and status 1, without a window."""
    nowhere = os.path.join(home, "no-such-data")
    run = Run([args.exe, "--data-dir", nowhere], args.out, "missing-data-folder", game_env(home))
    try:
        status = run.wait(60)
        if status is None:
            raise Failure("the game without data still runs after 60 s:\n%s" % run.stderr())
        if status != 1:
            raise Failure("the game without data ended with status %d" % status)
        lines = [l for l in run.stderr().splitlines() if nowhere in l]
        if len(lines) != 1 or not run.stderr().startswith("tarvolo: no data folder at"):
            raise Failure("expected one line naming %s, got:\n%s" % (nowhere, run.stderr()))
    finally:
        run.stop()


def test_no_display(args, home):
    env = game_env(home)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    r = subprocess.run([args.exe], capture_output=True, text=True, env=env, timeout=30,
                       stdin=subprocess.DEVNULL)
    if r.returncode != 1:
        raise Failure("without a display the status is %d, not 1\n%s" % (r.returncode, r.stderr))
    lines = r.stderr.splitlines()
    if len(lines) != 1 or not lines[0].startswith("tarvolo: cannot open a window: "):
        raise Failure("expected one line 'tarvolo: cannot open a window: ...', got:\n"
                      + r.stderr)


def test_no_opengl_2(args, home):
    need_display()
    # Mesa can pretend to be older than it is.
    env = game_env(home, {"MESA_GL_VERSION_OVERRIDE": "1.4"})
    r = subprocess.run([args.exe], capture_output=True, text=True, env=env, timeout=30,
                       stdin=subprocess.DEVNULL)
    if r.returncode != 1:
        raise Failure("with OpenGL 1.4 the status is %d, not 1\n%s" % (r.returncode, r.stderr))
    ours = [l for l in r.stderr.splitlines() if l.startswith("tarvolo:")]
    if len(ours) != 1 or "OpenGL 2.1" not in ours[0]:
        raise Failure("expected one line about OpenGL 2.1, got:\n" + r.stderr)


def test_command_line(args, home):
    env = game_env(home)
    env.pop("DISPLAY", None)  # none of these may try to open a window

    def run(*argv):
        return subprocess.run([args.exe, *argv], capture_output=True, text=True, env=env,
                              timeout=30, stdin=subprocess.DEVNULL)

    r = run("--help")
    if r.returncode != 0 or "Usage: tarvolo" not in r.stdout or "--data-dir" not in r.stdout:
        raise Failure("--help: status %d, stdout:\n%s" % (r.returncode, r.stdout))
    r = run("--version")
    if r.returncode != 0 or not re.fullmatch(r"tarvolo \d+\.\d+\.\d+\n", r.stdout):
        raise Failure("--version: status %d, stdout %r" % (r.returncode, r.stdout))
    for bad in (["--bogus"], ["--data-dir"], ["--state-file"], ["stray"]):
        r = run(*bad)
        if r.returncode != 2 or "Usage: tarvolo" not in r.stderr or r.stdout:
            raise Failure("%s: status %d (want 2), stderr:\n%s"
                          % (" ".join(bad), r.returncode, r.stderr))


def test_input_codes(args, home):
    need_display()
    run = Run([args.probe, "input"], args.out, "input-codes", game_env(home))
    try:
        wid = find_window(run)
        end = time.monotonic() + 10
        while "ready" not in run.stdout():
            if time.monotonic() > end:
                raise Failure("the probe never became ready")
            time.sleep(0.02)
        xdotool("windowfocus", wid, check=False)
        time.sleep(0.3)
        keys = ["Up", "Left", "Right", "Down", "a", "z", "0", "9", "space", "Return", "KP_Enter",
                "Escape", "Control_L", "Control_R", "Shift_L", "Shift_R", "Delete", "BackSpace",
                "grave", "F1", "F12"]
        xdotool("key", "--delay", "30", *keys)
        xdotool("type", "--delay", "30", "hi")
        xdotool("mousemove", "--window", wid, "100", "50")
        time.sleep(0.1)
        xdotool("click", "1")
        time.sleep(0.2)
        # Losing the focus with a key held suspends, and the key released
        # elsewhere must not stay held; getting the focus back resumes.
        xdotool("keydown", "Up")
        time.sleep(0.1)
        xdotool("windowfocus", root_window(), check=False)
        time.sleep(0.3)
        xdotool("keyup", "Up")
        xdotool("windowfocus", wid, check=False)
        time.sleep(0.3)
        status = press_until_exit(run, wid, "F4")
        if status != 0:
            raise Failure("the probe ended with status %d:\n%s" % (status, run.stderr()))
        out = run.stdout()
    finally:
        run.stop()

    hits = {}
    chars = []
    for line in out.splitlines():
        f = line.split()
        if f[0] == "hit":
            hits[int(f[1])] = hits.get(int(f[1]), 0) + int(f[2])
        elif f[0] == "char":
            chars.append(int(f[1]))
    # F12 takes a screenshot in the backend and never reaches the game.
    want = {38: 2, 37: 1, 39: 1, 40: 1, 65: 1, 90: 1, 48: 1, 57: 1, 32: 1, 13: 2, 27: 1, 17: 2,
            16: 2, 46: 1, 8: 1, 192: 1, 112: 1, 72: 1, 73: 1, 1: 1, 384: 1}
    wrong = ["code %d: %d presses, expected %d" % (c, hits.get(c, 0), n)
             for c, n in sorted(want.items()) if hits.get(c, 0) != n]
    unexpected = sorted(set(hits) - set(want) - {115})
    if unexpected:
        wrong.append("presses of codes nobody pressed: %s" % unexpected)
    typed = [ord(c) for c in "az09 `hi"]
    if chars != typed:
        wrong.append("typed characters %s, expected %s" % (chars, typed))
    if "mouse 100 50 touch 1 100 50" not in out:
        wrong.append("the click at (100, 50) was not reported as mouse and touch there")
    if not re.search(r"^suspend\n(.*\n)*resume up-held 0$", out, re.M):
        wrong.append("losing and regaining the focus did not suspend, release and resume")
    held = re.search(r"^held(.*)$", out, re.M)
    if held is None or set(held.group(1).split()) - {"115"}:
        wrong.append("keys still held at the end: %s" % (held.group(1) if held else "?"))
    if wrong:
        raise Failure("\n".join(wrong) + "\nprobe output:\n" + out)


def grab_burst(wid, shots_dir, shots, seconds=1.5, limit=40):
    """Screenshots as fast as xwd can take them; converted later."""
    end = time.monotonic() + seconds
    first = len(shots)
    while time.monotonic() < end and len(shots) - first < limit:
        path = os.path.join(shots_dir, "shot%03d.xwd" % len(shots))
        if subprocess.run(["xwd", "-silent", "-id", wid, "-out", path]).returncode == 0:
            shots.append(path)
    return shots[first:]


def test_loading_screen(args, home):
    need_display()
    shots_dir = tempfile.mkdtemp(prefix="shots-", dir=args.out)
    # Where the loading screen has its colours on a 640 x 480 window: the dark
    # blue background, the yellow disc (alpha 0.8 over the blue) below the
    # logo, the orange band (alpha 0.7 over the blue) beside the disc.
    checks = [("background", (3, 3), (40, 40, 80)),
              ("background", (636, 476), (40, 40, 80)),
              ("yellow disc", (320, 372), (212, 212, 16)),
              ("orange band", (20, 240), (187, 124, 66)),
              ("orange band", (620, 250), (187, 124, 66))]
    reports = []

    def shows_loading_screen(path):
        ppm = path[:-4] + ".ppm"
        if subprocess.run(["convert", "xwd:" + path, ppm]).returncode != 0:
            return False
        shot = read_ppm(ppm)
        if shot[0] != 640 or shot[1] != 480:
            reports.append("%s: %dx%d" % (os.path.basename(path), shot[0], shot[1]))
            return False
        bad = ["%s at %s is %s, expected %s" % (name, xy, pixel(shot, *xy), want)
               for name, xy, want in checks if not near(pixel(shot, *xy), want, 4)]
        if bad:
            reports.append("%s: %s" % (os.path.basename(path), "; ".join(bad)))
        return not bad

    run = Run([args.exe], args.out, "loading-screen", game_env(home))
    shots = []
    try:
        wid = find_window(run, poll=0.005)
        # The loading screen lasts about half a second after the start, and
        # again after every change of the window's size: a busy machine gets
        # more tries by nudging the size.
        for attempt in range(3):
            if attempt > 0:
                xdotool("windowsize", wid, "640", "481")
                wait_for_size(wid, (640, 481))
                xdotool("windowsize", wid, "640", "480")
                wait_for_size(wid, (640, 480))
            if any(shows_loading_screen(p) for p in grab_burst(wid, shots_dir, shots)):
                shutil.rmtree(shots_dir)
                return
    finally:
        run.stop()
    for path in shots:
        subprocess.run(["convert", "xwd:" + path, path[:-4] + ".png"])
        for leftover in (path, path[:-4] + ".ppm"):
            if os.path.exists(leftover):
                os.remove(leftover)
    raise Failure("no screenshot showed the loading screen (%d taken, kept in %s):\n%s"
                  % (len(shots), shots_dir, "\n".join(reports[-8:])))


TESTS = {
    "quit-on-f4": test_quit_on_f4,
    "missing-data-folder": test_missing_data_folder,
    "fullscreen": test_fullscreen,
    "no-display": test_no_display,
    "no-opengl-2": test_no_opengl_2,
    "command-line": test_command_line,
    "input-codes": test_input_codes,
    "loading-screen": test_loading_screen,
}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("test", choices=sorted(TESTS))
    p.add_argument("--exe", required=True)
    p.add_argument("--probe")
    p.add_argument("--out", required=True)
    args = p.parse_args()
    os.makedirs(args.out, exist_ok=True)
    home = tempfile.mkdtemp(prefix="tarvolo-home-")
    try:
        TESTS[args.test](args, home)
    except Failure as e:
        print("FAIL:", e)
        return 1
    finally:
        shutil.rmtree(home, ignore_errors=True)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
