#!/usr/bin/env python3
"""Tavro beside the anchor: idle memory and start-up against the smallest WebKitGTK program.

Starts the anchor (bench/anchor_webview.c) and Tavro alternately, several runs each, and prints one
table of medians and Tavro/anchor ratios:
  - private dirty memory per process (UI, web, network) and the PSS of the process tree, once the
    loaded page has idled with its window hidden;
  - process start to page loaded.
Tavro is started as at login: hidden, with onboarding complete, in a fresh data folder. It reports
"page loaded" through its timing trace, so the build must have it:

  cmake -S . -B build-trace -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRO_TIMING_TRACE=ON \\
        -DTAVRO_UPDATE_ENDPOINT=http://127.0.0.1:9/updates/latest.json
  cmake --build build-trace --target tavro anchor_webview
  scripts/with_x_session.sh -- python3 bench/anchor_comparison.py build-trace [runs] [TAVRO...]

Further Tavro executables (for example a copy of the one before a change) are started in the same
alternation and get columns of their own, so that before and after are measured alike.

Private dirty memory is steady from run to run; PSS moves with whatever else maps the same
libraries, so it is reported beside it, not instead.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

APP_ID = "dk.tavro.helper"
IDLE_SECONDS = 4
LOAD_TIMEOUT_SECONDS = 60
ROLES = ("UI", "web", "network")


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        if parent == pid:
            found.append(int(entry))
    return found


def process_tree(pid):
    tree = [pid]
    for child in children_of(pid):
        tree += process_tree(child)
    return tree


def role_of(pid, root):
    if pid == root:
        return "UI"
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            program = os.path.basename(cmdline.read().split(b"\0")[0].decode(errors="replace"))
    except OSError:
        return None
    if program == "WebKitWebProcess":
        return "web"
    if program == "WebKitNetworkProcess":
        return "network"
    return None


def rollup_kib(pid):
    """The smaps_rollup figures of one process, in KiB."""
    figures = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            for line in rollup:
                parts = line.split()
                if len(parts) == 3 and parts[2] == "kB":
                    figures[parts[0].rstrip(":")] = int(parts[1])
    except OSError:
        pass
    return figures


def fresh_environment(home):
    data = os.path.join(home, "data")
    os.makedirs(os.path.join(data, APP_ID))
    with open(os.path.join(data, APP_ID, "onboarding_complete"), "wb") as marker:
        marker.write(b"completed")
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700)
    return dict(os.environ, HOME=home, XDG_DATA_HOME=data,
                XDG_CONFIG_HOME=os.path.join(home, "config"),
                XDG_CACHE_HOME=os.path.join(home, "cache"),
                XDG_STATE_HOME=os.path.join(home, "state"),
                XDG_RUNTIME_DIR=runtime, NO_AT_BRIDGE="1")


def loaded_time(line):
    """The CLOCK_MONOTONIC seconds at which the page loaded, from either program's line."""
    parts = line.split()
    if len(parts) == 2 and parts[0] == "LOADED":
        return float(parts[1])
    if len(parts) >= 3 and parts[0] == "tavro-trace" and parts[2] == "page-loaded":
        return int(parts[1]) / 1e6
    return None


def one_run(command):
    home = tempfile.mkdtemp(prefix="tavro-anchor-bench-")
    started = time.monotonic()
    proc = subprocess.Popen(command, env=fresh_environment(home), stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    loaded = threading.Event()
    result = {}

    def read_output():
        for line in proc.stdout:
            at = loaded_time(line)
            if at is not None and "loaded" not in result:
                result["loaded"] = at
                loaded.set()
        loaded.set()

    reader = threading.Thread(target=read_output, daemon=True)
    reader.start()
    try:
        if not loaded.wait(LOAD_TIMEOUT_SECONDS) or "loaded" not in result:
            raise RuntimeError(f"{command[0]} ended or stalled before its page loaded "
                               "(is Tavro built with -DTAVRO_TIMING_TRACE=ON?)")
        time.sleep(IDLE_SECONDS)
        figures = {"start_ms": (result["loaded"] - started) * 1000, "pss": 0.0}
        for role in ROLES:
            figures[role] = 0.0
        for pid in process_tree(proc.pid):
            rollup = rollup_kib(pid)
            figures["pss"] += rollup.get("Pss", 0) / 1024
            role = role_of(pid, proc.pid)
            if role:
                figures[role] += rollup.get("Private_Dirty", 0) / 1024
        figures["private"] = sum(figures[role] for role in ROLES)
        return figures
    finally:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        reader.join(5)
        shutil.rmtree(home, ignore_errors=True)


ROWS = (
    ("private dirty, UI process (MiB)", "UI"),
    ("private dirty, web process (MiB)", "web"),
    ("private dirty, network process (MiB)", "network"),
    ("private dirty, all three (MiB)", "private"),
    ("PSS, process tree (MiB)", "pss"),
    ("process start -> page loaded (ms)", "start_ms"),
)


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: anchor_comparison.py BUILD_DIR [runs] [TAVRO...]")
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    programs = {
        "anchor": [os.path.join(build, "bench", "anchor_webview")],
        "Tavro": [os.path.join(build, "src", "app", "tavro")],
    }
    for index, extra in enumerate(sys.argv[3:], start=2):
        programs[f"Tavro{index}"] = [extra]
    samples = {name: [] for name in programs}
    with open("/proc/loadavg") as loadavg:
        load_before = loadavg.read().split()[:3]
    for _ in range(runs):
        for name, command in programs.items():
            samples[name].append(one_run(command))
    with open("/proc/loadavg") as loadavg:
        load_after = loadavg.read().split()[:3]

    print(f"Tavro beside the anchor: medians of {runs} alternating runs each; "
          f"load {' '.join(load_before)} before, {' '.join(load_after)} after")
    for index, (name, command) in enumerate(programs.items()):
        if index > 1:
            print(f"  {name}: {command[0]}")
    tavros = [name for name in programs if name != "anchor"]
    header = f"{'figure':40s} {'anchor':>9s}"
    for name in tavros:
        header += f" {name:>9s} {'ratio':>6s}"
    print(header)
    for label, key in ROWS:
        anchor = statistics.median(run[key] for run in samples["anchor"])
        line = f"{label:40s} {anchor:9.1f}"
        for name in tavros:
            tavro = statistics.median(run[key] for run in samples[name])
            ratio = f"{tavro / anchor:6.2f}" if anchor > 0 else "     -"
            line += f" {tavro:9.1f} {ratio}"
        print(line)


if __name__ == "__main__":
    main()
