#!/usr/bin/env python3
"""Reads the benchmark lines of one scripts/bench run and prints, first, the
sequences of play: for every sequence and size, in each round, ours against
the faster peer of that round (the higher frames per second), and over the
rounds the median of those ratios, as

    SEQUENCE name=NAME size=WxH faster_peer=P fps_ratio=X cpu_ratio=Y

(P the peer that was the faster in most rounds; cpu is CPU time per frame of
the whole process, every thread), with a SEQSPREAD line giving the range
over the rounds. Then the still-frame replay's table and one RATIO line per
frame and size. With several rounds of the
replay, each figure is the best round of that implementation (the highest
frames per second, the lowest CPU per frame): on a shared machine the best
round is the one least disturbed by others. A ROUNDS line per frame and
size gives the same comparison round by round, each round's figures against
the faster peer of that round (drawn right after ours), as the median and
range over the rounds: it shows how far one lucky round moves the RATIO.
MOVING lines compare ours with the copies of what holds still turned off
(impl=ours_moving) against the faster peer, as frames in motion are drawn."""
import collections
import re
import sys

def fields(line):
    return dict(kv.split("=", 1) for kv in line.split()[1:] if "=" in kv)

def median(values):
    v = sorted(values)
    n = len(v)
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2

def sequences(paths):
    """The SEQUENCE lines: round k of each implementation is its k-th line."""
    runs = collections.defaultdict(lambda: collections.defaultdict(list))
    order = []
    for path in paths:
        for line in open(path):
            if not line.startswith("SEQRESULT "):
                continue
            f = fields(line.strip())
            key = (f["sequence"], f["size"])
            if key not in order:
                order.append(key)
            runs[key][f["impl"]].append((float(f["fps"]), float(f["cpu_ms"])))
    if not order:
        return
    print("%-17s %-9s %-5s %9s %12s   (medians over the rounds)" % ("sequence", "size", "impl",
                                                                   "fps", "cpu ms/frame"))
    for key in order:
        for impl in ("ours", "sdl2", "sfml"):
            got = runs[key].get(impl)
            if got:
                print("%-17s %-9s %-5s %9.1f %12.3f" % (key[0], key[1], impl,
                                                        median(g[0] for g in got),
                                                        median(g[1] for g in got)))
    for key in order:
        by = runs[key]
        peers = [p for p in ("sdl2", "sfml") if p in by]
        if "ours" not in by or not peers:
            continue
        n = min(len(by[i]) for i in ["ours"] + peers)
        fps, cpu, faster = [], [], collections.Counter()
        for k in range(n):
            peer = max(peers, key=lambda p: by[p][k][0])
            faster[peer] += 1
            fps.append(by["ours"][k][0] / by[peer][k][0])
            cpu.append(by["ours"][k][1] / by[peer][k][1])
        print("SEQUENCE name=%s size=%s faster_peer=%s fps_ratio=%.2f cpu_ratio=%.2f" % (
            key[0], key[1], faster.most_common(1)[0][0], median(fps), median(cpu)))
    for key in order:
        by = runs[key]
        peers = [p for p in ("sdl2", "sfml") if p in by]
        if "ours" not in by or not peers:
            continue
        n = min(len(by[i]) for i in ["ours"] + peers)
        fps = sorted(by["ours"][k][0] / max(by[p][k][0] for p in peers) for k in range(n))
        cpu = sorted(by["ours"][k][1] / by[max(peers, key=lambda p: by[p][k][0])][k][1]
                     for k in range(n))
        print("SEQSPREAD name=%s size=%s rounds=%d fps_ratio_range=%.2f-%.2f "
              "cpu_ratio_range=%.2f-%.2f" % (key[0], key[1], n, fps[0], fps[-1], cpu[0], cpu[-1]))
    print()

def main(paths):
    sequences(paths)
    pacing_pairs(paths)
    best = collections.defaultdict(dict)  # (frame, size) -> impl -> figures
    rounds = collections.defaultdict(lambda: collections.defaultdict(list))  # ... -> fps by round
    order = []
    others = []
    for path in paths:
        for line in open(path):
            line = line.strip()
            if line.startswith("RESULT "):
                f = fields(line)
                key = (f["frame"], f["size"])
                if key not in order:
                    order.append(key)
                figs = {k: float(f[k]) for k in ("fps", "cpu_ms", "main_ms")}
                rounds[key][f["impl"]].append(figs["fps"])
                old = best[key].get(f["impl"])
                if old is None:
                    best[key][f["impl"]] = figs
                else:
                    old["fps"] = max(old["fps"], figs["fps"])
                    old["cpu_ms"] = min(old["cpu_ms"], figs["cpu_ms"])
                    old["main_ms"] = min(old["main_ms"], figs["main_ms"])
            elif re.match(r"^(BUILD|UPDATE|DRIVEN|PACING|LOADER|CALLGRIND|INSTRUCTIONS) ", line):
                others.append(line)
    print("%-14s %-9s %-11s %9s %12s %12s" % ("frame", "size", "impl", "fps", "cpu ms/frame",
                                            "main ms/frame"))
    for key in order:
        for impl in ("ours", "ours_moving", "sdl2", "sfml"):
            f = best[key].get(impl)
            if f:
                print("%-14s %-9s %-11s %9.1f %12.3f %12.3f" % (key[0], key[1], impl, f["fps"],
                                                               f["cpu_ms"], f["main_ms"]))
    ratios = []
    for key in order:
        impls = best[key]
        ours = impls.get("ours")
        if not ours:
            continue
        def ratio(impl, what, invert=False):
            other = impls.get(impl)
            if not other or other[what] == 0:
                return "n/a"
            return "%.2f" % (ours[what] / other[what])
        ratios.append("RATIO frame=%s size=%s fps_vs_sdl2=%s fps_vs_sfml=%s cpu_vs_sdl2=%s" % (
            key[0], key[1], ratio("sdl2", "fps"), ratio("sfml", "fps"), ratio("sdl2", "cpu_ms")))
    for line in ratios:
        print(line)
    # How each frame stands against the faster peer, the target's terms.
    for key in order:
        impls = best[key]
        ours = impls.get("ours")
        peers = [(impls[p]["fps"], p) for p in ("sdl2", "sfml") if p in impls]
        if not ours or not peers:
            continue
        fps, peer = max(peers)
        print("VERSUS frame=%s size=%s faster_peer=%s fps_ratio=%.2f cpu_ratio=%.2f" % (
            key[0], key[1], peer, ours["fps"] / fps, ours["cpu_ms"] / impls[peer]["cpu_ms"]))
        moving = impls.get("ours_moving")
        if moving:
            # Ours with nothing drawn from copies, as a frame where everything moves.
            print("MOVING frame=%s size=%s faster_peer=%s fps_ratio=%.2f cpu_ratio=%.2f" % (
                key[0], key[1], peer, moving["fps"] / fps, moving["cpu_ms"] / impls[peer]["cpu_ms"]))

    for key in order:
        by = rounds[key]
        n = min([len(by.get(i, [])) for i in ("ours", "sdl2", "sfml") if i in by] or [0])
        if "ours" not in by or n == 0 or not ("sdl2" in by or "sfml" in by):
            continue
        each = sorted(by["ours"][k] / max(by[p][k] for p in ("sdl2", "sfml") if p in by)
                      for k in range(n))
        mid = each[n // 2] if n % 2 else (each[n // 2 - 1] + each[n // 2]) / 2
        print("ROUNDS frame=%s size=%s rounds=%d fps_ratio_median=%.2f fps_ratio_range=%.2f-%.2f" % (
            key[0], key[1], n, mid, each[0], each[-1]))

def pacing_pairs(paths):
    """The paced race on every core against two, run in alternated pairs."""
    pairs = collections.defaultdict(dict)  # (scene, size, pair) -> cores -> CPU %
    for path in paths:
        for line in open(path):
            if line.startswith("PACING pair="):
                f = fields(line.strip())
                pairs[(f["scene"], f["size"], f["pair"])][f["cores"]] = float(f["process_cpu_pct"])
    runs = collections.defaultdict(list)  # (scene, size) -> [(all, two)]
    for (scene, size, _), by in sorted(pairs.items()):
        if len(by) == 2:
            runs[(scene, size)].append((by["all"], by["0,1"]))
    for (scene, size), both in sorted(runs.items()):
        diffs = [a - t for a, t in both]
        print("PACECORES scene=%s size=%s pairs=%d all_cpu_pct_median=%.1f two_cpu_pct_median=%.1f "
              "all_minus_two_median=%.1f all_dearer_in=%d" % (
                  scene, size, len(both), median([a for a, _ in both]),
                  median([t for _, t in both]), median(diffs), sum(d > 0 for d in diffs)))

if __name__ == "__main__":
    main(sys.argv[1:])
