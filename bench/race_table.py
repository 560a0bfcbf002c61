#!/usr/bin/env python3
"""How the computer drivers race: every track at every difficulty over several seeds.

For each track and difficulty it runs Arcade races with player 1's car on autopilot (the
stand-in for a decent human driver) and reads each race's result (--json) and its trace
(--trace) to report:

  win        the winning time, seconds (mean over the seeds)
  spread     seconds from the first finisher to the last (mean)
  changes    position changes among the computer cars after the first 12 s of racing that
             held for 2 s (mean a race)
  player     races the autopilot player won
  stops      near-stops: a racing car under 0.8 units/s for half a second or more, away from
             the start and not while it respawns (mean a race)
  respawns   respawns of all cars (mean a race)
  lapped     races whose last car finished more than a winner's lap behind the winner

then, per difficulty over every track, the same figures with which car model led the computer
cars, and how much faster Expert wins than Easy. Every race must finish with every car.

    bench/race_table.py [--seeds 1,2,3,4,5] [--laps 3] [--difficulties 0,1,2] [--tracks A,B]
                        [--jobs 3] [--game build/pitlane]

With --fields it instead races every track twice round with four cars, and with 24 and 32 cars
and two players, and checks that each race finishes (exit 0) and that no finished car moves
again once it has stood still.
"""

import argparse
import csv
import json
import math
import os
import statistics
import subprocess
import sys
import tempfile
from collections import Counter, defaultdict
from concurrent.futures import ThreadPoolExecutor

NAMES = ["Easy", "Medium", "Expert"]
STEP = 0.02
# Position changes count from this long after the start, and must hold this long.
SETTLE_SECONDS = 12.0
HOLD_SECONDS = 2.0
# A near-stop: under this speed for at least this long, not this soon after the start.
STOP_SPEED = 0.8
STOP_SECONDS = 0.5
START_GRACE = 3.0
# A finished car that has stood still must not move this far again.
STILL_SPEED = 0.1
MOVED = 0.01


def run_race(game, track, difficulty, seed, laps, players, cars, folder):
    trace = os.path.join(folder, f"{track}_{difficulty}_{seed}_{laps}_{players}_{cars}.csv")
    arguments = [game, "--headless", "--race", track, "--mode", "Arcade", "--players",
                 str(players), "--difficulty", str(difficulty), "--autopilot", "--seed",
                 str(seed), "--laps", str(laps), "--json", "--trace", trace]
    if cars:
        arguments += ["--cars", str(cars)]
    done = subprocess.run(arguments, capture_output=True, text=True)
    try:
        if done.returncode != 0:
            return None, f"{' '.join(arguments[1:-2])}: exit {done.returncode}\n" \
                         f"{done.stderr.strip()[-2000:]}"
        return analyse(json.loads(done.stdout), trace), None
    finally:
        if os.path.exists(trace):
            os.remove(trace)


def read_trace(trace):
    """Per car: lists of (t, x, z, speed, place)."""
    rows = defaultdict(list)
    with open(trace, newline="") as file:
        for row in csv.DictReader(file):
            car = int(row["car"])
            if car == 0:
                continue
            rows[car].append((float(row["t"]), float(row["x"]), float(row["z"]),
                              float(row["speed"]), int(row["place"])))
    return rows


def release_time(rows):
    """The step at which the cars were let go: the first in which any car moves along the
    ground (the cars settle onto the road on the grid, which is no start)."""
    first = None
    for samples in rows.values():
        for (t, x, z, _, _), (_, x0, z0, _, _) in zip(samples[1:], samples):
            if math.hypot(x - x0, z - z0) > 0.05 * STEP:
                first = t if first is None else min(first, t)
                break
    return first or 0.0


def held_changes(rows, computer, start):
    """Changes of order between two computer cars that hold for HOLD_SECONDS."""
    by_time = defaultdict(dict)
    for car in computer:
        for t, _, _, _, place in rows[car]:
            if t >= start + SETTLE_SECONDS and place > 0:
                by_time[round(t / STEP)][car] = place
    steps = sorted(by_time)
    changes = 0
    for i, a in enumerate(computer):
        for b in computer[i + 1:]:
            held = None
            candidate = None
            since = None
            for step in steps:
                places = by_time[step]
                if a not in places or b not in places:
                    continue
                order = places[a] < places[b]
                if held is None:
                    held = order
                    continue
                if order == held:
                    candidate = None
                    continue
                if candidate != order:
                    candidate, since = order, step
                if (step - since) * STEP >= HOLD_SECONDS:
                    changes += 1
                    held, candidate = order, None
    return changes


def near_stops(rows, start, finish_at):
    stops = 0
    for car, samples in rows.items():
        end = finish_at.get(car)
        run_from = None
        out_of_play = False
        for t, _, _, speed, _ in samples:
            racing = t >= start + START_GRACE and (end is None or t < end)
            if racing and speed < STOP_SPEED:
                if run_from is None:
                    run_from, out_of_play = t, False
                # A car out of play (in a respawn) stands exactly still.
                out_of_play = out_of_play or speed < 1e-4
                continue
            if run_from is not None and not out_of_play and t - run_from >= STOP_SECONDS:
                stops += 1
            run_from = None
    return stops


def moved_after_standing(rows, finish_at):
    """Finished cars that moved again after they had stood still."""
    moved = []
    for car, samples in rows.items():
        end = finish_at.get(car)
        if end is None:
            continue
        still = None
        for t, x, z, speed, _ in samples:
            if t < end:
                continue
            if still is None:
                if speed < STILL_SPEED:
                    still = (x, z)
                continue
            if abs(x - still[0]) > MOVED or abs(z - still[1]) > MOVED:
                moved.append(car)
                break
    return moved


def analyse(result, trace):
    rows = read_trace(trace)
    start = release_time(rows)
    cars = result["cars"]
    finish_at = {car["player"]: start + car["timeSeconds"] for car in cars if car["finished"]}
    computer = sorted(car["player"] for car in cars if car["driver"] == "computer")
    times = sorted(car["timeSeconds"] for car in cars)
    leader = min((car for car in cars if car["driver"] == "computer"),
                 key=lambda car: car["place"], default=None)
    best_laps = [car["bestLapSeconds"] for car in cars if car["bestLapSeconds"] > 0]
    winner_lap = times[0] / max(result["laps"], 1)
    return {
        "win": times[0],
        "spread": times[-1] - times[0],
        "lapped": times[-1] - times[0] > winner_lap,
        "changes": held_changes(rows, computer, start),
        "player_won": any(car["place"] == 1 and car["driver"] == "player" for car in cars),
        "stops": near_stops(rows, start, finish_at),
        "respawns": sum(car["respawns"] for car in cars),
        "leader": leader["car"] if leader else "-",
        "best_lap": min(best_laps) if best_laps else 0.0,
        "moved": moved_after_standing(rows, finish_at),
    }


def track_names(game):
    listing = subprocess.run([game, "--list-tracks"], capture_output=True, text=True,
                             check=True).stdout.split("\n")
    return [line.split()[0] for line in listing if line.strip()]


def summary(races):
    n = len(races)
    return {
        "win": statistics.mean(r["win"] for r in races),
        "spread": statistics.mean(r["spread"] for r in races),
        "changes": sum(r["changes"] for r in races) / n,
        "player": sum(r["player_won"] for r in races),
        "stops": sum(r["stops"] for r in races) / n,
        "respawns": sum(r["respawns"] for r in races) / n,
        "lapped": sum(r["lapped"] for r in races),
        "n": n,
    }


def table(options, game, tracks, folder):
    seeds = [int(seed) for seed in options.seeds.split(",")]
    difficulties = [int(d) for d in options.difficulties.split(",")]
    jobs = [(track, difficulty, seed) for track in tracks for difficulty in difficulties
            for seed in seeds]
    with ThreadPoolExecutor(max_workers=options.jobs) as pool:
        results = list(pool.map(lambda job: run_race(game, *job, options.laps, 1, None, folder),
                                jobs))
    failures = [error for _, error in results if error]
    cells = defaultdict(list)
    for (track, difficulty, _), (result, _) in zip(jobs, results):
        if result is not None:
            cells[(track, difficulty)].append(result)

    print(f"{len(seeds)} seeds, {options.laps} laps, 4 cars, player 1 on autopilot")
    print()
    print("| track | difficulty | win (s) | spread (s) | changes | player wins | near-stops | "
          "respawns | lapped |")
    print("| --- | --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: |")
    for track in tracks:
        for difficulty in difficulties:
            races = cells.get((track, difficulty), [])
            if not races:
                print(f"| {track} | {NAMES[difficulty]} | no finished race | | | | | | |")
                continue
            s = summary(races)
            print(f"| {track} | {NAMES[difficulty]} | {s['win']:.1f} | {s['spread']:.1f} | "
                  f"{s['changes']:.1f} | {s['player']}/{s['n']} | {s['stops']:.2f} | "
                  f"{s['respawns']:.2f} | {s['lapped']} |")
    print()
    print("| difficulty | races | changes | first computer car | player wins | near-stops | "
          "respawns | lapped |")
    print("| --- | ---: | ---: | --- | ---: | ---: | ---: | ---: |")
    wins = {}
    for difficulty in difficulties:
        races = [r for track in tracks for r in cells.get((track, difficulty), [])]
        if not races:
            continue
        s = summary(races)
        leaders = Counter(r["leader"] for r in races)
        shares = ", ".join(f"{car} {100.0 * count / len(races):.0f} %"
                           for car, count in leaders.most_common())
        wins[difficulty] = [r["win"] for r in races]
        print(f"| {NAMES[difficulty]} | {s['n']} | {s['changes']:.2f} | {shares} | "
              f"{100.0 * s['player'] / s['n']:.0f} % | {s['stops']:.2f} | {s['respawns']:.2f} | "
              f"{s['lapped']} |")
    if 0 in wins and 2 in wins:
        # Track by track, then averaged, so that long tracks do not weigh more.
        faster = []
        for track in tracks:
            easy = cells.get((track, 0), [])
            expert = cells.get((track, 2), [])
            if easy and expert:
                faster.append(1.0 - statistics.mean(r["win"] for r in expert) /
                              statistics.mean(r["win"] for r in easy))
        print()
        print(f"Expert wins {100.0 * statistics.mean(faster):.1f} % faster than Easy "
              "(mean over the tracks)")
    return failures


def fields(options, game, tracks, folder):
    seeds = [int(seed) for seed in options.seeds.split(",")]
    jobs = [(track, 1, seed, 2, 1, None) for track in tracks for seed in seeds]
    jobs += [(track, 1, seeds[0], 1, 2, cars) for track in tracks for cars in (24, 32)]
    with ThreadPoolExecutor(max_workers=options.jobs) as pool:
        results = list(pool.map(lambda job: run_race(game, *job, folder), jobs))
    failures = [error for _, error in results if error]
    print("| race | races | finished | finished cars that moved again after standing still |")
    print("| --- | ---: | ---: | ---: |")
    for label, pick in (("2 laps, 4 cars", lambda job: job[5] is None),
                        ("1 lap, 24 cars, 2 players", lambda job: job[5] == 24),
                        ("1 lap, 32 cars, 2 players", lambda job: job[5] == 32)):
        chosen = [(job, result) for job, (result, _) in zip(jobs, results) if pick(job)]
        finished = [result for _, result in chosen if result is not None]
        moved = sum(len(result["moved"]) for result in finished)
        print(f"| {label} | {len(chosen)} | {len(finished)} | {moved} |")
        for job, result in chosen:
            if result is not None and result["moved"]:
                failures.append(f"{job}: cars {result['moved']} moved after standing still")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seeds", default="1,2,3,4,5")
    parser.add_argument("--laps", type=int, default=3)
    parser.add_argument("--difficulties", default="0,1,2")
    parser.add_argument("--tracks", default="", help="comma-separated; every track when empty")
    parser.add_argument("--jobs", type=int, default=3, help="races run at once")
    parser.add_argument("--fields", action="store_true",
                        help="check 2-lap races and 24- and 32-car fields instead")
    parser.add_argument("--game", default="build/pitlane")
    options = parser.parse_args()
    tracks = options.tracks.split(",") if options.tracks else track_names(options.game)
    with tempfile.TemporaryDirectory(prefix="race_table_") as folder:
        if options.fields:
            failures = fields(options, options.game, tracks, folder)
        else:
            failures = table(options, options.game, tracks, folder)
    for failure in failures:
        print("FAILED:", failure, file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
