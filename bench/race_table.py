#!/usr/bin/env python3
"""How the computer drivers race: every track at every difficulty over several seeds.

For each track and difficulty it runs 4-car Arcade races with the computer at every wheel and
prints the winning time (mean over seeds), respawns per car per lap, wall touches per car per
lap, and how much faster Expert wins than Easy. Every race must finish with every car.

    bench/race_table.py [--seeds 1,2,3] [--laps 3] [--players 1] [--game build/pitlane]
"""

import argparse
import json
import statistics
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor


def race(game, track, difficulty, seed, laps, players):
    arguments = [game, "--headless", "--race", track, "--mode", "Arcade", "--players",
                 str(players), "--difficulty", str(difficulty), "--autopilot", "--seed",
                 str(seed), "--laps", str(laps), "--json"]
    done = subprocess.run(arguments, capture_output=True, text=True)
    if done.returncode != 0:
        return None, f"{' '.join(arguments[1:])}: exit {done.returncode}\n{done.stderr.strip()}"
    return json.loads(done.stdout), None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seeds", default="1,2,3")
    parser.add_argument("--laps", type=int, default=3)
    parser.add_argument("--players", type=int, default=1)
    parser.add_argument("--game", default="build/pitlane")
    options = parser.parse_args()
    seeds = [int(seed) for seed in options.seeds.split(",")]
    listing = subprocess.run([options.game, "--list-tracks"], capture_output=True, text=True,
                             check=True).stdout.split("\n")
    tracks = [line.split()[0] for line in listing if line.strip()]

    jobs = [(track, difficulty, seed) for track in tracks for difficulty in (0, 1, 2)
            for seed in seeds]
    with ThreadPoolExecutor() as pool:
        results = list(pool.map(
            lambda job: race(options.game, *job, options.laps, options.players), jobs))

    failures = [error for _, error in results if error]
    table = {}
    for (track, difficulty, _), (result, _) in zip(jobs, results):
        if result is not None:
            table.setdefault((track, difficulty), []).append(result)

    names = ["Easy", "Medium", "Expert"]
    print(f"{len(seeds)} seeds, {options.laps} laps, 4 cars, {options.players} player(s) on "
          "autopilot")
    print(f"{'track':<18} {'difficulty':<10} {'winning time':>12} {'respawns/car/lap':>17} "
          f"{'wall touches/car/lap':>21}")
    worst_respawns = 0.0
    for track in tracks:
        wins = {}
        for difficulty in (0, 1, 2):
            races = table.get((track, difficulty), [])
            if not races:
                print(f"{track:<18} {names[difficulty]:<10} {'(no finished race)':>12}")
                continue
            winning = statistics.mean(min(car["timeSeconds"] for car in r["cars"]) for r in races)
            cars_laps = sum(len(r["cars"]) * options.laps for r in races)
            respawns = sum(car["respawns"] for r in races for car in r["cars"]) / cars_laps
            touches = sum(car["wallTouches"] for r in races for car in r["cars"]) / cars_laps
            worst_respawns = max(worst_respawns, respawns)
            wins[difficulty] = winning
            print(f"{track:<18} {names[difficulty]:<10} {winning:12.2f} {respawns:17.2f} "
                  f"{touches:21.2f}")
        if 0 in wins and 2 in wins:
            print(f"{'':<18} Expert wins {100.0 * (1.0 - wins[2] / wins[0]):.1f} % faster than "
                  "Easy")
    print(f"worst respawns per car per lap: {worst_respawns:.2f}")
    for failure in failures:
        print("FAILED:", failure, file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
