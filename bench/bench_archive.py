#!/usr/bin/env python3
"""Snack archives against the same snacks in a folder, run as a user runs them.

    bench/bench_archive.py build/tastrell-cli [RUNS]

Makes 1,000 snack files (the template, each renamed and given its own name and calories by
tastrell-cli set), an LZH of them by jLHA (lh5, Shift-JIS names) and a ZIP by Info-ZIP zip, then times:
  - tastrell-cli check of the folder, of the ZIP and of the LZH (each reads and checks all 1,000);
  - tastrell-cli unpack of each archive into a new folder, against unzip and lhasa of the same archive.
Each command runs RUNS times (default 7) after one run that is not counted; the median, the least and
the most processor time (user + system) are printed in milliseconds, the median wall-clock time beside
them, and the ratios of the processor-time medians.
"""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

COUNT = 1000


def cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(command, runs, before=None):
    """The processor time (user + system) of each run, which a machine shared with other work changes
    far less than the wall-clock time; both are given."""
    cpu, wall = [], []
    for i in range(runs + 1):
        if before:
            before()
        start, start_cpu = time.perf_counter(), cpu_seconds()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if i > 0:  # the first run warms the page cache
            wall.append((time.perf_counter() - start) * 1000)
            cpu.append((cpu_seconds() - start_cpu) * 1000)
    return statistics.median(cpu), min(cpu), max(cpu), statistics.median(wall)


def main():
    cli = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    env = dict(os.environ, LC_ALL="C.UTF-8")
    work = tempfile.mkdtemp(prefix="bench-archive-")
    try:
        folder = os.path.join(work, "snacks")
        os.mkdir(folder)
        template = os.path.join(work, "template.pac")
        subprocess.run([cli, "new", template], check=True, stdout=subprocess.DEVNULL)
        names = []
        for i in range(COUNT):
            name = f"おやつ{i:04d}.pac"
            shutil.copyfile(template, os.path.join(folder, name))
            names.append(name)
        # One set over all the files: each gets the same name and calories, which is all the check needs.
        subprocess.run([cli, "set", *[os.path.join(folder, n) for n in names], "--name", "おやつ",
                        "--calories", "100"], check=True, stdout=subprocess.DEVNULL, env=env)
        lzh = os.path.join(work, "snacks.lzh")
        zipped = os.path.join(work, "snacks.zip")
        subprocess.run(["lha", "ao5yq", lzh, *names], cwd=folder, check=True, stdout=subprocess.DEVNULL, env=env)
        subprocess.run(["zip", "-q", "-X", zipped, *names], cwd=folder, check=True, env=env)
        out = os.path.join(work, "out")

        def fresh():
            shutil.rmtree(out, ignore_errors=True)
            os.mkdir(out)

        rows = [
            ("check folder", timed([cli, "check", folder], runs)),
            ("check zip", timed([cli, "check", zipped], runs)),
            ("check lzh", timed([cli, "check", lzh], runs)),
            ("unpack zip", timed([cli, "unpack", zipped, "--out", out], runs, fresh)),
            ("unzip", timed(["unzip", "-q", zipped, "-d", out], runs, fresh)),
            ("unpack lzh", timed([cli, "unpack", lzh, "--out", out], runs, fresh)),
            ("lhasa x", timed(["lhasa", f"xqw={out}", lzh], runs, fresh)),
        ]
        width = max(len(r[0]) for r in rows)
        print(f"{COUNT} snack files, {runs} runs each: processor time median (least-most) ms, wall-clock median ms")
        for label, (median, fastest, slowest, wall) in rows:
            print(f"  {label:<{width}}  {median:8.1f}  ({fastest:.1f}-{slowest:.1f})  wall {wall:.1f}")
        med = {label: m for label, (m, _, _, _) in rows}
        print(f"  check zip / check folder   {med['check zip'] / med['check folder']:.2f}")
        print(f"  check lzh / check folder   {med['check lzh'] / med['check folder']:.2f}")
        print(f"  unpack zip / unzip         {med['unpack zip'] / med['unzip']:.2f}")
        print(f"  unpack lzh / lhasa x       {med['unpack lzh'] / med['lhasa x']:.2f}")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
