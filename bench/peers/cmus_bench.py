#!/usr/bin/env python3
"""cmus beside our scanner and playlist window.

Usage: cmus_bench.py WORKDIR LIBRARY FIXTURE_DIR

Figures (seconds, wall clock; cmus's CPU time is shown beside them):
  cmus.first_scan_20000   `add -l LIBRARY` into an empty cache: every file's
                          tags and duration read
  cmus.rescan_20000       `update-cache` of the unchanged library: stats every
                          cached file and rereads the changed ones. It does
                          not look for new files; the `add -l LIBRARY` that
                          would is timed after it and only shown, so that
                          cmus is given its lower figure
  cmus.playlist_new_1000  `add -p` of 1,000 files it has never seen
  cmus.playlist_known_1000  the same files added again (to the library
                          view), their tags and durations in its cache

cmus is a terminal program: it runs in a pseudo-terminal whose output is
read and thrown away, with a private configuration folder (CMUS_HOME) and
control socket, and is driven with cmus-remote. Its jobs run one after
another on one worker thread, so a job is over when a marker file added
after it shows up in the view.
"""
import fcntl
import os
import pty
import re
import shutil
import struct
import sys
import termios
import threading
import time
from pathlib import Path

import peerlib

TIMEOUT = 1800  # seconds; a first scan of 20,000 files takes far less


class CmusSession:
    """One cmus process in a pseudo-terminal with its own configuration folder.
    Call everything from one thread; the drain thread only reads the terminal."""

    def __init__(self, workdir, config, marker_source):
        self.workdir = Path(workdir)
        self.marker_source = Path(marker_source)
        self.config = Path(config)
        self.socket = self.workdir / "cmus.sock"
        self.markers = 0
        self.pid = None
        self.screen = b""  # the last of what cmus drew, for error messages
        self.config.mkdir(parents=True, exist_ok=True)
        # Nothing at start-up that fails in the sandbox (no session bus, no
        # sound server): each failure stops cmus at a "Press <enter>" prompt,
        # and an Enter sent too early can be flushed away unread.
        (self.config / "rc").write_text(
            "set mpris=false\nset output_plugin=ao\nset dsp.ao.driver=null\n", encoding="utf-8")

    def start(self):
        env = dict(os.environ, CMUS_HOME=str(self.config), HOME=str(self.workdir),
                   TERM="xterm", XDG_RUNTIME_DIR=str(self.workdir))
        if self.socket.exists():
            self.socket.unlink()
        pid, terminal = pty.fork()
        if pid == 0:
            try:
                os.execvpe("cmus", ["cmus", "--listen", str(self.socket)], env)
            finally:
                os._exit(127)
        self.pid = pid
        peerlib.adopt(pid)
        fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 120, 0, 0))
        threading.Thread(target=self._drain, args=(terminal,), daemon=True).start()
        try:
            peerlib.wait_until(lambda: self._running() and self.socket.exists()
                               and self.remote("set repeat?") is not None, 30, "cmus start")
        except TimeoutError as error:
            shown = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]|[^\x20-\x7e]+", b" ", self.screen)
            raise TimeoutError(f"{error}; its screen: {shown.decode()[-600:]}") from None

    def _running(self):
        if os.waitpid(self.pid, os.WNOHANG)[0]:
            peerlib.forget(self.pid)
            self.pid = None
            raise TimeoutError("cmus ended")
        return True

    def _drain(self, terminal):
        """Reads what cmus draws so that it never blocks on a full terminal,
        and answers any "Press <enter> to continue" of a start-up warning."""
        try:
            while True:
                screen = os.read(terminal, 65536)
                if not screen:
                    break
                self.screen = (self.screen + screen)[-4096:]
                if b"Press <enter>" in screen:
                    os.write(terminal, b"\r")
        except OSError:
            pass
        finally:
            os.close(terminal)

    def remote(self, command):
        """Runs one cmus command; its output, or None when cmus-remote failed."""
        done = peerlib.run(["cmus-remote", "--server", str(self.socket), "-C", command], timeout=60)
        return done.stdout if done.returncode == 0 else None

    def view(self, flag):
        """The paths in a view ("-l" library, "-p" playlist); empty while
        cmus is still adding tracks (it refuses to save then)."""
        listing = self.remote(f"save {flag} -") or ""
        return listing.splitlines()

    def run_jobs(self, commands, flag):
        """Runs the commands, then waits until all the jobs they started are
        done. Returns the Timing from the first command to that moment."""
        self.markers += 1
        marker = self.workdir / "markers" / f"marker-{self.markers}.wav"
        marker.parent.mkdir(exist_ok=True)
        shutil.copyfile(self.marker_source, marker)
        cpu = peerlib.cpu_seconds(self.pid)
        start = time.monotonic()
        for command in commands:
            if self.remote(command) is None:
                raise RuntimeError(f"cmus refused {command!r}")
        if self.remote(f"add {flag} {marker}") is None:
            raise RuntimeError("cmus refused the marker")
        peerlib.wait_until(lambda: str(marker) in self.view(flag), TIMEOUT, "cmus jobs")
        return peerlib.Timing(time.monotonic() - start, peerlib.cpu_seconds(self.pid) - cpu)

    def quit(self):
        if self.pid is None:
            return
        self.remote("quit")
        peerlib.stop(self.pid)
        self.pid = None


def first_scans(workdir, library, marker_source):
    """Times first scans into fresh caches; returns the times and the
    session of the last one, still running with the library in it."""
    times, session = [], None
    for round_no in range(peerlib.rounds()):
        if session:
            session.quit()
        session = CmusSession(workdir, workdir / f"config-scan-{round_no}", marker_source)
        session.start()
        times.append(session.run_jobs([f"add -l {library}"], "-l"))
    return times, session


def rescans(session, library):
    """Times update-cache, and after it the walk for new files; returns the
    Timings of each."""
    updates, walks = [], []
    for _ in range(peerlib.rounds()):
        updates.append(session.run_jobs(["update-cache"], "-l"))
        walks.append(session.run_jobs([f"add -l {library}"], "-l"))
    return updates, walks


def playlist_adds(workdir, fixture_dir):
    """Times `add -p` of 1,000 new files into a fresh cache, then `add -l`
    of the same files, now known to the cache (cmus 2.10 does not clear its
    playlist view from the remote, so they go into the empty library view).
    Returns the Timings of each."""
    new, known = [], []
    for round_no in range(peerlib.rounds()):
        folder = peerlib.make_new_files(workdir / f"new-{round_no}", fixture_dir)
        session = CmusSession(workdir, workdir / f"config-new-{round_no}", fixture_dir / peerlib.FIXTURES[0])
        session.start()
        try:
            new.append(session.run_jobs([f"add -p {folder}"], "-p"))
            check_view(session, "-p")
            known.append(session.run_jobs([f"add -l {folder}"], "-l"))
            check_view(session, "-l")
        finally:
            session.quit()
    return new, known


def check_view(session, flag):
    listed = len(session.view(flag)) - 1  # less the marker
    if listed != 1000:
        raise RuntimeError(f"cmus listed {listed} of the 1,000 files")


def main():
    workdir, library, fixture_dir = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
    expected = int((library / ".complete").read_text().strip())
    peerlib.exit_on_sigterm()
    try:
        times, session = first_scans(workdir, library, fixture_dir / peerlib.FIXTURES[0])
        try:
            found = len(session.view("-l")) - 1
            if found != expected:
                print(f"  cmus took in {found} of {expected} files", flush=True)
            peerlib.record_timings("cmus.first_scan_20000", times)
            updates, walks = rescans(session, library)
            peerlib.record_timings("cmus.rescan_20000", updates)
            print(f"    and add -l of the library again (new files): {peerlib.median([t.wall for t in walks]):.3f} s"
                  f" (cpu {peerlib.median([t.cpu for t in walks]):.3f} s)", flush=True)
        finally:
            session.quit()
        new, known = playlist_adds(workdir, fixture_dir)
        peerlib.record_timings("cmus.playlist_new_1000", new)
        peerlib.record_timings("cmus.playlist_known_1000", known)
    finally:
        peerlib.stop_all()


if __name__ == "__main__":
    main()
