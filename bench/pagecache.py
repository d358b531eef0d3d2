"""Evicting a library's files from the page cache before a cold run, with or without
the right to drop the whole cache."""

import os
import subprocess
import sys
from pathlib import Path

DROP_CACHES = Path("/proc/sys/vm/drop_caches")
FINCORE_BATCH = 512  # paths per fincore call, well under the argument limit


def try_drop_caches():
    """Empty when the whole page cache could be dropped, else the reason it could not."""
    os.sync()
    try:
        DROP_CACHES.write_text("3\n")
        return ""
    except OSError as error:
        return error.strerror or str(error)


def evict_files(paths):
    """Asks the kernel to forget the clean pages of each file; a file's own pages are all
    clean once synced."""
    for path in paths:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
        try:
            os.fdatasync(fd)
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)


def cached_bytes(paths):
    """How many bytes of the files the page cache holds, as fincore (mincore) counts them."""
    total = 0
    for start in range(0, len(paths), FINCORE_BATCH):
        out = subprocess.run(["fincore", "--bytes", "--noheadings", "--output", "RES"]
                             + [str(p) for p in paths[start:start + FINCORE_BATCH]],
                             check=True, text=True, stdout=subprocess.PIPE).stdout
        total += sum(int(line) for line in out.split())
    return total


class CacheEvictor:
    """Makes a library cold before each run: the whole page cache dropped when allowed,
    else every file of the library evicted and checked to be gone."""

    def __init__(self, library, files_only=False):
        self.files = sorted(str(p) for p in Path(library).rglob("*") if p.is_file())
        refused = "" if files_only else try_drop_caches()
        self.drops_all = not files_only and not refused
        eviction = (f"the {len(self.files)} files of the library are evicted with posix_fadvise(POSIX_FADV_DONTNEED) "
                    "before each run and checked with fincore (directory and inode caches stay warm)")
        if self.drops_all:
            self.method = "cold runs: the page cache is dropped before each run"
        elif files_only:
            self.method = f"cold runs (--evict-files): {eviction}"
        else:
            self.method = f"cold runs: cannot drop the page cache ({DROP_CACHES}: {refused}); {eviction}"

    def evict(self):
        if self.drops_all and not try_drop_caches():
            return
        evict_files(self.files)
        left = cached_bytes(self.files)
        if left:
            sys.exit(f"{left} bytes of the library stayed in the page cache after eviction")
