#!/usr/bin/env python3
"""Tarvolo played as a person plays it: the real game in a real window, with real
OpenGL and OpenAL, driven from outside with X input events only (xdotool) and
judged by screenshots of its window and by the sound it mixes into a WAV file.

Each test is a subcommand; exit status 0 passes, 1 fails, 77 skips (no DISPLAY).
Screenshots of a failed check are kept as PNG files in the --out folder.

    e2e.py play     start-up, the menu by keys, a race driven, paused and lost
                    on the grass, the sound of the countdown, quitting and the
                    score on the next start
    e2e.py options  the options panel by mouse: full screen and back, and the
                    sound switched off
    e2e.py resize   the window made wide and then tall
    e2e.py readme-shots --docs DIR
                    the README's screenshots (not a test)
"""
import array
import os
import re
import shutil
import struct
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(1, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import kart_pilot  # noqa: E402
from harness import (Failure, Layout, Run, at_rest, clock_mask, disc_at, game_env,  # noqa: E402
                     loading_screen, main, masks_differ, near, need_display, race_screen,
                     resting_point, screen_size, title_menu, xdotool)


def log(*parts):
    print("[%7.2f]" % (time.monotonic() - START), *parts, flush=True)


START = time.monotonic()


# --- the program and its window -------------------------------------------------------


class Game(Run):
    """One run of the game, with its output in files of the test's folder."""

    def __init__(self, t, name, args=(), sound_file=None):
        self.t = t
        self.sound_file = sound_file
        self.held = set()
        self.mouse_held = False
        super().__init__([t.args.exe, "--data-dir", t.args.data, *args], t.out, name,
                         game_env(t.home, sound_file=sound_file))

    def start(self):
        log("start", " ".join(self.argv))
        super().start()

    def keydown(self, name):
        self.focus()
        xdotool("keydown", name)
        self.held.add(name)

    def keyup(self, name):
        xdotool("keyup", name, check=False)
        self.held.discard(name)

    def press(self, x, y, seen):
        """The mouse button held down at (x, y) while `seen()` waits for what
        it does, then let go: a press the game cannot miss, however far its
        updates lag behind. What `seen` answers."""
        xdotool("mousemove", "--window", self.wid, str(int(x)), str(int(y)))
        xdotool("mousedown", "1")
        self.mouse_held = True
        try:
            return seen()
        finally:
            xdotool("mouseup", "1", check=False)
            self.mouse_held = False

    def let_go(self):
        for k in list(self.held):
            self.keyup(k)
        if self.mouse_held:
            xdotool("mouseup", "1", check=False)
            self.mouse_held = False

    def stop(self):
        self.let_go()
        super().stop()

    def sound_bytes(self):
        """How much the sound device has written so far (it mixes in real time)."""
        try:
            return os.path.getsize(self.sound_file) if self.sound_file else 0
        except OSError:
            return 0


class Test:
    """The state of one test: its folders and the screenshots worth keeping."""

    def __init__(self, args, name, home):
        self.args = args
        self.name = name
        self.out = os.path.join(args.out, name)
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out)
        self.home = home
        self.data_home = os.path.join(self.home, "share")
        self.kept = 0
        self.games = []

    def game(self, name, *args, sound_file=None):
        g = Game(self, name, args, sound_file)
        self.games.append(g)
        return g

    def keep(self, shot, what):
        """Keeps a screenshot for whoever looks into a failure."""
        if shot is None:
            return None
        self.kept += 1
        path = os.path.join(self.out, "%02d-%s.png" % (self.kept, re.sub(r"[^\w]+", "-", what)))
        shot.save_png(path)
        return path

    def poll(self, game, what, check, timeout=20.0, every=0.0):
        """Screenshots until `check(shot)` answers (True, detail); the last one is kept if not.

        `check` answers a pair (passed, detail); the detail of the last try goes
        into the failure message.
        """
        end = time.monotonic() + timeout
        last, detail = None, "no screenshot could be taken"
        while True:
            s = game.shot()
            if s is not None:
                last = s
                ok, detail = check(s)
                if ok:
                    if self.args.keep_all:
                        self.keep(s, what)
                    return s
            if time.monotonic() > end:
                break
            if every:
                time.sleep(every)
        path = self.keep(last, "no-" + what)
        raise Failure("%s: not seen within %.0f s (%s)%s"
                      % (what, timeout, detail, "; last screenshot " + path if path else ""))

    def cleanup(self):
        for g in self.games:
            g.stop()


# --- what the screens look like -------------------------------------------------------


def steady(test, game, what, check, timeout=30.0):
    """A screen that `check` accepts twice in a row with the same side-panel pixels:
    the slide-in of the title menu is over."""
    return test.poll(game, what, at_rest(check), timeout, every=0.15)


def options_panel(shot):
    """The options panel fully open: the brown sheet from 50 units in from either side."""
    lay = Layout(shot.width, shot.height)
    W, H = lay.W, lay.H
    bad = []
    for vx, inside in ((42, False), (58, True), (W - 58, True), (W - 42, False)):
        for vy in (0.6 * H, 0.95 * H):
            r, g, b = shot.pixel(*lay.at(vx, vy))
            brown = r > 110 and 45 < g < 110 and b < 40 and r > g + 40
            if brown != inside:
                bad.append("%s at %s: %s" % ("brown wanted" if inside else "brown unwanted",
                                             lay.at(vx, vy), (r, g, b)))
    # The rows lie at their places: the sound, arcade-stick and display rows 40
    # units apart from 130 down, with the brown sheet between them. A picture
    # stretched from another window size would put rows where the gaps are.
    x = lay.at(W * 0.8, 0)[0]
    for vy, row in ((115, False), (140, True), (160, False), (180, True), (200, False),
                    (220, True)):
        r, g, b = shot.pixel(x, lay.at(0, vy)[1])
        if (not (r > g + 40 and b < 40)) != row:
            bad.append("%s at y %d: %s" % ("row wanted" if row else "sheet wanted",
                                           lay.at(0, vy)[1], (r, g, b)))
    return not bad, "; ".join(bad) or "the options panel"


def sized(g, size, what):
    """Waits until the window has `size`."""
    end = time.monotonic() + 30
    while g.size() != size:
        if time.monotonic() > end:
            raise Failure("the window did not %s %dx%d (%dx%d)" % ((what,) + size + g.size()))
        time.sleep(0.05)


def panel_updated(t, g, what):
    """Two pictures of the options panel with its back gear turned between
    them: the panel has had an update since the first, so it has seen the
    mouse button let go and takes the next press."""
    first = t.poll(g, what, options_panel, timeout=30)
    lay = Layout(first.width, first.height)
    box = (*lay.at(30, 0), *lay.at(190, 130))
    before = first.region(*box, 2)
    t.poll(g, what, lambda s: (options_panel(s)[0] and (s.width, s.height) == (
        first.width, first.height) and s.region(*box, 2) != before, "the gear stands still"),
        timeout=30)


def white_text(shot, lay, vx0, vy0, vx1, vy1):
    x0, y0 = lay.at(vx0, vy0)
    x1, y1 = lay.at(vx1, vy1)
    return [min(p) > 235 for p in shot.region(x0, y0, x1, y1)]


# --- sound ----------------------------------------------------------------------------


class Wave:
    """The recorded mix: OpenAL Soft's wave writer writes the format first and the
    sizes only when the device closes, so the data is taken to run to the end."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
            raise Failure("%s is not a WAV file" % path)
        pos, fmt = 12, None
        while pos + 8 <= len(data):
            kind, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
            body = pos + 8
            if kind == b"fmt ":
                fmt = data[body:body + 40]
            if kind == b"data":
                self.start = body
                break
            pos = body + size + (size & 1)
        else:
            raise Failure("%s has no data chunk" % path)
        tag, self.channels, self.rate, _, self.align, self.bits = struct.unpack("<HHIIHH", fmt[:16])
        if tag == 0xFFFE:
            tag = struct.unpack("<H", fmt[24:26])[0]  # the extensible format's sub-format
        self.float = tag == 3
        if not ((self.float and self.bits == 32) or (tag == 1 and self.bits in (16, 32))):
            raise Failure("unexpected sample format %d with %d bits" % (tag, self.bits))
        self.data = data

    def peak(self, begin, end):
        """The loudest sample (full scale 1.0) between two byte positions of the file."""
        begin = max(begin, self.start)
        end = min(end, len(self.data))
        begin += (self.align - (begin - self.start) % self.align) % self.align
        end -= (end - self.start) % self.align
        if end <= begin:
            return None
        code = {32: "f" if self.float else "i", 16: "h"}[self.bits]
        samples = array.array(code)
        samples.frombytes(self.data[begin:end])
        if not samples:
            return None
        full = 1.0 if self.float else float(2 ** (self.bits - 1))
        return max(abs(min(samples)), abs(max(samples))) / full

    def seconds(self, nbytes):
        return nbytes / (self.rate * self.align)


# --- the saved state ------------------------------------------------------------------


def state_path(t):
    return os.path.join(t.data_home, "tarvolo", "state.txt")


def read_state(t):
    path = state_path(t)
    if not os.path.isfile(path):
        raise Failure("no state file at %s" % path)
    with open(path) as f:
        text = f.read()
    fields = text.split("|")
    if len(fields) != 99 or fields[-1] != "" or not all(re.fullmatch(r"-?\d+", v)
                                                         for v in fields[:-1]):
        raise Failure("%s does not hold 98 numbers each followed by '|': %r" % (path, text[:200]))
    return [int(v) for v in fields[:-1]]


# --- pieces of play -------------------------------------------------------------------


def see_start_up(t, g):
    """From the start: the loading screen first, then the title menu."""
    g.window()
    seen = None
    end = time.monotonic() + 15
    last = None
    while time.monotonic() < end and seen is None:
        s = g.shot()
        if s is None:
            continue
        last = s
        ok, detail = loading_screen(s)
        if ok:
            seen = s
        elif title_menu(s)[0]:
            break
    if seen is None:
        t.keep(last, "no-loading-screen")
        raise Failure("the loading screen did not show before the title menu (%s)"
                      % loading_screen(last)[1] if last else "no screenshot")
    log("the loading screen showed")
    return steady(t, g, "title-menu", title_menu, timeout=60)


def start_race(t, g):
    """Return on the title menu at rest starts the chosen course. A press that
    came while the game was busy with another may be lost: Return again until
    the race shows (in the race it only touches the accelerator)."""
    for _ in range(3):
        g.key("Return")
        try:
            return t.poll(g, "race-screen", race_screen, timeout=20)
        except Failure:
            g.alive()
    raise Failure("Return did not start a race")


def countdown_then_go(t, g):
    """Watches a race from its first picture to the end of the countdown.

    The race clock tells the phases apart without any timing of ours: it shows
    5:00 until the first tick, which comes with "GO!", and its second change
    comes in the update after "GO!" has gone. The texts lie in the middle of a
    still picture (the kart waits and the camera has found it), so each
    picture's white text is told from the track by a picture taken after.

    Returns (the picture after the countdown, the sound written by the first
    race picture, the sound written by the first tick of the clock).
    """
    first = t.poll(g, "race-screen", race_screen, timeout=30)
    first_sound = g.sound_bytes()
    lay = Layout(first.width, first.height)
    W, H = lay.W, lay.H
    log("the race screen showed")
    band = (W * 0.5 - 120, H * 0.52 - 30, W * 0.5 + 120, H * 0.52 + 30)
    ready = (W * 0.5 - 90, H * 0.42 - 18, W * 0.5 + 90, H * 0.42 + 18)
    clocks = [clock_mask(first)]  # 5:00, then each change
    seen = []  # (band text, ready text, sound position, clock changes so far)
    end = time.monotonic() + 30
    after = None
    s = first
    while after is None:
        if time.monotonic() > end:
            t.keep(s, "countdown-never-ended")
            raise Failure("the race clock did not start within 30 s of the race screen")
        s = g.shot()
        if s is None:
            continue
        if masks_differ(clock_mask(s), clocks[-1], 15):
            clocks.append(clock_mask(s))
            if len(clocks) == 3:
                after = s
                break
        seen.append((white_text(s, lay, *band), white_text(s, lay, *ready), g.sound_bytes(),
                     len(clocks) - 1))
        time.sleep(0.03)
    base_band = white_text(after, lay, *band)
    base_ready = white_text(after, lay, *ready)
    bx0, _ = lay.at(band[0], 0)
    width = lay.at(band[2], 0)[0] - bx0

    def text(mask, base):
        return [m and not b for m, b in zip(mask, base)]

    # Pictures from before the camera had found the kart show another ready band.
    settled = next((r for _, r, _, c in seen if c == 1), seen[-1][1])
    phases = []
    for b, r, pos, ticks in seen:
        if sum(1 for p, q in zip(r, settled) if p != q) > 15:
            continue
        tb = text(b, base_band)
        cols = [i % width for i, v in enumerate(tb) if v]
        if len(cols) < 30:
            kind = "ready"
        elif max(cols) - min(cols) < 0.3 * width:
            kind = "number"
        else:
            kind = "go"
        phases.append((kind, tb, pos, ticks))
    summary = "".join({"ready": "r", "number": "n", "go": "G"}[k] for k, _, _, _ in phases)
    log("countdown pictures (r Ready!, n number, G GO!):", summary)
    ready_text = sum(text(settled, base_ready))
    if ready_text < 30:
        t.keep(after, "countdown-after")
        raise Failure("no Ready! above the countdown (%d text pixels)" % ready_text)
    numbers = [m for k, m, _, ticks in phases if k == "number" and ticks == 0]
    changes = sum(1 for a, b in zip(numbers, numbers[1:])
                  if sum(1 for p, q in zip(a, b) if p != q) > 30)
    kinds = [k for k, _, _, _ in phases]
    if "go" not in kinds or "number" not in kinds or \
            max(i for i, k in enumerate(kinds) if k == "number") > kinds.index("go"):
        t.keep(after, "countdown-after")
        raise Failure("no countdown numbers followed by GO! were seen: %s" % summary)
    if changes < 2:
        t.keep(after, "countdown-after")
        raise Failure("the countdown number changed %d times while the clock showed 5:00, "
                      "not from 3 to 2 to 1 (%s)" % (changes, summary))
    go_sound = next(pos for k, _, pos, ticks in phases if ticks == 1)
    return after, first_sound, go_sound


def pause_and_resume(t, g, lay):
    """Esc pauses: the frame darkens and the pause menu's body is there; confirm resumes."""
    g.let_go()
    W, H = lay.W, lay.H
    top = (0, 70, lay.width, int(0.3 * lay.height))

    def brightness(s):
        return sum(sum(p) for p in s.region(*top, 4)) / max(1, len(s.region(*top, 4)))

    # The kart coasts to a stop and the camera settles on it: a still picture.
    prev = [None]

    def still(s):
        region = s.region(*top, 4)
        same = prev[0] is not None and sum(
            1 for p, q in zip(region, prev[0]) if not near(p, q, 8)) < len(region) * 0.01
        prev[0] = region
        return same, "still moving"

    lit = brightness(t.poll(g, "kart-stopped", still, timeout=20, every=0.2))
    g.key("Escape")

    def paused(s):
        body = s.pixel(*lay.at(W / 2 - 90, H * 0.55))
        dark = brightness(s) / max(1.0, lit)
        orange = body[0] > 160 and 80 < body[1] < 150 and body[2] < 60
        hud = sum(clock_mask(s))
        return (dark < 0.6 and orange and hud == 0,
                "brightness %.2f of before, pause body %s, %d lit clock pixels" % (dark, body, hud))

    t.poll(g, "pause-menu", paused, timeout=30)
    log("paused: darker picture and the pause menu")
    g.key("Return")

    def resumed(s):
        # The frame has slid out of the top: no orange left anywhere on its way.
        orange = [y for y in range(0, s.height, 8)
                  if (lambda p: p[0] > 160 and 80 < p[1] < 150 and p[2] < 60)(
                      s.pixel(*lay.at(W / 2 - 90, y / lay.scale)))]
        hud = sum(clock_mask(s))
        dark = brightness(s) / max(1.0, lit)
        return (hud >= 20 and dark > 0.8 and not orange,
                "brightness %.2f of before, %d lit clock pixels, pause frame at y %s"
                % (dark, hud, orange[:3]))

    t.poll(g, "resumed", resumed, timeout=30)
    log("resumed")


def drive(g, pilot, want, until, timeout, what, t):
    """Drives with the pilot until `until(shot)` holds."""
    end = time.monotonic() + timeout
    s = None
    kept = time.monotonic()
    while time.monotonic() < end:
        s = pilot.tick(want)
        if s is None:
            g.alive()
            continue
        if until(s):
            return s
        if t.args.keep_all and time.monotonic() - kept > 3:
            kept = time.monotonic()
            t.keep(s, "driving-" + what)
    t.keep(s, "driving-" + what)
    raise Failure("driving: %s did not happen within %.0f s" % (what, timeout))


def start_driving(g, lay, heading=90.0):
    g.keydown("z")
    pilot = kart_pilot.Pilot(g.wid, xdotool, (lay.width, lay.height), heading)
    pilot.grip()
    g.mouse_held = True
    return pilot


def side_panel_rows(shot):
    """The score columns of the side panel's first best row and first last row."""
    lay = Layout(shot.width, shot.height)
    W, H = lay.W, lay.H
    x0 = W - 140 + 20
    # Each list's heading is one 15-unit line, its first row the next; the numbers
    # end at the right edge.
    best = shot.region(*lay.at(x0, 76), *lay.at(W - 2, 89))
    last = shot.region(*lay.at(x0, 0.5 * H + 36), *lay.at(W - 2, 0.5 * H + 49))
    return best, last


def text_pixels(region):
    """The light text of the side panel (yellowish or light green) in a list of pixels."""
    return [r > 150 and g > 150 and b < 150 for r, g, b in region]


# --- the tests ------------------------------------------------------------------------


def test_play(t):
    sound = os.path.join(t.out, "play.wav")
    g = t.game("play", sound_file=sound)
    fresh = see_start_up(t, g)
    t.keep(fresh, "title-fresh")
    lay = Layout(fresh.width, fresh.height)
    if (lay.width, lay.height) != (640, 480):
        raise Failure("the window is %dx%d, not 640x480" % (lay.width, lay.height))
    log("the title menu showed")

    # Right moves the carousel one item on: course 1 leaves the resting point
    # (it shrinks one place to the left) and course 2 takes it.
    rx, ry = resting_point(lay)

    def moved_on(s):
        return disc_at(s, lay, rx - 88, ry) and disc_at(s, lay, rx, ry, 140), \
            "no disc left of the resting point"

    if disc_at(fresh, lay, rx - 88, ry):
        raise Failure("a disc lies left of the resting point before any key")
    g.key("Right")
    t.poll(g, "carousel-moved-right", moved_on, timeout=10)
    log("Right moved the carousel")
    g.key("Left")
    steady(t, g, "carousel-back-left", lambda s: (not disc_at(s, lay, rx - 88, ry)
                                                 and title_menu(s)[0], "not back"), timeout=10)
    fresh_best, fresh_last = side_panel_rows(fresh)

    # Confirm starts the race on course 1.
    start_race(t, g)
    after, sound_at_race, sound_at_go = countdown_then_go(t, g)
    log("countdown 3, 2, 1, GO! seen")

    # Driving: the kart moves, so the track scrolls by; the clock runs.
    pilot = start_driving(g, lay)
    t0 = time.monotonic()
    track = (0, 70, lay.width, lay.height)
    early = drive(g, pilot, "star", lambda s: time.monotonic() - t0 > 1.0, 30, "a second", t)
    late = drive(g, pilot, "star", lambda s: time.monotonic() - t0 > 2.5, 30, "more seconds", t)
    a, b = early.region(*track, 3), late.region(*track, 3)
    moved = sum(1 for p, q in zip(a, b) if not near(p, q, 24)) / len(a)
    if moved < 0.05:
        t.keep(early, "drive-early")
        t.keep(late, "drive-late")
        raise Failure("the track did not scroll while accelerating (%.1f %% of it changed)"
                      % (100 * moved))
    if not masks_differ(clock_mask(late), clock_mask(after), 15):
        t.keep(late, "clock-stood")
        raise Failure("the race clock did not run on")
    log("driving: %.0f %% of the track picture changed; the clock runs" % (100 * moved))
    # A star or two, so that the game ends with a score.
    drive(g, pilot, "star", lambda s: pilot.pickups >= 1, 90, "picking up a star", t)
    log("a star picked up")

    drive(g, pilot, "star", lambda s: not pilot.on_grass(s), 30, "back on the road", t)
    pause_and_resume(t, g, lay)

    # Off the road the clock drains fast: the game ends, back to the title menu.
    pilot = start_driving(g, lay, pilot.heading)
    drive(g, pilot, "grass", lambda s: title_menu(s)[0], 120, "game over on the grass", t)
    g.let_go()
    log("the game ended on the grass")
    menu = steady(t, g, "title-after-game", title_menu, timeout=30)
    best, last = side_panel_rows(menu)
    for name, now, before in (("best", best, fresh_best), ("last", last, fresh_last)):
        if sum(1 for p, q in zip(text_pixels(now), text_pixels(before)) if p != q) < 10:
            t.keep(menu, "panel-after-game")
            raise Failure("the first %s row of the side panel still reads as before the game"
                          % name)
    log("the side panel shows the score")

    # Esc on the title menu leaves the game at once, with status 0.
    g.key("Escape")
    status = g.wait(15)
    if status is None:
        raise Failure("Esc on the title menu did not end the game")
    if status != 0:
        raise Failure("Esc on the title menu ended the game with status %d:\n%s"
                      % (status, g.stderr()))
    log("Esc left the game with status 0")

    wav = Wave(sound)
    countdown = wav.peak(sound_at_race, sound_at_go)
    tune = wav.peak(sound_at_go, sound_at_go + int(2 * wav.rate * wav.align))
    log("sound peaks: countdown %s, after GO! %s" % (countdown, tune))
    if not countdown or countdown < 0.01:
        raise Failure("the countdown's beeps are missing from the recorded sound (peak %s)"
                      % countdown)
    if not tune or tune < 0.01:
        raise Failure("the sound after GO! is silent (peak %s)" % tune)
    # The countdown, "GO!", the tune and the pickups together keep their
    # headroom: no sample of the whole game above -1 dBFS.
    whole = wav.peak(0, len(wav.data))
    log("sound peak of the whole game %.3f of full scale" % whole)
    if whole > 0.891:
        raise Failure("the mix peaks at %.3f of full scale, above -1 dBFS (0.891)" % whole)

    state = read_state(t)
    log("state file at", state_path(t))
    if state[35] <= 0:
        raise Failure("the best score of course 1 in the state file is %d" % state[35])

    # The next start shows the score in the side panel.
    g2 = t.game("play-again")
    again = see_start_up(t, g2)
    best2, last2 = side_panel_rows(again)
    def differ(a, b):
        return sum(1 for p, q in zip(text_pixels(a), text_pixels(b)) if p != q)

    if differ(best2, best) > 5 or differ(last2, last) > 5:
        t.keep(again, "panel-next-start")
        t.keep(menu, "panel-after-game")
        raise Failure("the side panel on the next start differs from the one after the game")
    log("the next start shows the score")
    g2.key("F4")
    if g2.wait(15) != 0:
        raise Failure("F4 did not end the game with status 0")


def test_options(t):
    sound = os.path.join(t.out, "options.wav")
    g = t.game("options", sound_file=sound)
    screen = screen_size()
    menu = see_start_up(t, g)
    lay = Layout(menu.width, menu.height)
    rx, ry = resting_point(lay)

    # The options item is the fourth on the carousel: one click brings it to the
    # resting point, a second one on it opens the panel.
    quiet_before = g.sound_bytes()
    g.click(*lay.at(rx + 3 * 88, ry))
    steady(t, g, "gear-chosen", lambda s: (disc_at(s, lay, rx, ry) and
                                           not disc_at(s, lay, rx + 88, ry),
                                           "the gear is not at the resting point"), timeout=20)
    g.click(*lay.at(rx, ry))
    t.poll(g, "options-panel", options_panel, timeout=10)
    log("the options panel opened by mouse")

    # The Display row: full screen at the X screen's size, the picture refitted.
    display_row = 130 + 2 * 40 + 10
    g.press(*lay.at(lay.W / 2, display_row), lambda: sized(g, screen, "go full screen"))
    full = t.poll(g, "options-panel-full-screen", lambda s: options_panel(s) if
                  (s.width, s.height) == screen else (False, "%dx%d" % (s.width, s.height)),
                  timeout=30)
    panel_updated(t, g, "options-panel-full-screen-turning")
    log("full screen at %dx%d, the panel refitted" % screen)
    flay = Layout(full.width, full.height)
    g.press(*flay.at(flay.W / 2, display_row), lambda: sized(g, (640, 480), "come back to"))
    t.poll(g, "options-panel-windowed", lambda s: options_panel(s) if
           (s.width, s.height) == (640, 480) else (False, "%dx%d" % (s.width, s.height)),
           timeout=30)
    panel_updated(t, g, "options-panel-windowed-turning")
    log("back in the window, the panel refitted")

    # The Sound row: SFX + Music, SFX, Music, Off, one click each.
    labels = []

    def sound_label(s):
        return white_text(s, lay, 90, 126, lay.W - 90, 154)

    labels.append(sound_label(g.shot()))
    for n in range(3):
        def changed(s):
            label = sound_label(s)
            return (sum(1 for p, q in zip(label, labels[-1]) if p != q) > 20,
                    "the sound row's label did not change")

        labels.append(sound_label(g.press(*lay.at(lay.W / 2, 140), lambda: t.poll(
            g, "sound-label-%d" % (n + 1), changed, timeout=30))))
        panel_updated(t, g, "sound-label-%d-turning" % (n + 1))
    log("the sound row's label changed three times")
    g.key("Escape")  # closes the panel, which saves the settings
    end = time.monotonic() + 10
    while not os.path.exists(state_path(t)):
        if time.monotonic() > end:
            raise Failure("closing the options panel saved no state")
        time.sleep(0.1)
    state = read_state(t)
    if state[5] != 0:
        raise Failure("the sound mode saved after three clicks is %d, not 0 (Off)" % state[5])
    log("sound mode Off saved")
    menu_sound = g.sound_bytes()
    steady(t, g, "title-after-options", lambda s: (disc_at(s, lay, rx, ry), "no gear"),
           timeout=15)
    # Course 3 lies left of the gear: a race with the sound off.
    g.key("Left")
    steady(t, g, "course-3-chosen", lambda s: (disc_at(s, lay, rx + 88, ry), "the gear did not "
                                               "move right"), timeout=20)
    start_race(t, g)
    after, at_race, at_go = countdown_then_go(t, g)
    wav = Wave(sound)  # its format is written first, the samples as they are mixed
    g.wait_until("six seconds of sound from the race",
                 lambda: wav.seconds(g.sound_bytes() - at_race) >= 6, timeout=60)
    at_end = g.sound_bytes()
    g.key("F4")
    if g.wait(15) != 0:
        raise Failure("F4 did not end the game with status 0")
    wav = Wave(sound)
    clicks = wav.peak(quiet_before, menu_sound)
    silent = wav.peak(at_race, at_end)
    log("sound peaks: menu clicks %s, race with the sound off %s (%.1f s)"
        % (clicks, silent, wav.seconds(at_end - at_race)))
    if not clicks or clicks < 0.01:
        raise Failure("the menu's clicks are missing from the recorded sound (peak %s)" % clicks)
    if silent is None or wav.seconds(at_end - at_race) < 5:
        raise Failure("too little sound was recorded during the race (%s)" % silent)
    if silent > 0:
        raise Failure("with the sound off the race still sounds (peak %s)" % silent)


def test_resize(t):
    g = t.game("resize")
    see_start_up(t, g)
    for size in ((1280, 720), (480, 640)):
        xdotool("windowsize", g.wid, str(size[0]), str(size[1]))

        def shown(s, size=size):
            if (s.width, s.height) != size:
                return False, "the window is %dx%d" % (s.width, s.height)
            return loading_screen(s)

        t.poll(g, "loading-%dx%d" % size, shown, timeout=15)
        log("%dx%d: the loading screen showed again" % size)
        menu = steady(t, g, "title-%dx%d" % size,
                      lambda s, size=size: title_menu(s) if (s.width, s.height) == size
                      else (False, "%dx%d" % (s.width, s.height)), timeout=60)
        lay = Layout(menu.width, menu.height)
        # The other carousel items follow the resting point along a row or a column.
        rx, ry = resting_point(lay)
        nx, ny = (rx + 88, ry) if lay.W >= lay.H else (rx, ry + 88)
        if not disc_at(menu, lay, nx, ny):
            t.keep(menu, "carousel-%dx%d" % size)
            raise Failure("%dx%d: no second carousel item at %s" % (size + (lay.at(nx, ny),)))
        log("%dx%d: the title menu refitted (virtual screen %.0fx%.0f)" % (size + (lay.W, lay.H)))
    g.key("F4")
    if g.wait(15) != 0:
        raise Failure("F4 did not end the game with status 0")


def readme_shots(t):
    """The README's pictures: a race with stars in the trail, the stage results and
    the title menu with the game's score."""
    docs = t.args.docs
    os.makedirs(docs, exist_ok=True)
    g = t.game("readme")
    see_start_up(t, g)
    start_race(t, g)
    after, _, _ = countdown_then_go(t, g)
    lay = Layout(after.width, after.height)
    pilot = start_driving(g, lay)
    drive(g, pilot, "star", lambda s: pilot.pickups >= 5 and pilot.kart and
          abs(pilot.kart[0] - lay.width / 2) < 90, 120, "five stars", t)
    # Without the mouse held for a moment, so that the stick's rings are not
    # in the picture.
    pilot.release()
    time.sleep(0.1)
    g.shot().save_png(os.path.join(docs, "race.png"))
    pilot.grip()
    drive(g, pilot, "star", lambda s: pilot.pickups >= 7, 120, "seven stars", t)
    results = []
    drive(g, pilot, "road", lambda s: kart_pilot.results_shown(s), 180, "the goal", t)
    while True:
        s = g.shot()
        if s is None or not kart_pilot.results_shown(s):
            break
        results.append(s)
    # Both panels all the way in and the texts at rest: the last such picture
    # has the most counted.
    lay = Layout(results[0].width, results[0].height)

    def settled(s):
        yellow = s.pixel(*lay.at(0.2 * lay.W, 0.9 * lay.H))
        blue = [s.pixel(*lay.at(f * lay.W, 0.9 * lay.H)) for f in (0.45, 0.8)]
        label = sum(white_text(s, lay, 0.4 * lay.W, 0.55 * lay.H - 40, 0.6 * lay.W,
                               0.55 * lay.H - 24))
        return (near(yellow, (180, 180, 0), 30) and all(near(b, (0, 100, 180), 30) for b in blue)
                and label > 40)

    at_rest = [s for s in results if settled(s)]
    if not at_rest:
        raise Failure("no picture of the stage results at rest among %d" % len(results))
    best = at_rest[-1]
    best.save_png(os.path.join(docs, "results.png"))
    pilot = start_driving(g, lay)
    drive(g, pilot, "grass", lambda s: title_menu(s)[0], 180, "game over on the grass", t)
    g.let_go()
    steady(t, g, "title-after-game", title_menu, timeout=30).save_png(
        os.path.join(docs, "title.png"))
    g.key("F4")
    g.wait(15)


TESTS = {
    "play": test_play,
    "options": test_options,
    "resize": test_resize,
    "readme-shots": readme_shots,
}


def run(test, args, work):
    need_display()
    for tool in ("xdotool", "xwd", "xwininfo"):
        if shutil.which(tool) is None:
            raise Failure("%s is not installed" % tool)
    t = Test(args, args.test, work)
    try:
        test(t)
    except Failure as e:
        raise Failure("%s\nscreenshots and logs in %s" % (e, t.out))
    finally:
        t.cleanup()


if __name__ == "__main__":
    sys.exit(main(TESTS, [
        ("--data", {"required": True, "help": "its data folder"}),
        ("--docs", {"help": "readme-shots: where the pictures go"}),
        ("--keep-all", {"action": "store_true",
                        "help": "keep the screenshot of every check that passed, too"}),
    ], run))
