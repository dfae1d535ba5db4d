#!/usr/bin/env python3
"""The difficulty curve as the human-hand bot meets it.

Plays each level on its own, from a store with every level unlocked, once per
seed, as many games at a time as there are cores to run on, and prints per
level: wins, the median share of the time limit left, the median spare shots
and the median stars. With --check it tests the curve's rules instead (seed 1
unless told) and exits 1 naming the first level and rule that fails.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

LEVELS = 20
LINE = re.compile(
    r"level (\d+): (won|lost|stuck)[^,]*, (\d+) of (\d+) shots, ([\d.]+) of ([\d.]+) s(?:, (\d+) stars?)?")

# The curve's rules: time-left share (percent) and spare shots.
FIRST_TIME_SHARE_MIN = 60
LAST_TIME_SHARE_MAX = 30
MAX_RISE = 10
FIRST_SPARE_MIN = 3
LATE_LEVELS = range(16, 21)
LATE_SPARE_MAX = 2


def numbers(text):
    """'1-3,5' -> [1, 2, 3, 5]."""
    out = []
    for part in text.split(","):
        low, _, high = part.partition("-")
        out.extend(range(int(low), int(high or low) + 1))
    return out


def play(game, level, seed):
    """One human-hand game of one level from an all-unlocked store; the parsed result line."""
    store = tempfile.mkdtemp(prefix="difficulty-")
    try:
        unlock = "set prefs settingsDone17 int 2000\n" + "".join(
            f"set prefs level{n}Locked int 0\n" for n in range(1, LEVELS + 1))
        subprocess.run([game, "--headless", "--data-dir", store, "--log", os.path.join(store, "unlock.log"),
                        "--script", "-"], input=unlock, text=True, check=True, stdout=subprocess.DEVNULL)
        run = subprocess.run([game, "--headless", "--data-dir", store, "--log", os.path.join(store, "play.log"),
                              "--autoplay", str(level), "--human", "--seed", str(seed)],
                             text=True, stdout=subprocess.PIPE, timeout=300)
    finally:
        shutil.rmtree(store, ignore_errors=True)
    for line in run.stdout.splitlines():
        found = LINE.match(line.strip())
        if found and int(found.group(1)) == level:
            used, budget = int(found.group(3)), int(found.group(4))
            seconds, limit = float(found.group(5)), float(found.group(6))
            return {
                "won": found.group(2) == "won",
                "spare": budget - used,
                "share": 100.0 * max(0.0, limit - seconds) / limit if limit > 0 else 0.0,
                "stars": int(found.group(7) or 0),
            }
    raise RuntimeError(f"level {level}, seed {seed}: no result line in {run.stdout!r}")


def measure(game, levels, seeds, jobs):
    """{level: [result per seed]}."""
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = {(level, seed): pool.submit(play, game, level, seed) for level in levels for seed in seeds}
    return {level: [futures[(level, seed)].result() for seed in seeds] for level in levels}


def table(results, seeds):
    rows = {}
    print(f"level  wins/{len(seeds)}  time left  spare shots  stars")
    for level, runs in results.items():
        row = {
            "wins": sum(r["won"] for r in runs),
            "share": statistics.median(r["share"] for r in runs),
            "spare": statistics.median(r["spare"] for r in runs),
            "stars": statistics.median(r["stars"] for r in runs),
        }
        rows[level] = row
        print(f"{level:5}  {row['wins']:6}  {row['share']:8.0f}%  {row['spare']:11g}  {row['stars']:5g}")
    return rows


def check(rows, seeds):
    """The first broken rule as a message, or None."""
    levels = sorted(rows)
    for level in levels:
        if rows[level]["wins"] < len(seeds) - (len(seeds) // 5):
            return f"level {level}: won {rows[level]['wins']} of {len(seeds)}"
    if 1 in rows and rows[1]["share"] < FIRST_TIME_SHARE_MIN:
        return f"level 1: {rows[1]['share']:.0f}% of the time left, under {FIRST_TIME_SHARE_MIN}%"
    if LEVELS in rows and rows[LEVELS]["share"] > LAST_TIME_SHARE_MAX:
        return f"level {LEVELS}: {rows[LEVELS]['share']:.0f}% of the time left, over {LAST_TIME_SHARE_MAX}%"
    for before, level in zip(levels, levels[1:]):
        if level == before + 1 and rows[level]["share"] > rows[before]["share"] + MAX_RISE:
            return (f"level {level}: {rows[level]['share']:.0f}% of the time left, more than {MAX_RISE} points"
                    f" over level {before}'s {rows[before]['share']:.0f}%")
    if 1 in rows and rows[1]["spare"] < FIRST_SPARE_MIN:
        return f"level 1: {rows[1]['spare']:g} spare shots, under {FIRST_SPARE_MIN}"
    for level in levels:
        if level in LATE_LEVELS and rows[level]["spare"] > LATE_SPARE_MAX:
            return f"level {level}: {rows[level]['spare']:g} spare shots, over {LATE_SPARE_MAX}"
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--game", default=os.path.join(os.path.dirname(__file__), "..", "build", "app", "game"))
    parser.add_argument("--levels", default=f"1-{LEVELS}", help="a range or list, as for --autoplay")
    parser.add_argument("--seeds", help="a range or list of the hand's seeds (default 1-5, or 1 with --check)")
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)), help="games at a time")
    parser.add_argument("--check", action="store_true", help="exit 1 unless the curve keeps its rules")
    args = parser.parse_args()
    seeds = numbers(args.seeds or ("1" if args.check else "1-5"))
    try:
        results = measure(args.game, numbers(args.levels), seeds, max(1, args.jobs))
    except (OSError, RuntimeError, subprocess.SubprocessError) as error:
        print(f"difficulty curve: could not play: {error}", file=sys.stderr)
        return 2
    rows = table(results, seeds)
    if args.check:
        problem = check(rows, seeds)
        if problem:
            print(f"difficulty curve: {problem}", file=sys.stderr)
            return 1
        print("difficulty curve: every rule kept")
    return 0


if __name__ == "__main__":
    sys.exit(main())
