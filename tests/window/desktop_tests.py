#!/usr/bin/env python3
"""The game as a desktop program: replays, screenshots, pad mappings, the
window's icon and starting in full screen, driven with xdotool.

Each test is a subcommand; exit status 0 passes, 1 fails, 77 skips (no DISPLAY).
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_tests import (Failure, Run, find_window, game_env, need_display,  # noqa: E402
                          press_until_exit, screen_size, wait_for_size, window_size, xdotool)

FINAL = re.compile(r"^tarvolo: final score .*$", re.M)


def final_line(text, who):
    m = FINAL.findall(text)
    if len(m) != 1:
        raise Failure("%s did not say once where the game got to:\n%s" % (who, text))
    return m[0]


def read_png(path):
    """Width, height and RGB rows of an 8-bit RGB or RGBA PNG."""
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
    raw = zlib.decompress(idat)
    stride = w * bpp
    rows, prev = [], bytearray(stride)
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
        rows.append(bytes(line))
        prev = line
    return w, h, bpp, rows


def wait_for_output(run, pattern, timeout=10.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        m = re.search(pattern, run.stdout(), re.M)
        if m:
            return m
        if run.proc.poll() is not None:
            break
        time.sleep(0.05)
    raise Failure("the game never printed %r; stdout:\n%s\nstderr:\n%s"
                  % (pattern, run.stdout(), run.stderr()))


def hold(key, seconds):
    xdotool("keydown", key)
    time.sleep(seconds)
    xdotool("keyup", key)


# --- replays --------------------------------------------------------------------------


def sealed(text, updates):
    """A replay's text with its end line: update count and CRC-32."""
    return text + "end %d %08x\n" % (updates, zlib.crc32(text.encode()) & 0xffffffff)


def test_replay_command_line(args, home):
    env = game_env(home)
    env.pop("DISPLAY", None)  # nothing here may get as far as a window
    version = subprocess.run([args.exe, "--version"], capture_output=True, text=True,
                             env=env).stdout.split()[1]
    body = "S640x480 Q1920x1080:8,8,8 V60 K100 c\n3\n"
    good = "tarvolo-replay 2\ngame %s\nstate\n%s" % (version, body)
    files = {
        "truncated": (good, "truncated"),
        "damaged": (sealed(good, 3).replace("K100", "K101"), "damaged"),
        "newer": (sealed(good, 3).replace("tarvolo-replay 2", "tarvolo-replay 7"), "format 7"),
        "other-game": (sealed(good.replace("game " + version, "game 0.0.1"), 3),
                       "Tarvolo 0.0.1"),
    }
    failures = []
    for name, (text, says) in files.items():
        path = os.path.join(home, name + ".rpl")
        with open(path, "w") as f:
            f.write(text)
        r = subprocess.run([args.exe, "--replay", path], capture_output=True, text=True, env=env,
                           timeout=30, stdin=subprocess.DEVNULL)
        lines = r.stderr.splitlines()
        if r.returncode != 2 or len(lines) != 1 or path not in lines[0] or says not in lines[0]:
            failures.append("%s: status %d (want 2), stderr %r (want one line saying %r)"
                            % (name, r.returncode, r.stderr, says))
    r = subprocess.run([args.exe, "--replay", os.path.join(home, "missing.rpl")],
                       capture_output=True, text=True, env=env, timeout=30)
    if r.returncode != 2 or "cannot read the replay" not in r.stderr:
        failures.append("missing replay: status %d, stderr %r" % (r.returncode, r.stderr))
    # A recording that cannot be written stops the game before it starts.
    r = subprocess.run([args.exe, "--record", os.path.join(home, "no", "such", "dir.rpl")],
                       capture_output=True, text=True, env=env, timeout=30)
    if r.returncode != 1 or "cannot write the replay" not in r.stderr:
        failures.append("unwritable recording: status %d, stderr %r" % (r.returncode, r.stderr))
    for bad in (["--record"], ["--replay"], ["--record", "a", "--replay", "b"]):
        r = subprocess.run([args.exe, *bad], capture_output=True, text=True, env=env, timeout=30)
        if r.returncode != 2 or "Usage: tarvolo" not in r.stderr or r.stdout:
            failures.append("%s: status %d (want 2), stderr %r" % (bad, r.returncode, r.stderr))
    if failures:
        raise Failure("\n".join(failures))


def test_record_and_replay(args, home):
    need_display()
    rec = os.path.join(home, "race.rpl")
    state = os.path.join(home, "state.txt")
    run = Run([args.exe, "--record", rec, "--state-file", state], args.out, "record",
              game_env(home))
    try:
        wid = find_window(run)
        time.sleep(3)  # the loading screen and the menu coming in
        xdotool("windowfocus", wid, check=False)
        time.sleep(0.2)
        xdotool("key", "--delay", "150", "Down", "Return")
        time.sleep(1.5)
        xdotool("keydown", "z")
        for key in ("Left", "Right", "Left", "Right", "Left"):
            hold(key, 0.4)
        time.sleep(0.5)
        xdotool("keyup", "z")
        xdotool("key", "F12")  # not the game's: the replay must not know of it
        time.sleep(0.3)
        status = press_until_exit(run, wid, "F4")
        if status != 0:
            raise Failure("the recorded game ended with status %d:\n%s" % (status, run.stderr()))
        recorded = final_line(run.stdout(), "the recorded game")
        if "updates written to " + rec not in run.stdout():
            raise Failure("the game did not say it wrote the replay:\n" + run.stdout())
    finally:
        run.stop()
    if ", mode 10," not in recorded:
        raise Failure("the recorded game never got into a race: " + recorded)
    with open(rec) as f:
        text = f.read()
    if re.search(r"(?<![^ \n])[DUH]123\b", text):
        raise Failure("F12 reached the game: the replay holds code 123")

    # Headless, from the file alone.
    r = subprocess.run([args.headless, rec], capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        raise Failure("the headless replay failed (status %d):\n%s" % (r.returncode, r.stderr))
    if final_line(r.stdout, "the headless replay") != recorded:
        raise Failure("the headless replay ended elsewhere:\n  recorded: %s\n  replayed: %s"
                      % (recorded, final_line(r.stdout, "the headless replay")))

    # The real game again, with the window; the saved state stays as it was.
    with open(state, "w") as f:
        f.write("the player's own")
    run = Run([args.exe, "--replay", rec, "--state-file", state], args.out, "replay",
              game_env(home))
    try:
        find_window(run)
        status = run.wait(120)
        if status != 0:
            raise Failure("the replay in the window ended with status %s:\n%s"
                          % (status, run.stderr()))
        replayed = final_line(run.stdout(), "the replay in the window")
    finally:
        run.stop()
    if replayed != recorded:
        raise Failure("the replay in the window ended elsewhere:\n  recorded: %s\n  replayed: %s"
                      % (recorded, replayed))
    with open(state) as f:
        if f.read() != "the player's own":
            raise Failure("the replay wrote over the saved state")


def test_kept_replays(args, home):
    """Every game is kept: the last one plays back by name to the same end;
    names that are not kept, --no-record and the settings line keep none."""
    need_display()
    replays = os.path.join(home, "state", "tarvolo", "replays")
    config = os.path.join(home, "config")
    env = game_env(home, {"XDG_STATE_HOME": os.path.join(home, "state"),
                          "XDG_CONFIG_HOME": config})
    state = os.path.join(home, "state.txt")
    for name in ("last", "best:1"):
        r = subprocess.run([args.exe, "--replay", name], capture_output=True, text=True,
                           env=env, timeout=30, stdin=subprocess.DEVNULL)
        if r.returncode != 2 or len(r.stderr.splitlines()) != 1 or replays not in r.stderr:
            raise Failure("--replay %s with nothing kept: status %d (want 2), stderr %r"
                          % (name, r.returncode, r.stderr))

    run = Run([args.exe, "--state-file", state], args.out, "kept-play", env)
    try:
        wid = find_window(run)
        xdotool("windowfocus", wid, check=False)
        # Whatever the keys reach, the loader or a race, the replay must agree.
        xdotool("key", "--delay", "150", "Down", "Return")
        xdotool("keydown", "z")
        for key in ("Left", "Right", "Left"):
            hold(key, 0.3)
        xdotool("keyup", "z")
        status = press_until_exit(run, wid, "F4")
        if status != 0:
            raise Failure("the game ended with status %d:\n%s" % (status, run.stderr()))
        played = final_line(run.stdout(), "the kept game")
        if "tarvolo:" in run.stderr():
            raise Failure("the kept game complained:\n" + run.stderr())
    finally:
        run.stop()
    kept = sorted(n for n in os.listdir(replays) if n.endswith(".rpl"))
    if len(kept) != 1 or not re.fullmatch(r"tarvolo-\d{4}(-\d\d){5}\.rpl", kept[0]):
        raise Failure("the replays folder holds %s, not one dated replay" % kept)
    r = subprocess.run([args.exe, "--list-replays"], capture_output=True, text=True, env=env,
                       timeout=60)
    lines = r.stdout.splitlines()
    if r.returncode != 0 or len(lines) != 1 or not re.match(
            re.escape(kept[0]) + r"  \d{4}-\d\d-\d\d \d\d:\d\d:\d\d  course \d  score -?\d+  "
            r"\d+:\d\d \(\d+ updates\)$", lines[0]):
        raise Failure("--list-replays: status %d, stdout %r" % (r.returncode, r.stdout))

    run = Run([args.exe, "--replay", "last", "--state-file", state], args.out, "kept-replay", env)
    try:
        find_window(run)
        status = run.wait(120)
        if status != 0:
            raise Failure("--replay last ended with status %s:\n%s" % (status, run.stderr()))
        replayed = final_line(run.stdout(), "--replay last")
    finally:
        run.stop()
    if replayed != played:
        raise Failure("--replay last ended elsewhere:\n  played:   %s\n  replayed: %s"
                      % (played, replayed))

    # Played back, not recorded again; asked for none, none is kept.
    os.makedirs(os.path.join(config, "tarvolo"))
    with open(os.path.join(config, "tarvolo", "settings.txt"), "w") as f:
        f.write("# no replays for me\nrecord = off\n")
    for extra, name in (([], "kept-settings-off"), (["--no-record"], "kept-no-record")):
        if extra:
            os.remove(os.path.join(config, "tarvolo", "settings.txt"))
        run = Run([args.exe, "--state-file", state, *extra], args.out, name, env)
        try:
            wid = find_window(run)
            press_until_exit(run, wid, "F4")
        finally:
            run.stop()
        now = sorted(n for n in os.listdir(replays) if n.endswith(".rpl"))
        if now != kept:
            raise Failure("%s: the replays folder holds %s, not only %s" % (name, now, kept))


# --- screenshots ------------------------------------------------------------------------


def test_screenshot(args, home):
    need_display()
    pictures = os.path.join(home, "shots")  # made by the game
    env = game_env(home, {"XDG_PICTURES_DIR": pictures})
    run = Run([args.exe], args.out, "screenshot", env)
    try:
        wid = find_window(run)
        time.sleep(2.5)  # past the loading screen: the menu has colour
        # Every name of the next minute is taken but for the numbered ones.
        os.makedirs(pictures)
        now = time.time()
        taken = set()
        for s in range(0, 60):
            name = time.strftime("tarvolo-%Y-%m-%d-%H-%M-%S.png", time.localtime(now + s))
            with open(os.path.join(pictures, name), "w") as f:
                f.write("older")
            taken.add(name)
        xdotool("windowfocus", wid, check=False)
        time.sleep(0.2)
        xdotool("key", "F12")
        m = wait_for_output(run, r"^tarvolo: screenshot saved to (.*)$")
        size = window_size(wid)
        press_until_exit(run, wid, "F4")
    finally:
        run.stop()
    path = m.group(1)
    if os.path.dirname(path) != pictures:
        raise Failure("the screenshot went to %s, not into %s" % (path, pictures))
    if not re.fullmatch(r"tarvolo-\d{4}(-\d\d){5}-2\.png", os.path.basename(path)):
        raise Failure("the screenshot is called %s: not the second of its second"
                      % os.path.basename(path))
    for name in taken:
        with open(os.path.join(pictures, name)) as f:
            if f.read() != "older":
                raise Failure("the screenshot replaced %s" % name)
    w, h, bpp, rows = read_png(path)
    if (w, h) != size:
        raise Failure("the screenshot is %dx%d, the window %dx%d" % ((w, h) + size))
    colours = set()
    for y in range(0, h, 8):
        row = rows[y]
        for x in range(0, w, 8):
            colours.add(row[x * bpp:x * bpp + 3])
    if len(colours) < 8:
        raise Failure("the screenshot has only %d colours: not the game's menu" % len(colours))


# --- pad mappings -----------------------------------------------------------------------------


def test_gamepad_file(args, home):
    need_display()
    config = os.path.join(home, "config")
    os.makedirs(os.path.join(config, "tarvolo"))
    path = os.path.join(config, "tarvolo", "gamecontrollerdb.txt")
    with open(path, "w") as f:
        f.write("# two good pads, two bad lines\n"
                "03000000aaaaaaaaaaaaaaaaaaaaaaaa,Pad One,a:b0,b:b1,leftx:a0,lefty:a1,"
                "platform:Linux,\n"
                "not-a-guid,Broken,a:b0\n"
                "\n"
                "03000000bbbbbbbbbbbbbbbbbbbbbbbb,Pad Two,a:b1,dpup:h0.1,\n"
                "03000000cccccccccccccccccccccccc,Pad Three,a:nothing\n")
    run = Run([args.exe], args.out, "gamepad-file", game_env(home, {"XDG_CONFIG_HOME": config}))
    try:
        wid = find_window(run)
        time.sleep(1)
        status = press_until_exit(run, wid, "F4")
        err = run.stderr()
    finally:
        run.stop()
    if status != 0:
        raise Failure("the game ended with status %d:\n%s" % (status, err))
    ours = [l for l in err.splitlines() if l.startswith("tarvolo:")]
    want = [path + " line 3:", path + " line 6:"]
    if len(ours) != 2 or not all(l.startswith("tarvolo: " + w) for l, w in zip(ours, want)):
        raise Failure("expected one message for each of lines 3 and 6, got:\n" + err)
    if "GLFW" in err:
        raise Failure("GLFW complained about the good lines:\n" + err)


# --- the player's keys ---------------------------------------------------------------------------


def test_key_file(args, home):
    """A key bound in keys.txt drives the menu, and the keys it replaced do not."""
    from window_tests import pixel, read_ppm
    need_display()
    config = os.path.join(home, "config")
    os.makedirs(os.path.join(config, "tarvolo"))
    path = os.path.join(config, "tarvolo", "keys.txt")
    with open(path, "w") as f:
        f.write("# confirm and accelerate on Q alone\n"
                "accelerate = Q\n"
                "back = Escape, F4\n")
    rec = os.path.join(home, "keys.rpl")
    shots = tempfile.mkdtemp(prefix="key-file-", dir=args.out)
    run = Run([args.exe, "--record", rec, "--state-file", os.path.join(home, "state.txt")],
              args.out, "key-file", game_env(home, {"XDG_CONFIG_HOME": config}))

    def left_of_centre(wid):
        xwd = os.path.join(shots, "shot.xwd")
        subprocess.run(["xwd", "-id", wid, "-silent", "-out", xwd], check=False)
        if subprocess.run(["convert", "xwd:" + xwd, xwd[:-4] + ".ppm"]).returncode != 0:
            return (0, 0, 0)
        shot = read_ppm(xwd[:-4] + ".ppm")
        return pixel(shot, shot[0] // 16, shot[1] // 2)

    def wait_for(wid, looks, what, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if run.proc.poll() is not None:
                raise Failure("the game ended waiting for %s:\n%s" % (what, run.stderr()))
            if looks(left_of_centre(wid)):
                return True
            time.sleep(0.1)
        return False

    def menu(p):  # the title menu's green
        return p[1] > p[0] + 40 and p[1] > p[2] + 40

    def road(p):  # the grey of the road the race starts on
        return max(p) - min(p) < 20 and 50 < p[0] < 140

    try:
        wid = find_window(run)
        if not wait_for(wid, menu, "the title menu", 60):
            raise Failure("the title menu never showed")
        xdotool("windowfocus", wid, check=False)
        # The keys accelerate had: not one of them may reach the game now.
        xdotool("key", "--delay", "100", "Return", "KP_Enter", "z", "j", "space")
        # Q confirms; the menu takes a press only once it has settled.
        for _ in range(10):
            xdotool("windowfocus", wid, check=False)
            xdotool("key", "q")
            if wait_for(wid, road, "the race", 3):
                break
        else:
            raise Failure("Q never started a race")
        status = press_until_exit(run, wid, "F4")
        if status != 0:
            raise Failure("the game ended with status %d:\n%s" % (status, run.stderr()))
        final = final_line(run.stdout(), "the game")
        err = run.stderr()
    finally:
        run.stop()
    if ", mode 10," not in final:
        raise Failure("the game was not in a race at the end: " + final)
    with open(rec) as f:
        replay = f.read()
    for code, key in ((13, "Enter"), (90, "Z"), (74, "J")):
        if re.search(r"(?<![^ \n])[DUH]%d\b" % code, replay):
            raise Failure("%s still reached the game as code %d" % (key, code))
    if not re.search(r"(?<![^ \n])D32\b", replay):
        raise Failure("Q never pressed the accelerator's code 32")
    ours = [l for l in err.splitlines() if l.startswith("tarvolo:")]
    if len(ours) != 1 or not ours[0].startswith("tarvolo: %s line 3: " % path) \
            or "cannot be bound" not in ours[0]:
        raise Failure("expected one message saying line 3 cannot bind F4, got:\n" + err)
    shutil.rmtree(shots)


# --- the window ---------------------------------------------------------------------------------


def test_window_icon(args, home):
    need_display()
    run = Run([args.exe], args.out, "window-icon", game_env(home))
    try:
        wid = find_window(run)
        # The icon is set just after the window appears: wait for it.
        deadline = time.time() + 10
        while True:
            r = subprocess.run(["xprop", "-len", "8000000", "-id", wid, "-notype", "32c",
                                "_NET_WM_ICON"],
                               capture_output=True, text=True, timeout=20)
            if "=" in r.stdout or time.time() > deadline:
                break
            time.sleep(0.1)
        press_until_exit(run, wid, "F4")
    finally:
        run.stop()
    values = [int(v) for v in re.findall(r"-?\d+", r.stdout.partition("=")[2])]
    sizes, pos = [], 0
    while pos + 2 <= len(values):
        w, h = values[pos], values[pos + 1]
        sizes.append((w, h))
        pixels = values[pos + 2:pos + 2 + w * h]
        if len(pixels) != w * h or len(set(pixels)) < 3:
            raise Failure("the %dx%d icon is empty or flat" % (w, h))
        pos += 2 + w * h
    if sorted(sizes) != [(48, 48), (64, 64), (128, 128), (256, 256)]:
        raise Failure("the window's icons are %s, not 48, 64, 128 and 256 pixels" % sizes)


def test_fullscreen_option(args, home):
    need_display()
    screen = screen_size()
    run = Run([args.exe, "--fullscreen"], args.out, "fullscreen-option", game_env(home))
    try:
        wid = find_window(run)
        wait_for_size(wid, screen)
        # The game knows it is in full screen: the first F11 brings the window.
        time.sleep(0.5)
        xdotool("windowfocus", wid, check=False)
        time.sleep(0.2)
        xdotool("key", "F11")
        wait_for_size(wid, (640, 480))
        status = press_until_exit(run, wid, "F4")
        if status != 0:
            raise Failure("the game ended with status %d" % status)
    finally:
        run.stop()


TESTS = {
    "replay-command-line": test_replay_command_line,
    "record-and-replay": test_record_and_replay,
    "kept-replays": test_kept_replays,
    "screenshot": test_screenshot,
    "gamepad-file": test_gamepad_file,
    "key-file": test_key_file,
    "window-icon": test_window_icon,
    "fullscreen-option": test_fullscreen_option,
}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("test", choices=sorted(TESTS))
    p.add_argument("--exe", required=True)
    p.add_argument("--headless")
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
