#!/usr/bin/env python3
"""Faults met by the real game under an X server: a damaged or missing data
folder, no sound device, a minimised or shrunk window, state files that
cannot be read or written, kills while it saves, replays no game could have
written and recordings that are killed or never start.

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
import struct
import subprocess
import sys
import time
import zlib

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


def test_data_folder_holds_no_game(args, work):
    """A data folder that holds no game: empty, a file, or the sounds without
    any of the pictures, and a missing one with a replay to record over one
    that is there. Each ends the game with status 1 and one line naming the
    folder and what it expected, before any window (an empty window would
    run on until the wait gives up), and the replay that was there stays."""
    expected = "; expected the game's pictures and sounds$"
    empty = os.path.join(work, "empty-data")
    os.makedirs(empty)
    a_file = os.path.join(work, "file-data")
    write(a_file, "not a folder")
    sounds = copy_data(args, work, "sounds-only")
    for folder, _, files in os.walk(sounds):
        for name in files:
            if name.endswith(".png"):
                os.remove(os.path.join(folder, name))
    nowhere = os.path.join(work, "no-such-data")
    replay = os.path.join(work, "kept.replay")
    write(replay, "a replay of the player's own\n")
    cases = [
        ("data-empty", empty, (), re.escape(empty) + " is empty" + expected),
        ("data-file", a_file, (), re.escape(a_file) + " is not a folder" + expected),
        ("data-no-pictures", sounds, (),
         re.escape(sounds) + " holds none of the game's pictures; expected gfx.png, "),
        ("data-missing-record", nowhere, ("--record", replay),
         "no data folder at " + re.escape(nowhere) + expected),
    ]
    for name, data, extra, says in cases:
        g = Game(args, work, name, data=data, extra_args=extra)
        try:
            try:
                status = g.proc.wait(timeout=60)
            except subprocess.TimeoutExpired:
                raise Failure("%s: still running after 60 s (a window without a game?):\n%s"
                              % (name, g.stderr()))
            ours = g.ours()
            if status != 1 or len(ours) != 1 or not re.search(says, ours[0]):
                raise Failure("%s: expected status 1 and one line matching %r, got status %d "
                              "and:\n%s" % (name, says, status, g.stderr()))
        finally:
            g.stop()
    if read(replay) != b"a replay of the player's own\n":
        raise Failure("the replay that was there before was changed: %r" % read(replay)[:100])


def test_damaged_pictures(args, work):
    """At 640 x 480 the game uses the "-hd" pictures. One is missing: its slot
    stays empty without a word. Every other damaged one leaves its slot empty
    too, with one line naming it and what is wrong, before anything of it is
    decoded: cut off, no PNG at all, empty, a folder, too small for its
    frames, or declaring a picture of 8192 x 8192 (as does one window icon).
    The game loads, races on the damaged track pictures and quits."""
    need_display()
    data = copy_data(args, work, "pictures")

    def bomb(name):
        # The file's own header, declaring 8192 x 8192: refused unread.
        whole = bytearray(read(os.path.join(data, name)))
        whole[16:24] = struct.pack(">II", 8192, 8192)
        return bytes(whole)

    def half(name):
        whole = read(os.path.join(data, name))
        return whole[:len(whole) // 2]
    damage = [  # file, new contents (None: removed, a dict: a folder), the line or None
        ("menu-hd.png", None, None),
        ("icons/tarvolo-48.png", bomb, r"declares 8192x8192, far more than its 1 frame of "
         r"48x48 can use"),
        ("common/Buttons-hd.png", lambda n: png(64, 64),
         r"Image frame outside surface \(16 frames of 128x128 in 64x64\)"),
        ("common/dpad-hd.png", {}, r"cannot read the picture \(not a regular file\)"),
        ("logo-hd.png", bomb, r"declares 8192x8192, far more than its 1 frame of 512x256"),
        ("parts-hd.png", lambda n: b"", r"not a PNG picture \(the file is empty\)"),
        ("gfx-hd.png", half, r"PNG picture cut short"),
        ("track-hd.png", lambda n: random.Random(5).randbytes(5000), r"not a PNG picture"),
    ]
    for name, contents, _ in damage:
        path = os.path.join(data, name)
        if contents is None:
            os.remove(path)
        elif isinstance(contents, dict):
            os.remove(path)
            os.mkdir(path)
        else:
            write(path, contents(name))

    def body(g):
        g.window()
        g.loaded(menu=False)  # its discs are among the damaged pictures
        g.start_race()
        g.past_go()
        expect_clean_exit(g, ["^tarvolo: " + re.escape(name) + ": " + says
                              for name, _, says in damage if says])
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


def test_replays_on_a_bad_disk(args, work):
    """The replays folder is on a full disk, then on a read-only one: the game
    plays on and ends well, one line says the game was not kept, and the best
    run already kept stays as it was."""
    need_display()
    probe = subprocess.run(["unshare", "-m", "--propagation", "private", "sh", "-c",
                            'mount -t tmpfs -o size=64k tmpfs "$1"', "sh", work],
                           capture_output=True, text=True)
    if probe.returncode != 0:
        raise Skipped("cannot mount a small disk here: " + probe.stderr.strip())
    script = r'''
        disk=$1 mode=$2 out=$3; shift 3
        mount -t tmpfs -o size=64k,mode=0777 tmpfs "$disk" || exit 3
        mkdir -p "$disk/tarvolo/replays"
        echo "the best run" > "$disk/tarvolo/replays/best-course-1.rpl"
        if [ "$mode" = full ]; then dd if=/dev/zero of="$disk/filler" bs=4k 2>/dev/null; fi
        if [ "$mode" = ro ]; then mount -o remount,ro "$disk" || exit 3; fi
        "$@"
        status=$?
        ls -A "$disk/tarvolo/replays" > "$out/replays-$mode-listing.txt"
        cp "$disk/tarvolo/replays/best-course-1.rpl" "$out/replays-$mode-best.txt"
        exit $status
    '''
    for mode, line in (("full", r"(cannot write the replay|this game is not recorded).*"
                                r"No space left on device"),
                       ("ro", r"this game is not recorded: .*Read-only file system")):
        disk = os.path.join(work, "replays-disk-" + mode)
        os.makedirs(disk)
        prefix = ["unshare", "-m", "--propagation", "private", "sh", "-c", script, "sh", disk,
                  mode, work]

        def body(g):
            g.window()
            g.loaded()
            g.start_race()
            expect_clean_exit(g, [line])
        run(Game(args, work, "replays-" + mode, env={"XDG_STATE_HOME": disk}, prefix=prefix),
            body)
        listing = read(os.path.join(work, "replays-%s-listing.txt" % mode)).decode().split()
        if listing != ["best-course-1.rpl"]:
            raise Failure("%s: the replays folder holds %s afterwards" % (mode, listing))
        if read(os.path.join(work, "replays-%s-best.txt" % mode)) != b"the best run\n":
            raise Failure("%s: the best run kept before was changed" % mode)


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


# --- replays ---------------------------------------------------------------------------
# A replay no game could have written is refused at once, before any window
# shows, with exit status 2 and one line naming it; a recording never costs
# the file it is to replace, and a killed one plays to its last flush.


def replay_text(body, updates=None, version="1.0.0"):
    """A replay of this game's format; with `updates`, sealed by its end line."""
    text = "tarvolo-replay 2\ngame %s\nstate\n%s" % (version, body)
    if updates is None:
        return text
    return text + "end %d %08x\n" % (updates, zlib.crc32(text.encode()) & 0xFFFFFFFF)


REPLAY_START = "S640x480 Q1920x1080:8,8,8 V60 K100 c\n"


def game_version(args):
    return subprocess.run([args.exe, "--version"], capture_output=True, text=True,
                          timeout=30).stdout.split()[1]


def run_to_end(g, timeout):
    try:
        return g.proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure("%s: still running after %.0f s:\n%s" % (g.name, timeout, g.stderr()))


def test_replay_files(args, work):
    """Hostile replays: each refused within seconds, before any window shows."""
    v = game_version(args)
    cases = [
        ("window-32767", replay_text("S32767x32767 Q1920x1080:8,8,8 V60 K100 c\n3\n", 3, v),
         r"a window of 32767 x 32767 pixels, more than any display has"),
        ("window-65536", replay_text("S65536x65536 Q1920x1080:8,8,8 V60 K100 c\n3\n", 3, v),
         r"a window of 65536 x 65536 pixels"),
        ("window-16384", replay_text("S16384x16384 Q1920x1080:8,8,8 V60 K100 c\n3\n", 3, v),
         r"a window of 16384 x 16384 pixels"),
        ("desktop-100000", replay_text("S640x480 Q100000x100000:8,8,8 V60 K100 c\n3\n", 3, v),
         r"a desktop of 100000 x 100000 pixels"),
        ("repeat-in-100-bytes", replay_text(REPLAY_START + "268435456\n", 3, v),
         r"a line repeated 268435456 times, more than 24 hours"),
        ("a-megabyte-of-repeats", replay_text(REPLAY_START + "*5000000 u r\n" * 80000, 60, v),
         r"it holds more updates than the 60 it says"),
        ("nine-repeats", replay_text(REPLAY_START + "268435456\n" * 9, 268435456 * 9 % (1 << 32)
                                     - (1 << 32), v), r"its end line is unreadable"),
        ("more-than-a-day", replay_text(REPLAY_START + "5184001\n", 5184001, v),
         r"5184001 updates, more than 24 hours"),
        ("renders-without-end", replay_text(REPLAY_START + "*5000000 r\n" * 5, 0, v),
         r"callbacks without a mark"),
        ("clock-2147483647",
         replay_text("S640x480 Q1920x1080:8,8,8 V60 K2147483647 c\n3\n", 3, v),
         r"its clock runs past what the game can count"),
        ("cut-before-its-first-flush", replay_text(REPLAY_START + "300\n", None, v),
         r"is truncated"),
        ("fifo", None, r"it is a named pipe"),
        ("folder", None, r"it is a folder"),
        ("device", None, r"it is a device"),
    ]
    if os.environ.get("DISPLAY"):
        # Within what X and the screen allow, wider than the driver draws:
        # found out with the window still hidden.
        cases.append(("wider-than-the-driver",
                      replay_text("S20000x1000 Q1920x1080:8,8,8 V60 K100 c\n3\n", 3, v),
                      r"asks for windows up to 20000 pixels wide .* this OpenGL draws at most"))
    failures = []
    for name, text, says in cases:
        path = os.path.join(work, name + ".rpl")
        if name == "fifo":
            os.mkfifo(path)  # and nobody writes into it
        elif name == "folder":
            os.makedirs(path)
        elif name == "device":
            os.symlink("/dev/zero", path)
        else:
            write(path, text)
        g = Game(args, work, "replay-" + name, extra_args=["--replay", path])
        try:
            start = time.monotonic()
            status = run_to_end(g, 20)
            took = time.monotonic() - start
            ours = g.ours()
            if (status != 2 or len(ours) != 1 or path not in ours[0]
                    or not re.search(says, ours[0]) or g.stdout()):
                failures.append("%s: status %d (want 2), lines %r (want one naming it and saying "
                                "%r), stdout %r" % (name, status, ours, says, g.stdout()))
            elif took > 10:
                failures.append("%s: refused only after %.1f s" % (name, took))
        finally:
            g.stop()
    if failures:
        raise Failure("\n".join(failures))


def part_files(folder, target):
    name = os.path.basename(target)
    return sorted(n for n in os.listdir(folder)
                  if n.startswith(name + ".") and n.endswith(".part"))


def test_recording_killed(args, work):
    """Killed in a race while recording over a replay the player had: that
    replay stays, the part file beside it plays to where it was last flushed
    and says it was cut short (status 3), with the final line of the game."""
    need_display()
    target = os.path.join(work, "race.rpl")
    write(target, "the player's own replay")
    g = Game(args, work, "record-killed", extra_args=["--record", target])

    def marks():
        found = part_files(work, target)
        return read(os.path.join(work, found[0])).count(b"\n~") if found else 0
    try:
        g.window()
        g.loaded()
        g.start_race()
        # A mark every two seconds of play: two more, and the race is in the file.
        want = marks() + 2
        end = time.monotonic() + 60
        while marks() < want and time.monotonic() < end:
            g.alive("recording a race")
            time.sleep(0.1)
        g.proc.send_signal(signal.SIGKILL)
        g.proc.wait()
    finally:
        g.stop()
    if read(target) != b"the player's own replay":
        raise Failure("the killed recording changed the file it was to replace")
    parts = part_files(work, target)
    if len(parts) != 1:
        raise Failure("expected one part file beside the target, found %s" % parts)
    part = os.path.join(work, parts[0])
    g = Game(args, work, "replay-cut-short", extra_args=["--replay", part])
    try:
        status = run_to_end(g, 120)
        ours = g.ours()
        cut = [l for l in ours if "was cut short" in l]
        if status != 3 or len(cut) != 1 or part not in cut[0]:
            raise Failure("replay of the part file: status %d (want 3), lines %r"
                          % (status, ours))
        m = re.search(r"played to update (\d+)", cut[0])
        if not m or int(m.group(1)) < 120:
            raise Failure("the part file held less than two seconds of play: %r" % cut[0])
        if not re.search(r"^tarvolo: final score .*mode 10,", g.stdout(), re.M):
            raise Failure("the cut-short replay did not end in the race with its final line:\n"
                          + g.stdout())
    finally:
        g.stop()


def test_recording_without_a_game(args, work):
    """--record where no game can start (no display), or into a folder: exit
    status 1, the file or folder that was there untouched, no part file left
    and no final line, since no game ran."""
    target = os.path.join(work, "race.rpl")
    write(target, "the player's own replay")
    folder = os.path.join(work, "folder.rpl")
    write(os.path.join(folder, "notes"), "mine")
    runs = [("no-display", target, {"DISPLAY": ""}, r"cannot open a window"),
            ("into-a-folder", folder, None, re.escape(folder) + r": it is a folder")]
    for name, where, env, says in runs:
        g = Game(args, work, "record-" + name, env=env, extra_args=["--record", where])
        try:
            status = run_to_end(g, 30)
            ours = g.ours()
            if status != 1 or len(ours) != 1 or not re.search(says, ours[0]):
                raise Failure("%s: status %d (want 1), lines %r (want one saying %r)"
                              % (name, status, ours, says))
            if g.stdout():
                raise Failure("%s: no game ran, yet it printed:\n%s" % (name, g.stdout()))
        finally:
            g.stop()
    if read(target) != b"the player's own replay":
        raise Failure("the recording that never started changed the file it was to replace")
    if part_files(work, target) or part_files(work, folder):
        raise Failure("part files left: %s" % (part_files(work, target) + part_files(work, folder)))
    if os.listdir(folder) != ["notes"] or read(os.path.join(folder, "notes")) != b"mine":
        raise Failure("the folder in the recording's place was changed")


TESTS = {
    "data-folder-missing": test_data_folder_holds_no_game,
    "damaged-pictures": test_damaged_pictures,
    "damaged-sounds": test_damaged_sounds,
    "damaged-tunes": test_damaged_tunes,
    "no-sound-device": test_no_sound_device,
    "minimised": test_minimised,
    "state-files": test_state_files,
    "state-unreadable": test_state_unreadable,
    "state-disk-full": test_state_disk_full,
    "state-read-only": test_state_read_only,
    "replays-bad-disk": test_replays_on_a_bad_disk,
    "killed-while-saving": test_killed_while_saving,
    "replay-files": test_replay_files,
    "recording-killed": test_recording_killed,
    "recording-without-a-game": test_recording_without_a_game,
}


if __name__ == "__main__":
    sys.exit(main(TESTS, [("--data", {"required": True, "help": "the game's data folder"})]))
