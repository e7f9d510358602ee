#!/usr/bin/env python3
"""The real game window, driven from outside with xdotool and looked at with xwd.

Each test is a subcommand; exit status 0 passes, 1 fails, 77 skips (no DISPLAY).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import (Failure, Run, find_window, focus, game_env, main, near,  # noqa: E402
                     need_display, press_until_exit, read_xwd, root_window, screen_size,
                     wait_for_size, window_size, xdotool)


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
            focus(wid)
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
        run.wait_for_output(r"^ready$")
        focus(wid)
        keys = ["Up", "Left", "Right", "Down", "a", "z", "0", "9", "space", "Return", "KP_Enter",
                "Escape", "Control_L", "Control_R", "Shift_L", "Shift_R", "Delete", "BackSpace",
                "grave", "F1", "F12"]
        xdotool("key", "--delay", "30", *keys)
        xdotool("type", "--delay", "30", "hi")
        xdotool("mousemove", "--window", wid, "100", "50")
        xdotool("click", "1")
        run.wait_for_output(r"^mouse ")
        run.wait_for_output(r"^char %d$" % ord("i"))
        # Losing the focus with a key held suspends, and the key released
        # elsewhere must not stay held; getting the focus back resumes.
        xdotool("keydown", "Up")
        run.wait_for_output(r"^hit 38 .*\n(.*\n)*hit 38 ")  # its second press is seen
        focus(root_window())
        run.wait_for_output(r"^suspend$")
        xdotool("keyup", "Up")
        focus(wid)
        run.wait_for_output(r"^resume ")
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
    """Screenshots as fast as xwd can take them; read later."""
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
        with open(path, "rb") as f:
            shot = read_xwd(f.read())
        if (shot.width, shot.height) != (640, 480):
            reports.append("%s: %dx%d" % (os.path.basename(path), shot.width, shot.height))
            return False
        bad = ["%s at %s is %s, expected %s" % (name, xy, shot.pixel(*xy), want)
               for name, xy, want in checks if not near(shot.pixel(*xy), want, 4)]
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
        with open(path, "rb") as f:
            read_xwd(f.read()).save_png(path[:-4] + ".png")
        os.remove(path)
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


if __name__ == "__main__":
    sys.exit(main(TESTS, [("--probe", {"help": "the backend probe"})]))
