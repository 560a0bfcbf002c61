#!/usr/bin/env python3
"""Whole-race throughput, measured on the whole process from start to exit.

For each configuration the headless game runs RUNS times (default 5); the median wall time, the
simulated race time, their ratio (times faster than real time), the CPU time a car costs per
simulated second and the peak memory of the process are printed. Start-up is a 0-lap race (the
countdown and the run to the line).

    bench/race_throughput.py [--runs N] [--game build/pitlane] [--baseline OTHER/pitlane]
                             [--core N] [--peers] [--all-tracks]

--baseline races a second build in the same run, its runs taking turns with the first so that a
machine whose speed drifts slows both alike; --core pins every process to one processor
(taskset); --peers adds another racing program's computer-driven races (bench/peer_torcs.py, when
that program is installed) to the table.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import time

import peer_torcs


def run_once(command):
    """Wall and CPU seconds, peak resident memory in MB and the output of one process."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    output = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{' '.join(command)}: exit {os.waitstatus_to_exitcode(status)}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0, output


class Pitlane:
    def __init__(self, game, label, pin):
        self.game, self.label, self.pin = game, label, pin

    def race(self, arguments):
        wall, cpu, memory, output = run_once(
            self.pin + [self.game, "--headless", *arguments, "--json"])
        return wall, cpu, memory, json.loads(output)["simulatedSeconds"]


class Row:
    def __init__(self, label, cars):
        self.label, self.cars = label, cars
        self.walls, self.cpus, self.memories, self.simulated = [], [], [], None

    def add(self, wall, cpu, memory, simulated):
        self.walls.append(wall)
        self.cpus.append(cpu)
        self.memories.append(memory)
        self.simulated = simulated

    def show(self):
        wall = statistics.median(self.walls)
        cpu = statistics.median(self.cpus)
        per_car = cpu / (self.cars * self.simulated) * 1000.0 if self.simulated else 0.0
        print(f"{self.label:<58} simulated {self.simulated:7.1f} s  wall {wall:7.4f} s  "
              f"{self.simulated / wall:6.0f}x real time  {per_car:5.3f} ms CPU a car a simulated "
              f"second  peak {statistics.median(self.memories):5.1f} MB")


def measure(runs, entries):
    """`entries`: (row, run) pairs, run() giving wall, cpu, memory and simulated seconds; their
    runs take turns."""
    for _ in range(runs):
        for row, run in entries:
            row.add(*run())
    for row, _ in entries:
        row.show()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--game", default="build/pitlane")
    parser.add_argument("--baseline", help="a second build to race in the same run")
    parser.add_argument("--core", type=int, help="pin every process to this processor")
    parser.add_argument("--peers", action="store_true", help="add the peer program's races")
    parser.add_argument("--all-tracks", action="store_true", help="every track's 4-car race")
    options = parser.parse_args()
    pin = ["taskset", "-c", str(options.core)] if options.core is not None else []

    listing = subprocess.run([options.game, "--list-tracks"], capture_output=True, text=True,
                             check=True).stdout.split("\n")
    tracks = [(line.split()[0], float(line.split()[1])) for line in listing if line.strip()]
    longest = max(tracks, key=lambda track: track[1])[0]
    games = [Pitlane(options.game, "", pin)]
    if options.baseline:
        games = [Pitlane(options.game, " (this build)", pin),
                 Pitlane(options.baseline, " (baseline)", pin)]
    print(f"median of {options.runs} runs" + (f", on processor {options.core}" if pin else ""))

    def configuration(label, cars, arguments):
        measure(options.runs, [(Row(label + game.label, cars),
                                lambda game=game: game.race(arguments)) for game in games])

    configuration("start-up: 0-lap race, 4 cars", 4,
                  ["--race", tracks[0][0], "--laps", "0", "--autopilot"])
    for track, _ in tracks if options.all_tracks else [(longest, 0)]:
        configuration(f"3 laps, 4 cars, {track}", 4,
                      ["--race", track, "--laps", "3", "--autopilot"])
    for cars in (16, 32):
        configuration(f"3 laps, {cars} cars, {longest}", cars,
                      ["--race", longest, "--laps", "3", "--cars", str(cars), "--autopilot"])

    if options.peers:
        if not shutil.which(peer_torcs.PROGRAM):
            print(f"peer: {peer_torcs.PROGRAM} is not installed (apt-get install torcs)")
            return
        for cars in (4, 16):
            measure(options.runs,
                    [(Row(f"peer: {peer_torcs.NAME}, 3 laps, {cars} cars, {peer_torcs.TRACK}",
                          cars), lambda cars=cars: peer_torcs.race(cars, 3, pin))])


if __name__ == "__main__":
    main()
