"""A pilot for the race that drives from screenshots alone, as a player watching the screen.

It finds the kart by its blue helmet and works out where the kart is going
from how it moves against the middle of the screen: the camera covers a
sixteenth of its way to the kart every update, so a moving kart runs ahead of
the middle and the lead tells its velocity. It heads for the nearest star in
front of it that it can reach over road, else for the longest stretch of road
ahead, else (on the grass) for the nearest road; or, to lose a game on purpose,
for the grass. It steers with the mouse held down, which the race reads as a
small stick.
"""
import math
import re
import time

# The pilot reads the HUD as the tests do.
from harness import grab, masks_differ, score_mask

UPDATES_PER_SECOND = 60.0
CAMERA_KEEP = 15.0 / 16.0  # the share of the camera's distance to the kart left after an update

# Colour classes as byte patterns of one RGB pixel.
KART_BLUE = re.compile(rb"(?=[\x18-\x48][\x68-\x98][\xc8-\xf8])")
STAR_YELLOW = re.compile(rb"(?=[\xf0-\xff][\xc0-\xe4][\x20-\x70])")


def find_pixels(shot, pattern, x0, y0, x1, y1, step=1):
    """(x, y) of the pixels of the box matching `pattern`, every `step`th row."""
    x0, y0 = max(int(x0), 0), max(int(y0), 0)
    x1, y1 = min(int(x1), shot.width), min(int(y1), shot.height)
    out = []
    w = shot.width
    for y in range(y0, y1, step):
        row = bytes(shot.rgb[(y * w + x0) * 3:(y * w + x1) * 3])
        for m in pattern.finditer(row):
            if m.start() % 3 == 0:
                out.append((x0 + m.start() // 3, y))
    return out


def clusters(points, radius):
    """Groups points lying within `radius` of a group's first point; returns the centres."""
    groups = []
    for x, y in points:
        for g in groups:
            if abs(g[0] - x) <= radius and abs(g[1] - y) <= radius:
                g[2] += x
                g[3] += y
                g[4] += 1
                break
        else:
            groups.append([x, y, x, y, 1])
    return [(g[2] / g[4], g[3] / g[4], g[4]) for g in groups]


def is_road(p):
    r, g, b = p
    return abs(r - g) < 16 and abs(g - b) < 20 and 45 < g < 120


def is_grass(p):
    r, g, b = p
    return g > 100 and r < 70 and b < 70


def wrap(deg):
    return (deg + 180.0) % 360.0 - 180.0


def heading_of(dx, dy):
    """The race's angle of a screen direction: 0 up the screen, growing clockwise."""
    return math.degrees(math.atan2(dx, -dy))


def results_shown(shot):
    """The two panels of the stage results cover the left and the right edges."""
    h = shot.height
    left = shot.region(0, h * 0.3, 12, h * 0.7, 4)
    right = shot.region(shot.width - 12, h * 0.3, shot.width, h * 0.7, 4)
    yellow = sum(1 for r, g, b in left if abs(r - 180) < 30 and abs(g - 180) < 30 and b < 40)
    blue = sum(1 for r, g, b in right if r < 40 and abs(g - 100) < 30 and abs(b - 180) < 30)
    return yellow > len(left) * 0.8 and blue > len(right) * 0.8


class Pilot:
    def __init__(self, wid, xdotool, size=(640, 480), heading=90.0):
        """`heading`: where the kart points before it moves (course 1 starts to the right)."""
        self.wid = wid
        self.xdotool = xdotool
        self.w, self.h = size
        self.heading = heading
        self.kart = None
        self.lead = None  # (time, kart position less the middle of the screen)
        self.anchor = (self.w // 2, self.h - 40)
        self.steering = False
        self.pickups = 0
        self.score_seen = None

    # --- the mouse stick -------------------------------------------------------------

    def grip(self):
        self.xdotool("mousemove", "--window", self.wid, str(self.anchor[0]), str(self.anchor[1]))
        self.xdotool("mousedown", "1")
        self.steering = True

    def steer(self, amount):
        """amount -1..1, left..right; the stick reads 72 pixels of drag as full."""
        dx = int(max(-60, min(60, amount * 60)))
        if abs(dx) < 9:
            dx = 0  # inside the stick's dead zone anyway
        self.xdotool("mousemove", "--window", self.wid, str(self.anchor[0] + dx),
                     str(self.anchor[1]))

    def release(self):
        if self.steering:
            self.xdotool("mousemove", "--window", self.wid, str(self.anchor[0]),
                         str(self.anchor[1]), check=False)
            self.xdotool("mouseup", "1", check=False)
            self.steering = False

    # --- seeing ----------------------------------------------------------------------

    def look(self):
        now = time.monotonic()
        shot = grab(self.wid)
        if shot is None or shot.width != self.w or shot.height != self.h:
            return None
        mask = score_mask(shot)
        if self.score_seen is not None and masks_differ(mask, self.score_seen):
            self.pickups += 1
        self.score_seen = mask
        cx, cy = self.w / 2, self.h / 2
        blue = find_pixels(shot, KART_BLUE, cx - 150, cy - 150, cx + 150, cy + 150)
        if not blue:
            return shot
        kx = sum(p[0] for p in blue) / len(blue)
        ky = sum(p[1] for p in blue) / len(blue)
        self.kart = (kx, ky)
        lead = (now, kx - cx, ky - cy)
        if self.lead is not None:
            # The lead follows e' = e * keep + u per update; solved for the
            # velocity u over the updates between the two looks.
            n = (lead[0] - self.lead[0]) * UPDATES_PER_SECOND
            if n >= 1:
                k = CAMERA_KEEP ** n
                f = (1 - CAMERA_KEEP) / (1 - k)
                ux = (lead[1] - self.lead[1] * k) * f
                uy = (lead[2] - self.lead[2] * k) * f
                if math.hypot(ux, uy) > 0.6:
                    self.heading = heading_of(ux, uy)
        self.lead = lead
        return shot

    def on_grass(self, shot):
        kx, ky = self.kart
        ring = [shot.pixel(kx + 18 * math.sin(a), ky + 18 * math.cos(a))
                for a in (i * math.pi / 4 for i in range(8))]
        return sum(1 for p in ring if is_grass(p)) >= 5

    def stars_ahead(self, shot):
        kx, ky = self.kart
        found = []
        for x, y, n in clusters(find_pixels(shot, STAR_YELLOW, 0, 64, self.w, self.h, 2), 10):
            d = math.hypot(x - kx, y - ky)
            if d < 24:
                continue  # the kart's own bumpers
            if abs(wrap(heading_of(x - kx, y - ky) - self.heading)) > 100:
                continue  # behind: the trail of stars already carried
            if not self.clear_path(shot, x, y):
                continue  # across grass: slow, and it eats the clock
            found.append((d, x, y))
        return sorted(found)

    def clear_path(self, shot, x, y):
        kx, ky = self.kart
        steps = int(math.hypot(x - kx, y - ky) // 8)
        for i in range(1, steps):
            if is_grass(shot.pixel(kx + (x - kx) * i / steps, ky + (y - ky) * i / steps)):
                return False
        return True

    def ray(self, shot, angle, reach, stop):
        """How far from the kart along `angle` the first pixel for which `stop` holds lies."""
        kx, ky = self.kart
        a = math.radians(angle)
        sx, sy = math.sin(a), -math.cos(a)
        d = 14
        while d < reach:
            x, y = kx + sx * d, ky + sy * d
            if not (0 <= x < self.w and 64 <= y < self.h):
                return None  # off the screen
            if stop(shot.pixel(x, y)):
                return d
            d += 6
        return reach

    def nearest(self, shot, kind):
        """The direction of the nearest pixel of a kind, turning round counted as distance."""
        best = None
        for a in range(0, 360, 15):
            d = self.ray(shot, a, 400, kind)
            if d is not None and d < 400:
                d += abs(wrap(a - self.heading)) * 0.3
                if best is None or d < best[0]:
                    best = (d, a)
        return best[1] if best else self.heading

    def distance(self, shot, kind):
        """How far the nearest pixel of a kind lies in any direction (400 if none is seen)."""
        runs = [self.ray(shot, a, 400, kind) for a in range(0, 360, 15)]
        return min([r for r in runs if r is not None] or [400])

    def best_road(self, shot):
        best = None
        for off in range(-90, 91, 10):
            run = self.ray(shot, self.heading + off, 240, lambda p: not is_road(p))
            if run is None:
                run = 200  # road running off the screen: open enough
            score = run - abs(off) * 0.5
            if best is None or score > best[0]:
                best = (score, off)
        return self.heading + best[1]

    # --- driving ---------------------------------------------------------------------

    def tick(self, want):
        """One look and one steering correction.

        `want`: 'star' (stars, else the road), 'road' (the road only) or 'grass'
        (off the road and on across the grass).
        """
        shot = self.look()
        if shot is None or self.kart is None:
            return shot
        grass = self.on_grass(shot)
        if want == "grass" and grass:
            # Away from the road, then round in circles of about 50 pixels,
            # which keep the kart on the grass and inside the grid (whose rim
            # costs no time).
            if self.distance(shot, is_road) > 90:
                self.steer(0.6)
                return shot
            target = self.heading
        elif want == "grass":
            target = self.nearest(shot, is_grass)
        elif grass:
            target = self.nearest(shot, is_road)
        else:
            stars = self.stars_ahead(shot) if want == "star" else []
            if stars:
                _, x, y = stars[0]
                target = heading_of(x - self.kart[0], y - self.kart[1])
            else:
                target = self.best_road(shot)
        self.steer(wrap(target - self.heading) / 45.0)
        return shot
