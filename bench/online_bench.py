#!/usr/bin/env python3
"""Online races, measured as players would see them.

load:  a server and eight headless clients on this machine's loopback race one lap of
       Harbour_Oval; prints the server's CPU use (share of one core over its whole run) and each
       client's bandwidth each way.
link:  as root, a server and three clients in network namespaces of their own, each client on a
       line of 50 ms each way with 10 ms of jitter losing 2 % of its packets; prints how far the
       other cars are drawn from where the server has them at the same race time (95th
       percentile and the share of frames within 0.3 units), and how many frames pass between a
       player's key and their own car's first motion.

    bench/online_bench.py load|link [--game build/pitlane] [--laps 1]
"""

import argparse
import bisect
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PORT = 47870


def server_args(game, players, laps, cars):
    return [game, "server", "--port", str(PORT), "--track", "Harbour_Oval", "--laps", str(laps),
            "--players", str(players), "--cars", str(cars), "--json"]


def client_args(game, address, name, extra=()):
    return [game, "--headless", "--join", f"{address}:{PORT}", "--name", name, *extra, "--json"]


def traffic(err):
    m = re.search(r"sent ([\d.]+) kbit/s, received ([\d.]+) kbit/s \(([\d.]+) and ([\d.]+) with", err)
    return tuple(float(x) for x in m.groups()) if m else None


def load(game, laps):
    folder = tempfile.mkdtemp(prefix="pitlane-online-bench-")
    try:
        start = time.perf_counter()
        server = subprocess.Popen(server_args(game, 8, laps, 8), stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, text=True)
        time.sleep(0.3)
        clients = [subprocess.Popen(client_args(game, "127.0.0.1", f"P{i + 1}", ["--autopilot"]),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                   for i in range(8)]
        _, status, usage = os.wait4(server.pid, 0)
        wall = time.perf_counter() - start
        server_err = server.stderr.read()
        cpu = usage.ru_utime + usage.ru_stime
        print(f"server: {cpu:.2f} s of CPU in {wall:.1f} s = {100 * cpu / wall:.1f} % of one core "
              f"(exit {os.waitstatus_to_exitcode(status)})")
        for i, client in enumerate(clients):
            client.wait(timeout=30)
            figures = traffic(client.stderr.read())
            if figures:
                print(f"client {i + 1}: up {figures[0]:.1f} / down {figures[1]:.1f} kbit/s "
                      f"({figures[2]:.1f} / {figures[3]:.1f} with UDP/IP headers)")
        print(server_err.strip().splitlines()[-1])
    finally:
        shutil.rmtree(folder, ignore_errors=True)


class Network:
    """Namespaces pbench-<pid>-lan (the switch), -srv and -c1..c3 on delayed, lossy lines."""

    def __init__(self, folder):
        self.prefix = f"pbench{os.getpid()}-"
        self.folder = folder
        self.spaces = []
        self.switches = []
        self.filters = []

    def ns(self, host):
        return self.prefix + host

    def run(self, *argv):
        subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def build(self, clients):
        lan = self.ns("lan")
        self.run("ip", "netns", "add", lan)
        self.spaces.append(lan)
        self.run("ip", "-n", lan, "link", "add", "br0", "type", "bridge")
        self.run("ip", "-n", lan, "link", "set", "br0", "up")
        for index, host in enumerate(["srv", *clients]):
            space = self.ns(host)
            self.run("ip", "netns", "add", space)
            self.spaces.append(space)
            wire = "v-" + host
            self.run("ip", "-n", space, "link", "set", "lo", "up")
            self.run("ip", "-n", space, "link", "add", "eth0", "type", "veth", "peer", "name", wire,
                     "netns", lan)
            self.run("ip", "-n", space, "addr", "add", f"10.77.0.{index + 1}/24", "dev", "eth0")
            self.run("ip", "-n", space, "link", "set", "eth0", "up")
            self.run("ip", "-n", lan, "link", "set", wire, "up")
            if host == "srv":
                self.run("ip", "-n", lan, "link", "set", wire, "master", "br0")
                continue
            for rule in ["add table inet loss",
                         "add chain inet loss in { type filter hook input priority 0; }",
                         "add chain inet loss out { type filter hook output priority 0; }",
                         "add rule inet loss in meta l4proto udp numgen random mod 100 < 2 drop",
                         "add rule inet loss out meta l4proto udp numgen random mod 100 < 2 drop"]:
                self.run("ip", "netns", "exec", space, "nft", rule)
            near, a, b = "bx-" + host, "ta-" + host, "tb-" + host
            for argv in (["link", "add", near, "type", "bridge"], ["link", "set", near, "up"],
                         ["tuntap", "add", a, "mode", "tap"], ["tuntap", "add", b, "mode", "tap"],
                         ["link", "set", a, "up"], ["link", "set", b, "up"],
                         ["link", "set", wire, "master", near], ["link", "set", a, "master", near],
                         ["link", "set", b, "master", "br0"]):
                self.run("ip", "-n", lan, *argv)
            sock = os.path.join(self.folder, "vde-" + host)
            pid_file = sock + ".pid"
            self.run("ip", "netns", "exec", lan, "vde_switch", "--daemon", "--hub", "--tap", a,
                     "--sock", sock, "--pidfile", pid_file)
            self.switches.append(pid_file)
            self.filters.append(subprocess.Popen(
                ["ip", "netns", "exec", lan, "sh", "-c",
                 f"sleep infinity | wirefilter -v {sock}:tap://{b} -d 50+10"],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                start_new_session=True))
        time.sleep(0.5)

    def close(self):
        for line in self.filters:
            os.killpg(line.pid, signal.SIGKILL)
            line.wait()
        for pid_file in self.switches:
            try:
                os.kill(int(open(pid_file).read()), signal.SIGKILL)
            except (OSError, ValueError):
                pass
        for space in reversed(self.spaces):
            subprocess.run(["ip", "netns", "delete", space], stderr=subprocess.DEVNULL)


def read_trace(path):
    rows = {}
    for line in open(path):
        tick, slot, x, y, z = line.split(",")
        rows.setdefault(int(slot), []).append((float(tick), float(x), float(y), float(z)))
    return rows


def drawn_errors(server_rows, client_rows, own):
    errors = []
    for slot, drawn in client_rows.items():
        if slot == own or slot not in server_rows:
            continue
        track = sorted(server_rows[slot])
        ticks = [r[0] for r in track]
        for tick, x, y, z in drawn:
            i = bisect.bisect_left(ticks, tick)
            if i == 0 or i >= len(ticks):
                continue
            (t0, *p0), (t1, *p1) = track[i - 1], track[i]
            f = (tick - t0) / (t1 - t0) if t1 > t0 else 0.0
            at = [a + (b - a) * f for a, b in zip(p0, p1)]
            errors.append(math.dist(at, (x, y, z)))
    return errors


def own_latency(trace_path, own, pressed_at):
    """Physics steps from the key's step to the first step the car moves faster."""
    rows = [line.split(",") for line in open(trace_path) if not line.startswith("t,")]
    speeds = [(float(r[0]), float(r[9])) for r in rows if int(r[1]) == own + 1]
    before = [s for t, s in speeds if t < pressed_at]
    base = before[-1] if before else 0.0
    for t, speed in speeds:
        if t >= pressed_at and speed > base + 1e-4:
            return round((t - pressed_at) / 0.02)
    return None


def link(game, laps):
    if os.geteuid() != 0:
        sys.exit("link: network namespaces need root")
    folder = tempfile.mkdtemp(prefix="pitlane-online-bench-")
    network = Network(folder)
    processes = []
    try:
        network.build(["c1", "c2", "c3"])
        env = dict(os.environ, PITLANE_NET_TRACE=os.path.join(folder, "srv.net"))
        server = subprocess.Popen(["ip", "netns", "exec", network.ns("srv"),
                                   *server_args(game, 3, laps, 4)],
                                  env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  text=True)
        processes.append(server)
        time.sleep(0.3)
        # The first player drives from a timeline: full throttle from 8 s of game time (the
        # race is on by then), so the step its key lands in is known.
        timeline = os.path.join(folder, "throttle.json")
        open(timeline, "w").write('{"events": [{"t": 8.0, "key": "UpArrow", "down": true}]}')
        clients = []
        for i, host in enumerate(["c1", "c2", "c3"]):
            extra = ["--input", timeline, "--trace", os.path.join(folder, "c1.csv")] if i == 0 \
                else ["--autopilot"]
            env = dict(os.environ, PITLANE_NET_TRACE=os.path.join(folder, host + ".net"))
            clients.append(subprocess.Popen(
                ["ip", "netns", "exec", network.ns(host),
                 *client_args(game, "10.77.0.1", host, extra)],
                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True))
        processes += clients
        # The throttle-only player may never finish: the others' figures are enough.
        for client in clients[1:]:
            client.wait(timeout=200)
        time.sleep(1.0)
        clients[0].kill()
        server.kill()
        server_rows = read_trace(os.path.join(folder, "srv.net"))
        for i, host in enumerate(["c1", "c2", "c3"]):
            err = clients[i].stderr.read()
            own = int(re.search(r"as player (\d+)", err).group(1)) - 1 if "as player" in err else -1
            errors = sorted(drawn_errors(server_rows, read_trace(os.path.join(folder, host + ".net")), own))
            if not errors:
                continue
            p95 = errors[int(0.95 * (len(errors) - 1))]
            within = sum(e <= 0.3 for e in errors) / len(errors)
            figures = traffic(err)
            print(f"{host}: other cars drawn {len(errors)} times, 95th percentile {p95:.3f} units, "
                  f"{100 * within:.1f} % within 0.3; median {errors[len(errors) // 2]:.3f}"
                  + (f"; up {figures[0]:.1f} / down {figures[1]:.1f} kbit/s" if figures else ""))
            if i == 0 and own >= 0:
                steps = own_latency(os.path.join(folder, "c1.csv"), own, 8.0)
                print(f"c1: own car moves {steps} physics steps (frames) after the key goes down")
    finally:
        for process in processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        network.close()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("mode", choices=["load", "link"])
    parser.add_argument("--game", default="build/pitlane")
    parser.add_argument("--laps", type=int, default=1)
    options = parser.parse_args()
    (load if options.mode == "load" else link)(options.game, options.laps)


if __name__ == "__main__":
    main()
