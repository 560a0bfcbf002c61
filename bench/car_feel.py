#!/usr/bin/env python3
"""How each car drives by keyboard: launch, steering, walls.

Builds a flat test ground in a scratch copy of the content folder, with walls made like the
tracks' walls (tag, layer, friction and restitution taken from a track scene), puts one car of
each template on it and drives it with scripted keys, reading the --trace:

  launch     seconds from rest to 100 km/h (2.27 units/s) and to 95 % of top speed, throttle held
  lock       yaw rate at full lock (degrees a second) slow (under 1.5 units/s) and at top speed,
             and how far a 0.8 s key hold turns the car at top speed
  glance     a wall met at 12 and at 40 degrees at top speed: speed kept half a second after
             the touch (share of the speed before it) and units slid along the wall in two seconds
  nose-in    a wall met head-on with the throttle held, then the throttle and a steering key
             held: degrees turned and units driven away from the wall in three seconds

    bench/car_feel.py [--game build/pitlane] [--content content] [--keep DIR]
"""

import argparse
import copy
import csv
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

CARS = ["Car_01", "Car_02", "Car_03"]
STEP = 0.02
TOP = 2.27  # 100 km/h on the speed readout


def wall_look(content):
    """Tag, layer and collider fields of a track's walls."""
    scene = json.load(open(os.path.join(content, "scenes", "Harbour_Oval.json")))
    stack = list(scene["objects"])
    while stack:
        node = stack.pop()
        if node.get("tag") == "Wall" and node.get("components"):
            collider = {k: v for k, v in node["components"][0].items()
                        if k not in ("type", "vertices", "triangles")}
            return node.get("layer", 0), collider
        stack.extend(node.get("children", []))
    raise SystemExit("no wall found in Harbour_Oval")


def box(name, position, size, yaw=0.0, tag=None, layer=0, fields=None):
    node = {"name": name, "layer": layer, "position": position, "rotation": [0, yaw, 0],
            "components": [dict({"type": "BoxCollider", "size": size}, **(fields or {}))]}
    if tag:
        node["tag"] = tag
    return node


def scene_for(car, walls, content):
    """A flat ground, the given walls and one player car at the origin facing +z."""
    base = json.load(open(os.path.join(content, "scenes", "TuningZone.json")))
    car_node = copy.deepcopy(next(o for o in base["objects"] if o.get("name") == "Car_P1"))
    car_node["template"] = f"cars/{car}"
    car_node["position"] = [0, 0.165, 0]
    objects = [box("Ground", [0, -0.5, 0], [400, 1, 400])] + walls + [car_node]
    return {"objects": objects}


def run(game, content, car, walls, events, seconds, keep):
    name = "FeelZone"
    with open(os.path.join(content, "scenes", f"{name}.json"), "w") as out:
        json.dump(scene_for(car, walls, content), out)
    timeline = os.path.join(content, "timelines", "feel.json")
    with open(timeline, "w") as out:
        json.dump({"events": events}, out)
    trace = os.path.join(content, "feel.csv")
    frames = int(seconds * 60)
    done = subprocess.run([game, "--headless", "--content", content, "--scene", name, "--frames",
                           str(frames), "--input", timeline, "--trace", trace],
                          capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit(f"{car}: exit {done.returncode}\n{done.stderr}")
    rows = [{k: float(v) for k, v in row.items()} for row in csv.DictReader(open(trace))
            if row["car"] == "1"]
    if keep:
        label = "_".join([str(e.get("key", "")) + str(e["t"]) for e in events] +
                         [w["name"] + str(w["rotation"][1]) for w in walls])
        shutil.copy(trace, os.path.join(keep, f"{car}_{label}.csv"))
    return rows


def keys(*held):
    """Events from (key, down at, up at) triples."""
    events = []
    for key, down, up in held:
        events.append({"t": down, "key": key, "down": True})
        events.append({"t": up, "key": key, "down": False})
    return sorted(events, key=lambda e: e["t"])


def turned(rows, start, end):
    total = 0.0
    for a, b in zip(rows[start:end], rows[start + 1:end + 1]):
        d = b["yaw"] - a["yaw"]
        d -= 360.0 * round(d / 360.0)
        total += d
    return total


def at(rows, t):
    return min(range(len(rows)), key=lambda i: abs(rows[i]["t"] - t))


def launch(game, content, car, keep):
    rows = run(game, content, car, [], keys(("UpArrow", 0.0, 8.0)), 8.0, keep)
    top = max(r["speed"] for r in rows)
    to_100 = next((r["t"] for r in rows if r["speed"] >= TOP), float("nan"))
    to_top = next(r["t"] for r in rows if r["speed"] >= 0.95 * top)
    return {"to 100 km/h (s)": to_100, "to 95 % of top (s)": to_top, "top (km/h)": top / 5 * 220}


def lock(game, content, car, keep):
    # From rest with the key held: the slow part of the turn.
    slow = run(game, content, car, [], keys(("UpArrow", 0.0, 3.0), ("RightArrow", 0.0, 3.0)), 3.0,
               keep)
    window = [i for i, r in enumerate(slow) if 0.4 < r["speed"] < 1.5 and r["t"] > 0.3]
    slow_rate = turned(slow, window[0], window[-1]) / (slow[window[-1]]["t"] - slow[window[0]]["t"])
    # At top speed: full lock held for two seconds, and a 0.8 s hold.
    fast = run(game, content, car, [], keys(("UpArrow", 0.0, 9.0), ("RightArrow", 4.0, 6.0)), 7.0,
               keep)
    fast_rate = turned(fast, at(fast, 4.5), at(fast, 6.0)) / 1.5
    tap = run(game, content, car, [], keys(("UpArrow", 0.0, 9.0), ("RightArrow", 4.0, 4.8)), 7.0,
              keep)
    return {"lock slow (deg/s)": slow_rate, "lock at top (deg/s)": fast_rate,
            "0.8 s hold at top (deg)": turned(tap, at(tap, 4.0), at(tap, 6.5))}


def glance(game, content, car, layer, fields, keep, angle):
    # A wall angled across the car's path, its face reaching the path at z = 16.
    length = 60.0
    thickness = 1.0
    yaw = -angle
    face_at = (0.23, 16.0)
    # The wall's centre: from the point where its face meets the car's right side, half its
    # length along it and half its thickness behind the face.
    along = (math.sin(math.radians(yaw)), math.cos(math.radians(yaw)))
    behind = (math.cos(math.radians(yaw)), -math.sin(math.radians(yaw)))
    centre = [face_at[0] + along[0] * (length / 2 - 2.0) + behind[0] * thickness / 2, 0.5,
              face_at[1] + along[1] * (length / 2 - 2.0) + behind[1] * thickness / 2]
    wall = box("Wall_Glance", centre, [thickness, 1.0, length], yaw, "Wall", layer, fields)
    rows = run(game, content, car, [wall], keys(("UpArrow", 0.0, 12.0)), 12.0, keep)
    hit = next((i for i, r in enumerate(rows) if abs(r["yaw"]) > 1.0 or abs(r["x"]) > 0.05),
               None)
    label = f"{angle:.0f} deg wall:"
    if hit is None:
        return {f"{label} speed kept 0.5 s after (%)": float("nan"),
                f"{label} slid in 2 s (units)": 0.0}
    before = rows[max(hit - 5, 0)]["speed"]
    later = rows[min(hit + 25, len(rows) - 1)]
    end = rows[min(hit + 100, len(rows) - 1)]
    slid = math.hypot(end["x"] - rows[hit]["x"], end["z"] - rows[hit]["z"])
    return {f"{label} speed kept 0.5 s after (%)": 100.0 * later["speed"] / before,
            f"{label} slid in 2 s (units)": slid}


def nose_in(game, content, car, layer, fields, keep):
    wall = box("Wall_Ahead", [0, 0.5, 12.5], [20, 1.0, 1.0], 0.0, "Wall", layer, fields)
    rows = run(game, content, car, [wall],
               keys(("UpArrow", 0.0, 14.0), ("LeftArrow", 10.0, 13.0)), 13.0, keep)
    start = at(rows, 10.0)
    end = at(rows, 13.0)
    return {"speed pressed (km/h)": rows[start]["kmh"],
            "turned away (deg)": -turned(rows, start, end),
            "drove away (units)": math.hypot(rows[end]["x"] - rows[start]["x"],
                                             rows[end]["z"] - rows[start]["z"])}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--game", default="build/pitlane")
    parser.add_argument("--content", default="content")
    parser.add_argument("--keep", default="", help="a folder to keep the traces in")
    options = parser.parse_args()
    if options.keep:
        os.makedirs(options.keep, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="car_feel_") as folder:
        content = os.path.join(folder, "content")
        shutil.copytree(options.content, content)
        build = os.path.join(content, "build.json")
        listed = json.load(open(build))
        listed["scenes"].append("FeelZone")
        json.dump(listed, open(build, "w"))
        layer, fields = wall_look(content)
        results = {}
        for car in CARS:
            figures = {}
            figures.update(launch(options.game, content, car, options.keep))
            figures.update(lock(options.game, content, car, options.keep))
            for angle in (12.0, 40.0):
                figures.update(glance(options.game, content, car, layer, fields, options.keep,
                                      angle))
            figures.update(nose_in(options.game, content, car, layer, fields, options.keep))
            results[car] = figures
    names = list(next(iter(results.values())))
    print("| | " + " | ".join(CARS) + " |")
    print("| --- | " + " | ".join("---:" for _ in CARS) + " |")
    for name in names:
        print(f"| {name} | " + " | ".join(f"{results[car][name]:.2f}" for car in CARS) + " |")


if __name__ == "__main__":
    sys.exit(main())
