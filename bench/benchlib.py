"""What the benchmark scripts share: where they keep their files and how they time a
program."""

import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

# The extensions of the files bdtag lists as songs.
SONG_EXTENSIONS = {".mp3", ".flac", ".ogg", ".mp4", ".m4a", ".m4b", ".ape", ".wma", ".wav"}


def cache_dir():
    """Test files live outside the repository: $BD_BENCH_DIR or ~/.cache/brevant-durova-bench."""
    return Path(os.environ.get("BD_BENCH_DIR", Path.home() / ".cache" / "brevant-durova-bench"))


def run_timed(command, stdout=subprocess.DEVNULL):
    """Wall time, user + system CPU time and peak resident memory (KiB) of one run.
    GNU time reports the peak: a direct child of this Python process would count its
    size, which a process keeps across exec."""
    with tempfile.NamedTemporaryFile(mode="r") as peak:
        start = time.perf_counter()
        process = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak.name] + [str(arg) for arg in command],
                                   stdout=stdout, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        stderr = process.stderr.read()
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - start
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"{' '.join(map(str, command))} failed: {stderr.decode(errors='replace')[:500]}")
        return wall, usage.ru_utime + usage.ru_stime, int(peak.read().split()[-1])
