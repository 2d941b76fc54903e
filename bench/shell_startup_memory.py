#!/usr/bin/env python3
"""Start-up time and idle memory of the desktop shell with the product's page.

For each hardware-acceleration policy it starts the shell several times with a fresh data
folder whose onboarding is complete (so the window stays hidden) and prints the median and the
spread of (a) process start to page loaded and (b) the PSS summed over the shell's processes,
WebKit's included, once the loaded page has idled. Run it inside an X session:

  scripts/with_x_session.sh -- python3 bench/shell_startup_memory.py build/bench/tavro_shell_bench [runs]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from anchor_comparison import process_tree

APP_ID = "dk.tavro.helper"
IDLE_SECONDS = 4


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            for line in rollup:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def one_run(executable, policy):
    home = tempfile.mkdtemp(prefix="tavro-bench-")
    data = os.path.join(home, "data", APP_ID)
    os.makedirs(data)
    with open(os.path.join(data, "onboarding_complete"), "wb") as marker:
        marker.write(b"completed")
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_CACHE_HOME=os.path.join(home, "cache"))
    started = time.monotonic()
    proc = subprocess.Popen([executable, policy], env=env, stdout=subprocess.PIPE, text=True)
    try:
        loaded_at = None
        for line in proc.stdout:
            if line.startswith("LOADED "):
                loaded_at = float(line.split()[1])
                break
        if loaded_at is None:
            raise RuntimeError("the shell ended before the page loaded")
        time.sleep(IDLE_SECONDS)
        pids = process_tree(proc.pid)
        total = sum(pss_kib(pid) for pid in pids)
        return (loaded_at - started) * 1000, total / 1024, len(pids)
    finally:
        proc.terminate()
        proc.wait()
        shutil.rmtree(home, ignore_errors=True)


def describe(values, unit):
    return (f"median {statistics.median(values):7.1f} {unit}, spread {min(values):.1f}-{max(values):.1f} "
            f"(n={len(values)})")


def main():
    executable = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    for policy in ("accelerated", "software"):
        startup, memory = [], []
        for _ in range(runs):
            ms, mib, processes = one_run(executable, policy)
            startup.append(ms)
            memory.append(mib)
        print(f"{policy:12s} start to page loaded: {describe(startup, 'ms')}")
        print(f"{policy:12s} idle PSS ({processes} processes): {describe(memory, 'MiB')}")


if __name__ == "__main__":
    main()
