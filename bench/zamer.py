"""Wall time of Windows programs under Wine, as medians of repeated runs taken
in turns (so that a slow moment of the machine falls on every program alike).

    zamer.py RUNS NAME=PROGRAM[ ARG…] …

Each NAME=… is one shell-free command line split on blanks; the programs run
with wine directly (the caller is already in the build tree's namespace and
its prefix's session is up). Prints one line a program: NAME median seconds.
"""
import statistics
import subprocess
import sys
import time


def main():
    runs = int(sys.argv[1])
    programs = []
    for spec in sys.argv[2:]:
        name, command = spec.split('=', 1)
        programs.append((name, ['wine'] + command.split(' ')))
    times = {name: [] for name, _ in programs}
    for _ in range(runs):
        for name, command in programs:
            t0 = time.perf_counter()
            subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            times[name].append(time.perf_counter() - t0)
    for name, _ in programs:
        print('%s %.4f' % (name, statistics.median(times[name])))


if __name__ == '__main__':
    main()
