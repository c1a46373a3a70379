#!/usr/bin/env python3
"""Wall time of an all-processes nettop run with a few hundred idle processes.

Usage: bench.py [--nettop PATH] [--processes N] [--with-sockets M] [--runs R]

Starts N idle `sleep` processes, M of which first open a loopback TCP
connection to a listener of this script (so nettop has sockets to map), runs
`nettop -P -L 1 -x -n` R times and prints the median and 95th percentile wall
time. Everything it started is ended before it exits.
"""
import argparse
import json
import os
import signal
import socket
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def record_figure(kind, value, shown):
    """Hands a figure to bench/run's summary (see bench/figures.mjs) when BENCH_FIGURES names its file."""
    path = os.environ.get("BENCH_FIGURES")
    if path:
        with open(path, "a", encoding="utf-8") as out:
            out.write(json.dumps({"kind": kind, "label": "", "value": value, "shown": shown}) + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--nettop", default=os.path.join(HERE, "..", "..", "build", "bin", "nettop"))
    parser.add_argument("--processes", type=int, default=300)
    parser.add_argument("--with-sockets", type=int, default=50)
    parser.add_argument("--runs", type=int, default=50)
    args = parser.parse_args()

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(args.with_sockets + 1)
    port = listener.getsockname()[1]

    children = []
    accepted = []
    try:
        for i in range(args.processes):
            if i < args.with_sockets:
                # A shell holding a connection on fd 3 while it sleeps.
                script = f"exec 3<>/dev/tcp/127.0.0.1/{port}; exec sleep 600"
                children.append(subprocess.Popen(["bash", "-c", script]))
                accepted.append(listener.accept()[0])
            else:
                children.append(subprocess.Popen(["sleep", "600"]))
        in_proc = sum(1 for name in os.listdir("/proc") if name.isdigit())

        times = []
        for _ in range(args.runs):
            start = time.perf_counter()
            done = subprocess.run([args.nettop, "-P", "-L", "1", "-x", "-n"], stdout=subprocess.PIPE, check=False)
            times.append((time.perf_counter() - start) * 1000)
            if done.returncode != 0:
                print(f"nettop exited with {done.returncode}", file=sys.stderr)
        lines = done.stdout.decode("utf-8", "replace").count("\n") - 1
        times.sort()
        p95 = times[min(len(times) - 1, int(round(0.95 * (len(times) - 1))))]
        print(f"processes in /proc: {in_proc}, listed by nettop: {lines}, runs: {args.runs}, cores: {os.cpu_count()}")
        median = statistics.median(times)
        print(f"nettop all-processes wall time: median {median:.2f} ms, p95 {p95:.2f} ms")
        record_figure("nettop-run", median, f"{median:.2f} ms (p95 {p95:.2f} ms, {in_proc} processes, {os.cpu_count()} cores)")
    finally:
        for child in children:
            child.send_signal(signal.SIGTERM)
        for child in children:
            child.wait()
        for conn in accepted:
            conn.close()
        listener.close()


if __name__ == "__main__":
    main()
