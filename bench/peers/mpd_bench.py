#!/usr/bin/env python3
"""MPD beside our scanner.

Usage: mpd_bench.py WORKDIR LIBRARY

Figures (seconds, wall clock, the time `mpc --wait update` takes; MPD's CPU
time is shown beside them):
  mpd.first_scan_20000   the update into an empty database
  mpd.rescan_20000       the update of the unchanged library

Each MPD runs in the foreground on a configuration of its own: the music
folder, its database file in WORKDIR, a null audio output and a Unix socket
in WORKDIR; no system service or user configuration is read or touched.
MPD builds a missing database by itself as it starts, so a first scan starts
from an empty database file written beforehand by an MPD whose music folder
is empty.
"""
import subprocess
import sys
import time
from pathlib import Path

import peerlib

TIMEOUT = 1800  # seconds for one update


class MpdServer:
    """One MPD process on a private configuration. Call from one thread."""

    def __init__(self, workdir, music, database):
        self.workdir = Path(workdir)
        self.socket = self.workdir / "mpd.sock"
        self.config = self.workdir / "mpd.conf"
        self.config.write_text(
            f'music_directory "{music}"\n'
            f'playlist_directory "{self.workdir}"\n'
            f'db_file "{database}"\n'
            f'log_file "{self.workdir / "mpd.log"}"\n'
            'log_level "warning"\n'  # not a line per song found
            f'bind_to_address "{self.socket}"\n'
            'zeroconf_enabled "no"\n'
            'audio_output {\n  type "null"\n  name "bench"\n}\n', encoding="utf-8")
        self.process = None

    def start(self):
        if self.socket.exists():
            self.socket.unlink()
        env = {"HOME": str(self.workdir), "PATH": "/usr/bin:/bin", "XDG_RUNTIME_DIR": str(self.workdir)}
        self.process = subprocess.Popen(["mpd", "--no-daemon", str(self.config)], env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
        peerlib.adopt(self.process.pid)
        peerlib.wait_until(lambda: self._alive() and self.mpc("status") is not None, 30, "mpd start")

    def _alive(self):
        if self.process.poll() is not None:
            log = (self.workdir / "mpd.log")
            raise RuntimeError("mpd ended: " + (log.read_text(errors="replace")[-500:] if log.exists() else ""))
        return True

    def mpc(self, *args):
        """Runs mpc on this server; its output, or None when it failed."""
        done = peerlib.run(["mpc", "--host", str(self.socket), *args], timeout=TIMEOUT)
        return done.stdout if done.returncode == 0 else None

    def update(self):
        """The Timing of an update of the whole music folder."""
        cpu = peerlib.cpu_seconds(self.process.pid)
        start = time.monotonic()
        if self.mpc("--wait", "update") is None:
            raise RuntimeError("mpc update failed")
        return peerlib.Timing(time.monotonic() - start, peerlib.cpu_seconds(self.process.pid) - cpu)

    def songs(self):
        for line in (self.mpc("stats") or "").splitlines():
            if line.startswith("Songs:"):
                return int(line.split()[1])
        return -1

    def stop(self):
        if self.process:
            peerlib.stop(self.process.pid)
            self.process = None


def empty_database(workdir, database):
    """Writes an MPD database that holds no songs."""
    empty = workdir / "empty-music"
    empty.mkdir(exist_ok=True)
    server = MpdServer(workdir, empty, database)
    server.start()
    try:
        server.update()  # waits for the update MPD started by itself
    finally:
        server.stop()


def main():
    workdir, library = Path(sys.argv[1]), Path(sys.argv[2])
    expected = int((library / ".complete").read_text().strip())
    peerlib.exit_on_sigterm()
    database = workdir / "mpd.db"
    first, again, server = [], [], None
    try:
        for _ in range(peerlib.rounds()):
            if server:
                server.stop()
            database.unlink(missing_ok=True)
            empty_database(workdir, database)
            server = MpdServer(workdir, library, database)
            server.start()
            if server.songs() != 0:
                raise RuntimeError("mpd's database was not empty before its first scan")
            first.append(server.update())
        found = server.songs()
        if found != expected:
            print(f"  mpd took in {found} of {expected} files", flush=True)
        again = [server.update() for _ in range(peerlib.rounds())]
    finally:
        peerlib.stop_all()
    peerlib.record_timings("mpd.first_scan_20000", first)
    peerlib.record_timings("mpd.rescan_20000", again)


if __name__ == "__main__":
    main()
