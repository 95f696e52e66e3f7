"""What the peer benchmarks share: figures, medians, child processes and the
1,000 new files.

A figure is one line "KEY VALUE UNIT" appended to the file named by
TARNWICK_BENCH_FIGURES (when set), the format bench/support/Measure.h writes;
scripts/bench/compare-figures reads them. Every peer process started here is
listed in TARNWICK_PEER_PIDS (when set) so that run.sh can end it even when
this interpreter is killed, and is ended by stop_all() on any normal exit.
"""
import os
import signal
import statistics
import subprocess
import sys
import time
from collections import namedtuple
from pathlib import Path

# The six 3-second fixtures the playlist window benchmark links its 1,000
# files to, in the same order and with the same names ("<i>-<fixture>").
FIXTURES = ["tone-440.wav", "tone-523.flac", "tone-587.mp3",
            "tone-659-vbr.mp3", "tone-698.ogg", "tone-784.wma"]

_children = []


# One measurement: wall-clock seconds, and the CPU seconds the peer process
# used meanwhile (steadier than the wall clock on a busy machine).
Timing = namedtuple("Timing", "wall cpu")


def record(key, value, unit, note=""):
    print(f"  {key:<28} {value:10.4f} {unit}{note}", flush=True)
    _append(f"{key} {value:.6g} {unit}")


def record_timings(key, timings):
    """Records the median wall-clock time; shows the median CPU time beside it."""
    record(key, median([t.wall for t in timings]), "s",
           f"   (cpu {median([t.cpu for t in timings]):.3f} s, {len(timings)} runs)")


def _append(line):
    path = os.environ.get("TARNWICK_BENCH_FIGURES")
    if path:
        with open(path, "a", encoding="utf-8") as figures:
            figures.write(line + "\n")


def cpu_seconds(pid):
    """User and system CPU seconds process pid (all its threads) has used."""
    with open(f"/proc/{pid}/stat", encoding="ascii") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def median(values):
    return statistics.median(values)


def rounds():
    """How often each cheap figure is taken (TARNWICK_PEER_ROUNDS, default 3)."""
    return max(1, int(os.environ.get("TARNWICK_PEER_ROUNDS", "3")))


def wait_until(ready, timeout, what):
    """Polls ready() until it holds; the pause grows with the time waited so
    that a short job is seen within a few percent of its length without a
    long one being polled thousands of times. Returns the seconds waited
    until ready() first held."""
    start = time.monotonic()
    while True:
        elapsed = time.monotonic() - start
        if ready():
            return elapsed
        if elapsed > timeout:
            raise TimeoutError(f"{what}: not done after {timeout:.0f} s")
        time.sleep(min(0.1, max(0.005, elapsed / 40)))


def adopt(pid):
    """Takes a started peer process into the list that stop_all() ends."""
    _children.append(pid)
    listing = os.environ.get("TARNWICK_PEER_PIDS")
    if listing:
        with open(listing, "a", encoding="utf-8") as pids:
            pids.write(f"{pid}\n")


def forget(pid):
    """Drops a process that ended and was waited for from the list."""
    if pid in _children:
        _children.remove(pid)


def stop(pid, grace=5.0):
    """Ends one adopted process: SIGTERM, then SIGKILL after grace seconds."""
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    deadline = time.monotonic() + grace
    while time.monotonic() < deadline:
        try:
            done, _ = os.waitpid(pid, os.WNOHANG)
        except ChildProcessError:
            break
        if done:
            break
        time.sleep(0.02)
    else:
        try:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        except (ProcessLookupError, ChildProcessError):
            pass
    forget(pid)


def stop_all():
    for pid in list(_children):
        stop(pid)


def exit_on_sigterm():
    """Turns SIGTERM and SIGHUP into SystemExit so that finally blocks end the peers."""
    def leave(signum, _frame):
        sys.exit(128 + signum)
    signal.signal(signal.SIGTERM, leave)
    signal.signal(signal.SIGHUP, leave)


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, check=False, **kwargs)


def make_new_files(folder, fixture_dir, count=1000):
    """count symbolic links to the six fixtures in turn, as the playlist
    window benchmark makes them. Returns the folder."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    for i in range(count):
        fixture = FIXTURES[i % len(FIXTURES)]
        os.symlink(Path(fixture_dir, fixture), folder / f"{i}-{fixture}")
    return folder
