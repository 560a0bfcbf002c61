#!/usr/bin/env python3
"""A peer for the throughput benchmark: TORCS racing its own computer drivers with no display.

Installed for benchmarks only (apt-get install torcs), never needed by the tests. TORCS's
command-line mode runs a race described in a file and writes a result file per race; the
simulated time is the last finisher's race time in it. It simulates at 500 steps a second, ten
times the game's 50.

    bench/peer_torcs.py [--cars N] [--laps N] [--core N]
"""

import argparse
import glob
import os
import re
import subprocess
import tempfile
import time

NAME = "TORCS"
PROGRAM = "/usr/games/torcs"
TRACK = "e-track-1"  # a road course with a lap of about a minute
RACE = "pitlane-bench"  # the race's name, which names TORCS's folder of its results

# Computer drivers: each module brings ten.
MODULES = ["berniw", "inferno", "olethros", "bt"]


def race_file(cars, laps):
    drivers = "".join(
        f'<section name="{i + 1}"><attnum name="idx" val="{i % 10 + 1}"/>'
        f'<attstr name="module" val="{MODULES[i // 10]}"/></section>' for i in range(cars))
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE params SYSTEM "../params.dtd">
<params name="{RACE}" type="param" mode="mw">
  <section name="Header"><attstr name="name" val="{RACE}"/>
    <attstr name="description" val="benchmark"/><attnum name="priority" val="10"/></section>
  <section name="Tracks"><attnum name="maximum number" val="1"/>
    <section name="1"><attstr name="name" val="{TRACK}"/><attstr name="category" val="road"/>
    </section></section>
  <section name="Races"><section name="1"><attstr name="name" val="Quick Race"/></section>
  </section>
  <section name="Quick Race"><attnum name="distance" val="0"/><attstr name="type" val="race"/>
    <attstr name="starting order" val="drivers list"/><attstr name="restart" val="yes"/>
    <attstr name="display mode" val="results only"/><attnum name="laps" val="{laps}"/></section>
  <section name="Drivers"><attnum name="maximum number" val="40"/>{drivers}</section>
</params>
"""


def last_result():
    results = glob.glob(os.path.expanduser(f"~/.torcs/results/{RACE}/*.xml"))
    return max(results, key=os.path.getmtime) if results else None


def race(cars, laps, pin):
    """Wall and CPU seconds, peak memory in MB and the simulated seconds of one race."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, RACE + ".xml")
        with open(path, "w") as out:
            out.write(race_file(cars, laps))
        before = last_result()
        start = time.perf_counter()
        process = subprocess.Popen(pin + [PROGRAM, "-r", path], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - start
    result = last_result()
    if os.waitstatus_to_exitcode(status) != 0 or result is None or result == before:
        raise SystemExit(f"{NAME}: the race did not run (exit {os.waitstatus_to_exitcode(status)})")
    with open(result) as results:
        times = [float(t) for t in re.findall(r'name="time" val="([0-9.]+)"', results.read())]
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0, max(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cars", type=int, default=4)
    parser.add_argument("--laps", type=int, default=3)
    parser.add_argument("--core", type=int)
    options = parser.parse_args()
    pin = ["taskset", "-c", str(options.core)] if options.core is not None else []
    wall, cpu, memory, simulated = race(options.cars, options.laps, pin)
    print(f"{NAME} {options.cars} cars, {options.laps} laps on {TRACK}: simulated {simulated:.1f} s"
          f", wall {wall:.3f} s, {simulated / wall:.0f}x real time, "
          f"{cpu / (options.cars * simulated) * 1000:.3f} ms CPU a car a simulated second, "
          f"peak {memory:.1f} MB")


if __name__ == "__main__":
    main()
