#!/usr/bin/env python3
"""Faults met by the real game under an X server: a damaged or missing data
folder, no sound device, a minimised or shrunk window, state files that
cannot be read or written, and kills while it saves.

Each test is a subcommand. It runs the built game on a copy of the data
folder that it damages, with its own state file, and drives it with xdotool;
F4 quits. Exit status 0 passes, 1 fails, 77 skips (no DISPLAY, or the
machine cannot make the fault).
"""
import ctypes
import os
import random
import re
import shutil
import signal
import stat
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import (Failure, Run, Skipped, clock_mask, drawn_at, focus, game_env,  # noqa: E402
                     main, masks_differ, need_display, png_bytes, race_screen, read, root_window,
                     title_menu_at_rest, wait_for_size, write, xdotool)

TUNE = "sfx/ventricles.ogg"


# --- the saved state ------------------------------------------------------------------
# Five sections of "|"-ended decimal numbers, each with its check value: the
# settings, the flag words and three highscore tables (see src/persist).


def signed(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v >= 1 << 31 else v


def state_text(options, flags, tables):
    fields = list(options) + [signed(sum(o * (7 * i + 3) for i, o in enumerate(options)))]
    fields += [signed(w) for w in flags] + [signed(sum(flags))]
    for t, (best, last) in enumerate(tables):
        check = 0
        for i in range(10):
            fields += [best[i], last[i]]
            check += best[i] * (5 * i + 17 * t + 11) + last[i] * (5 * i + 17 * t + 13)
        fields.append(signed(check))
    return "".join("%d|" % f for f in fields)


def default_options():
    # As the game leaves them on the desktop: sound on, the pad's layout repaired.
    o = [0] * 25
    o[5], o[10], o[11], o[12], o[14] = 1, 64, 64, 10, 1
    return o


EMPTY_TABLE = ([0] * 10, [0] * 10)
DEFAULT_STATE = state_text(default_options(), [0] * 8, [EMPTY_TABLE] * 3)


def players_state():
    """A state a player could have: an unused setting set, a few flags, scores."""
    o = default_options()
    o[20] = 7
    tables = [([9000 - 800 * i for i in range(10)], [4000 + 100 * i for i in range(10)]),
              ([5000, 3000] + [0] * 8, [3000, 5000] + [0] * 8),
              ([123456] + [0] * 9, [123456] + [0] * 9)]
    return o, [0x5, 0, 0x80000001, 0, 0, 0, 0, 0x100], tables


# --- pictures --------------------------------------------------------------------------


def png(w, h, rgba=(200, 50, 50, 255)):
    return png_bytes(w, h, 6, (b"\0" + bytes(rgba) * w) * h)


# --- the X side --------------------------------------------------------------------------


class Xlib:
    """Just enough of Xlib to minimise a window the way a window manager does:
    unmapped, with WM_STATE saying IconicState. Without a window manager
    (as under a bare Xvfb) nobody else would do it."""

    ICONIC, NORMAL = 3, 1

    def __init__(self):
        x = ctypes.cdll.LoadLibrary("libX11.so.6")
        vp, ul = ctypes.c_void_p, ctypes.c_ulong
        x.XOpenDisplay.restype = vp
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XInternAtom.restype = ul
        x.XInternAtom.argtypes = [vp, ctypes.c_char_p, ctypes.c_int]
        x.XChangeProperty.argtypes = [vp, ul, ul, ul, ctypes.c_int, ctypes.c_int, vp,
                                      ctypes.c_int]
        x.XUnmapWindow.argtypes = [vp, ul]
        x.XMapWindow.argtypes = [vp, ul]
        x.XFlush.argtypes = [vp]
        x.XCloseDisplay.argtypes = [vp]
        self.x = x

    def set_state(self, wid, minimised):
        x = self.x
        d = x.XOpenDisplay(None)
        if not d:
            raise Failure("cannot open the display with Xlib")
        atom = x.XInternAtom(d, b"WM_STATE", 0)
        data = (ctypes.c_long * 2)(self.ICONIC if minimised else self.NORMAL, 0)
        w = int(wid, 0)
        if minimised:
            x.XChangeProperty(d, w, atom, atom, 32, 0, data, 2)
            x.XUnmapWindow(d, w)
        else:
            x.XMapWindow(d, w)
            x.XChangeProperty(d, w, atom, atom, 32, 0, data, 2)
        x.XFlush(d)
        x.XCloseDisplay(d)


# --- one run of the game -------------------------------------------------------------


class Game(Run):
    """The game on the data folder `data` (a copy the test damaged, or the
    real one), with its own home and state file."""

    def __init__(self, args, work, name, data=None, state=None, env=None, prefix=None,
                 extra_args=()):
        home = os.path.join(work, "home-" + name)
        os.makedirs(home, exist_ok=True)
        os.chmod(home, 0o777)
        argv = [args.exe, "--data-dir", data or args.data]
        if state:
            argv += ["--state-file", state]
        argv += list(extra_args)
        super().__init__((prefix or []) + argv, args.out, name, game_env(home, env),
                         by_pid=prefix is None, log_name="faults-" + name)

    def loaded(self, menu=True):
        """The loading over and the title menu at rest, so that keys reach it.
        Without its pictures the menu cannot be seen: then the game only has
        to be running."""
        if menu:
            title_menu_at_rest(self)
        self.alive("while loading")

    def start_race(self, line=None):
        """Return on the title menu starts the first course; more presses only
        touch the accelerator. Pressed until the race shows: on the screen,
        or (for a game that cannot show it) by `line` on stderr."""
        for _ in range(6):
            self.key("Return")
            try:
                if line:
                    self.wait_for_line(line, timeout=10)
                else:
                    self.wait_for_screen("the race", race_screen, timeout=10)
                return
            except Failure:
                self.alive("starting a race")
        raise Failure("%s: no race after six presses of Return:\n%s" % (self.name, self.stderr()))

    def past_go(self):
        """The race clock runs: the countdown is over and the race is on."""
        first = self.wait_for_screen("the race", race_screen)
        self.wait_for_screen("the race clock running",
                             lambda s: (masks_differ(clock_mask(s), clock_mask(first), 15),
                                        "the clock stands"))

    def suspend_and_resume(self, saved=None):
        """The focus goes and comes back: the game saves its state on the way.
        `saved` says when the save is seen."""
        focus(root_window())
        if saved is not None:
            self.wait_until("the save on losing the focus", saved)
        focus(self.wid)
        self.alive("after losing the focus")

    def quit(self):
        """F4 until the game ends; its exit status."""
        return self.press_until_exit("F4")


def expect_clean_exit(game, lines):
    """F4 ends the game with status 0, and stderr holds exactly `lines` (each
    a pattern for one line of the game's own, in order)."""
    status = game.quit()
    if status != 0:
        raise Failure("%s: exit status %d:\n%s" % (game.name, status, game.stderr()))
    ours = game.ours()
    if len(ours) != len(lines) or not all(re.search(p, l) for p, l in zip(lines, ours)):
        raise Failure("%s: expected the lines\n  %s\ngot\n  %s\nwhole stderr:\n%s"
                      % (game.name, "\n  ".join(lines) or "(none)", "\n  ".join(ours) or "(none)",
                         game.stderr()))


def copy_data(args, work, name):
    data = os.path.join(work, "data-" + name)
    shutil.copytree(args.data, data)
    return data


def run(game, body):
    try:
        body(game)
    finally:
        game.stop()


# --- the tests ----------------------------------------------------------------------------


def test_data_folder_missing(args, work):
    """No data folder: one line naming it, then a game without pictures or
    sounds that still starts a race (the tune, not found, says so) and quits."""
    need_display()
    nowhere = os.path.join(work, "no-such-data")

    def body(g):
        g.window()
        g.loaded(menu=False)
        g.start_race(TUNE)
        g.wait_for_line(TUNE)
        expect_clean_exit(g, [re.escape(nowhere) + r".*without pictures and sounds",
                              re.escape(TUNE) + ": cannot read the tune"])
    run(Game(args, work, "data-missing", data=nowhere), body)


def test_damaged_pictures(args, work):
    """At 640 x 480 the game uses the "-hd" pictures. One is missing, one cut
    off, one no PNG at all: their slots stay empty, without a word. One is
    too small for its frames: its slot stays empty too, with one line naming
    it. The game loads, races on the damaged track pictures and quits."""
    need_display()
    data = copy_data(args, work, "pictures")
    os.remove(os.path.join(data, "menu-hd.png"))
    whole = read(os.path.join(data, "gfx-hd.png"))
    write(os.path.join(data, "gfx-hd.png"), whole[:len(whole) // 2])
    write(os.path.join(data, "track-hd.png"), os.urandom(5000))
    write(os.path.join(data, "common/Buttons-hd.png"), png(64, 64))  # needs 16 of 128 x 128

    def body(g):
        g.window()
        g.loaded(menu=False)  # its discs are among the damaged pictures
        g.start_race()
        g.past_go()
        expect_clean_exit(g, [r"^tarvolo: common/Buttons-hd\.png: Image frame outside surface"])
    run(Game(args, work, "pictures", data=data), body)


def test_damaged_sounds(args, work):
    """An empty WAV, a WAV with a scrambled format, and a tune with 4 KiB of
    its middle overwritten: the effects stay silent, the tune plays what can
    be decoded, and each says so once, however often it is loaded."""
    need_display()
    data = copy_data(args, work, "sounds")
    write(os.path.join(data, "sfx/001.wav"), b"")
    wav = bytearray(read(os.path.join(data, "sfx/098.wav")))
    wav[20:36] = b"\xee" * 16
    write(os.path.join(data, "sfx/098.wav"), bytes(wav))
    tune = bytearray(read(os.path.join(data, TUNE)))
    middle = len(tune) // 2
    tune[middle:middle + 4096] = b"\x55" * 4096
    write(os.path.join(data, TUNE), bytes(tune))

    def body(g):
        g.window()
        g.loaded()
        g.start_race()
        g.wait_for_line(TUNE)
        # The window changes size: every sound loads again, and is not
        # reported again.
        xdotool("windowsize", g.wid, "700", "500")
        wait_for_size(g.wid, (700, 500))
        g.wait_for_screen("the race at 700 x 500",
                          lambda s: race_screen(s) if (s.width, s.height) == (700, 500)
                          else (False, "%dx%d" % (s.width, s.height)))
        expect_clean_exit(g, [r"^tarvolo: sfx/001\.wav: not a playable WAV sound",
                              r"^tarvolo: sfx/098\.wav: not a playable WAV sound",
                              "^tarvolo: " + re.escape(TUNE) + r": damaged Ogg Vorbis tune "
                              r"\(damaged or stray bytes\); playing what can be decoded"])
    run(Game(args, work, "sounds", data=data), body)


def test_damaged_tunes(args, work):
    """More ways for the tune to be damaged, each in a race of its own."""
    need_display()
    cases = [
        ("tune-cut", lambda t: t[:len(t) * 2 // 5],
         r"damaged Ogg Vorbis tune \(cut short\); playing what can be decoded"),
        ("tune-random", lambda t: random.Random(3).randbytes(len(t)),
         r"not an Ogg Vorbis tune"),
        ("tune-headers-only", lambda t: t[:8000], r"damaged Ogg Vorbis tune \(cut short\)"),
        ("tune-empty", lambda t: b"", r"not an Ogg Vorbis tune"),
    ]
    for name, damage, says in cases:
        data = copy_data(args, work, name)
        write(os.path.join(data, TUNE), damage(read(os.path.join(data, TUNE))))

        def body(g):
            g.window()
            g.loaded()
            g.start_race()
            g.wait_for_line(TUNE)
            g.past_go()
            expect_clean_exit(g, ["^tarvolo: " + re.escape(TUNE) + ": " + says])
        run(Game(args, work, name, data=data), body)


def test_no_sound_device(args, work):
    """OpenAL finds no device: one line, then a silent game that races."""
    need_display()

    def body(g):
        g.window()
        g.loaded()
        g.start_race()
        g.past_go()  # where the tune would start
        expect_clean_exit(g, [r"^tarvolo: no sound device could be opened; playing without sound"])
    run(Game(args, work, "no-device", env={"ALSOFT_DRIVERS": "no-such-driver"}), body)


def test_minimised(args, work):
    """Minimised while loading and again in a race: the game suspends (and
    saves its state, which is how the test sees it), draws nothing, and
    comes back. X never gives a window 0 x 0 pixels; the smallest it has is
    1 x 1, which the race goes through as well."""
    need_display()
    x = Xlib()
    data = copy_data(args, work, "minimised")
    # Its one line shows that the race has reached GO.
    write(os.path.join(data, TUNE), b"no tune")
    state = os.path.join(work, "minimised-state.txt")

    def body(g):
        wid = g.window()
        x.set_state(wid, True)  # while the loader is still at work
        g.wait_until("minimised while loading, the suspend and its save",
                     lambda: os.path.exists(state))
        x.set_state(wid, False)
        g.window()
        g.loaded()
        g.start_race()
        g.wait_for_line(TUNE)
        os.remove(state)
        x.set_state(wid, True)
        g.wait_until("minimised in a race, the suspend and its save",
                     lambda: os.path.exists(state))
        x.set_state(wid, False)
        g.window()
        xdotool("windowsize", wid, "1", "1")
        wait_for_size(wid, (1, 1))
        g.alive("in a 1 x 1 window")
        xdotool("windowsize", wid, "640", "480")
        wait_for_size(wid, (640, 480))
        g.wait_for_screen("a picture at 640 x 480 again", drawn_at(640, 480))
        expect_clean_exit(g, ["^tarvolo: " + re.escape(TUNE) + ": not an Ogg Vorbis tune"])
    run(Game(args, work, "minimised", data=data, state=state), body)


def file_identity(path):
    try:
        st = os.stat(path)
    except OSError:
        return None
    return st.st_ino, st.st_mtime_ns, st.st_size


def state_run(args, work, name, state, check, lines=(), env=None, prefix=None):
    """One game with `state` as its state file: loaded, suspended (a save),
    quit. `check` then looks at what is left."""
    def body(g):
        g.window()
        g.loaded()
        before = file_identity(state)

        def saved():
            # Where the game says why it does not save, that line; else the
            # file written anew.
            if lines:
                return any(re.search(lines[0], l) for l in g.ours())
            return file_identity(state) != before
        g.suspend_and_resume(saved)
        expect_clean_exit(g, list(lines))
        check(g)
    run(Game(args, work, name, state=state, env=env, prefix=prefix), body)


def loaded_sections(g):
    return [l for l in g.stdout().splitlines() if l.endswith("Loaded")]


def test_state_files(args, work):
    """State files the game did not write as it wanted: it never crashes or
    hangs on one, loads what is intact and saves a whole state again, or
    leaves alone what it could not read."""
    need_display()
    options, flags, tables = players_state()
    good = state_text(options, flags, tables)
    all_sections = ["Settings Loaded", "Badges Loaded", "Highscore 0 Loaded",
                    "Highscore 1 Loaded", "Highscore 2 Loaded"]

    # Cut inside the second table: what came before it loads, the rest is as new.
    path = os.path.join(work, "truncated.txt")
    cut = good[:good.index("|5000|3000|") + 8]
    write(path, cut)

    def truncated(g):
        if loaded_sections(g) != all_sections[:3]:
            raise Failure("cut state: loaded %s" % loaded_sections(g))
        want = state_text(options, flags, [tables[0], EMPTY_TABLE, EMPTY_TABLE])
        if read(path).decode() != want:
            raise Failure("cut state: saved %r, expected %r" % (read(path), want))
    state_run(args, work, "state-truncated", path, truncated)

    # Random bytes: nothing loads, and a fresh state replaces them.
    path = os.path.join(work, "random.txt")
    write(path, random.Random(11).randbytes(4000))

    def noise(g):
        if read(path).decode() != DEFAULT_STATE:
            raise Failure("random state: saved %r" % read(path)[:200])
    state_run(args, work, "state-random", path, noise)

    # Forty megabytes: a good state and then junk. Only the first 64 KiB are
    # read, the state in them loads, and the file is saved back small.
    path = os.path.join(work, "huge.txt")
    with open(path, "wb") as f:
        f.write(good.encode())
        chunk = b"9|" * (1 << 19)
        for _ in range(40):
            f.write(chunk)

    def huge(g):
        if loaded_sections(g) != all_sections:
            raise Failure("huge state: loaded %s" % loaded_sections(g))
        if read(path).decode() != good:
            raise Failure("huge state: saved %d bytes, not the state" % os.path.getsize(path))
    state_run(args, work, "state-huge", path, huge)

    # A folder in the file's place: never touched.
    path = os.path.join(work, "folder.txt")
    write(os.path.join(path, "notes"), "mine")

    def folder(g):
        if not os.path.isdir(path) or os.listdir(path) != ["notes"]:
            raise Failure("the folder in the state's place was changed")
        left = [n for n in os.listdir(work) if n.startswith(".folder.txt.")]
        if left:
            raise Failure("temporary files left beside the state: %s" % left)
    state_run(args, work, "state-folder", path, folder,
              [re.escape(path)])

    # A pipe in the file's place once made the game wait for ever.
    path = os.path.join(work, "pipe.txt")
    os.mkfifo(path)

    def pipe(g):
        if not stat.S_ISFIFO(os.lstat(path).st_mode):
            raise Failure("the pipe in the state's place was replaced")
    state_run(args, work, "state-pipe", path, pipe,
              [re.escape(path) + "; it is left as it is"])


def test_state_unreadable(args, work):
    """A state file the player may not read (say, left by a run as root):
    the game starts afresh, says once that it cannot read it, and never
    saves over it, so the scores in it are not lost."""
    need_display()
    good = state_text(*players_state())
    path = os.path.join(work, "state.txt")
    write(path, good)
    os.chmod(path, 0)
    prefix = None
    if os.geteuid() == 0:
        # Root reads any file: the game runs as an unprivileged user.
        if not shutil.which("setpriv"):
            raise Skipped("running as root and no setpriv to drop privileges")
        os.chmod(work, 0o777)
        prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]

    def kept(g):
        if read(path).decode() != good or stat.S_IMODE(os.stat(path).st_mode) != 0:
            raise Failure("the unreadable state file was changed")
        if loaded_sections(g):
            raise Failure("sections loaded from an unreadable file: %s" % loaded_sections(g))
    state_run(args, work, "state-unreadable", path, kept,
              [re.escape(path) + "; it is left as it is"], prefix=prefix)


def in_small_disk(args, work, name, mode):
    """Runs the game with its state on a small tmpfs of its own mount
    namespace, `full` or `ro`; skips where this machine cannot mount."""
    disk = os.path.join(work, "disk-" + name)
    os.makedirs(disk)
    probe = subprocess.run(["unshare", "-m", "--propagation", "private", "sh", "-c",
                            'mount -t tmpfs -o size=64k tmpfs "$1"', "sh", disk],
                           capture_output=True, text=True)
    if probe.returncode != 0:
        raise Skipped("cannot mount a small disk here: " + probe.stderr.strip())
    good = state_text(*players_state())
    source = os.path.join(work, name + "-state.txt")
    write(source, good)
    script = r'''
        disk=$1 source=$2 mode=$3 out=$4; shift 4
        mount -t tmpfs -o size=64k,mode=0777 tmpfs "$disk" || exit 3
        cp "$source" "$disk/state.txt"
        if [ "$mode" = full ]; then dd if=/dev/zero of="$disk/filler" bs=4k 2>/dev/null; fi
        if [ "$mode" = ro ]; then mount -o remount,ro "$disk" || exit 3; fi
        "$@"
        status=$?
        cp "$disk/state.txt" "$out/$mode-after.txt"
        ls -A "$disk" > "$out/$mode-listing.txt"
        exit $status
    '''
    prefix = ["unshare", "-m", "--propagation", "private", "sh", "-c", script, "sh", disk, source,
              mode, work]

    def kept(g):
        if read(os.path.join(work, mode + "-after.txt")).decode() != good:
            raise Failure("%s: the previous state did not stay intact" % name)
        listing = read(os.path.join(work, mode + "-listing.txt")).decode().split()
        if [n for n in listing if n.startswith(".state.txt.")]:
            raise Failure("%s: temporary files left: %s" % (name, listing))
        if loaded_sections(g) != ["Settings Loaded", "Badges Loaded", "Highscore 0 Loaded",
                                  "Highscore 1 Loaded", "Highscore 2 Loaded"]:
            raise Failure("%s: the state did not load: %s" % (name, loaded_sections(g)))
    why = "No space left on device" if mode == "full" else "Read-only file system"
    state_run(args, work, name, os.path.join(disk, "state.txt"), kept,
              [r"cannot save the game state to .*" + why], prefix=prefix)


def test_state_disk_full(args, work):
    """The disk is full when the game saves: the old state stays, one line."""
    need_display()
    in_small_disk(args, work, "disk-full", "full")


def test_state_read_only(args, work):
    """The state's folder is on a read-only disk: the old state stays, one line."""
    need_display()
    in_small_disk(args, work, "read-only", "ro")


def test_killed_while_saving(args, work):
    """The game is killed at random moments while it saves again and again
    (the focus going and coming as fast as xdotool can move it): every time
    the state file afterwards is a whole state, the one it started with."""
    need_display()
    good = state_text(*players_state())
    path = os.path.join(work, "state.txt")
    write(path, good)
    rng = random.Random(77)
    root = root_window()
    kills = 0
    for round_ in range(8):
        game = Game(args, work, "killed-%d" % round_, state=path)
        try:
            wid = game.window()
            game.loaded()
            end = time.monotonic() + rng.uniform(0.5, 2.5)
            while time.monotonic() < end:
                xdotool("windowfocus", root, check=False)
                xdotool("windowfocus", wid, check=False)
            game.proc.send_signal(signal.SIGKILL)
            game.proc.wait()
            kills += 1
        finally:
            game.stop()
        if read(path).decode() != good:
            raise Failure("after kill %d the state file is %r" % (round_, read(path)[:200]))
        left = [n for n in os.listdir(work) if n.startswith(".state.txt.")]
        if len(left) > 1:
            raise Failure("after kill %d temporary files pile up: %s" % (round_, left))
    print("%d kills, the state whole after each" % kills)


TESTS = {
    "data-folder-missing": test_data_folder_missing,
    "damaged-pictures": test_damaged_pictures,
    "damaged-sounds": test_damaged_sounds,
    "damaged-tunes": test_damaged_tunes,
    "no-sound-device": test_no_sound_device,
    "minimised": test_minimised,
    "state-files": test_state_files,
    "state-unreadable": test_state_unreadable,
    "state-disk-full": test_state_disk_full,
    "state-read-only": test_state_read_only,
    "killed-while-saving": test_killed_while_saving,
}


if __name__ == "__main__":
    sys.exit(main(TESTS, [("--data", {"required": True, "help": "the game's data folder"})]))
