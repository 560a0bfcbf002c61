#!/usr/bin/env python3
"""Whole-race throughput, measured on the whole process from start to exit.

For each configuration the headless game runs RUNS times (default 5); the median wall time,
the simulated race time, their ratio (times faster than real time) and the peak memory of the
process are printed. Start-up is a 0-lap race (the countdown and the run to the line).

    bench/race_throughput.py [--runs N] [--game build/pitlane]
"""

import argparse
import json
import os
import statistics
import subprocess
import time


def run_once(game, arguments):
    """Wall seconds, peak resident memory in MB and the parsed JSON result of one race."""
    start = time.perf_counter()
    process = subprocess.Popen([game, "--headless", *arguments, "--json"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    output = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{' '.join(arguments)}: exit {os.waitstatus_to_exitcode(status)}")
    return wall, usage.ru_maxrss / 1024.0, json.loads(output)


def measure(game, runs, label, arguments):
    walls, memories, result = [], [], None
    for _ in range(runs):
        wall, memory, result = run_once(game, arguments)
        walls.append(wall)
        memories.append(memory)
    wall = statistics.median(walls)
    simulated = result["simulatedSeconds"]
    print(f"{label:<46} simulated {simulated:7.1f} s  wall {wall:7.4f} s  "
          f"{simulated / wall:7.0f}x real time  peak {statistics.median(memories):5.1f} MB")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--game", default="build/pitlane")
    options = parser.parse_args()
    listing = subprocess.run([options.game, "--list-tracks"], capture_output=True, text=True,
                             check=True).stdout.split("\n")
    tracks = [(line.split()[0], float(line.split()[1])) for line in listing if line.strip()]
    longest = max(tracks, key=lambda track: track[1])[0]
    print(f"median of {options.runs} runs")
    measure(options.game, options.runs, "start-up: 0-lap race, 4 cars",
            ["--race", tracks[0][0], "--laps", "0", "--autopilot"])
    for track, _ in tracks:
        measure(options.game, options.runs, f"3 laps, 4 cars, Arcade, {track}",
                ["--race", track, "--laps", "3", "--autopilot"])
    for cars in (16, 32):
        measure(options.game, options.runs, f"3 laps, {cars} cars, {longest}",
                ["--race", longest, "--laps", "3", "--cars", str(cars), "--autopilot"])


if __name__ == "__main__":
    main()
