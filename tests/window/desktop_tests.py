#!/usr/bin/env python3
"""The game as a desktop program: replays, screenshots, pad mappings, the
window's icon and starting in full screen, driven with xdotool.

Each test is a subcommand; exit status 0 passes, 1 fails, 77 skips (no DISPLAY).
"""
import os
import re
import subprocess
import sys
import time
import zlib

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import (Failure, Layout, Run, disc_at, drawn_at, find_window, focus, grab,  # noqa: E402
                     game_env, main, need_display, press_until_exit, race_screen, read_png,
                     resting_point, screen_size, title_menu_at_rest, wait_for_size,
                     window_size, xdotool)

FINAL = re.compile(r"^tarvolo: final score .*$", re.M)


def final_line(text, who):
    m = FINAL.findall(text)
    if len(m) != 1:
        raise Failure("%s did not say once where the game got to:\n%s" % (who, text))
    return m[0]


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
        title_menu_at_rest(run)
        # The second course, each key once its last one has been seen to.
        focus(wid)
        xdotool("key", "Down")
        lay = Layout(640, 480)
        rx, ry = resting_point(lay)
        band = [None]

        def moved_on_and_still(s):
            # Course 1 one place to the left, and the carousel the same twice.
            now = s.region(0, lay.at(0, ry - 40)[1], s.width, lay.at(0, ry + 40)[1], 3)
            still = band[0] == now
            band[0] = now
            return disc_at(s, lay, rx - 88, ry) and still, "the carousel did not move on and stop"
        run.wait_for_screen("the second course chosen", moved_on_and_still)
        for _ in range(3):
            xdotool("key", "Return")
            try:
                run.wait_for_screen("the race", race_screen, timeout=20)
                break
            except Failure:
                run.alive("starting a race")
        else:
            raise Failure("Return did not start a race")
        xdotool("keydown", "z")
        for key in ("Left", "Right", "Left", "Right", "Left"):
            hold(key, 0.4)
        time.sleep(0.5)
        xdotool("keyup", "z")
        xdotool("key", "F12")  # not the game's: the replay must not know of it
        run.wait_for_output(r"^tarvolo: screenshot saved to ")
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
        title_menu_at_rest(run)  # past the loading screen: the menu has colour
        # Every name of the next minute is taken but for the numbered ones.
        os.makedirs(pictures)
        now = time.time()
        taken = set()
        for s in range(0, 60):
            name = time.strftime("tarvolo-%Y-%m-%d-%H-%M-%S.png", time.localtime(now + s))
            with open(os.path.join(pictures, name), "w") as f:
                f.write("older")
            taken.add(name)
        focus(wid)
        xdotool("key", "F12")
        m = run.wait_for_output(r"^tarvolo: screenshot saved to (.*)$")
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
    shot = read_png(path)
    if (shot.width, shot.height) != size:
        raise Failure("the screenshot is %dx%d, the window %dx%d"
                      % ((shot.width, shot.height) + size))
    colours = set(shot.region(0, 0, shot.width, shot.height, 8))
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
        run.wait_for_line(path + " line 6:")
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
    need_display()
    config = os.path.join(home, "config")
    os.makedirs(os.path.join(config, "tarvolo"))
    path = os.path.join(config, "tarvolo", "keys.txt")
    with open(path, "w") as f:
        f.write("# confirm and accelerate on Q alone\n"
                "accelerate = Q\n"
                "back = Escape, F4\n")
    rec = os.path.join(home, "keys.rpl")
    run = Run([args.exe, "--record", rec, "--state-file", os.path.join(home, "state.txt")],
              args.out, "key-file", game_env(home, {"XDG_CONFIG_HOME": config}))

    def left_of_centre(wid):
        shot = grab(wid)
        if shot is None:
            return (0, 0, 0)
        return shot.pixel(shot.width // 16, shot.height // 2)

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
        run.wait_for_screen("a picture in full screen", drawn_at(*screen))
        focus(wid)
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


if __name__ == "__main__":
    sys.exit(main(TESTS, [("--headless", {"help": "the replay player without a window"})]))
