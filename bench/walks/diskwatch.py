#!/usr/bin/env python3
"""Watches record folders on one disk once a second and says what happened on it.

watch <log> <seconds> <folder>...: one line a second to <log> (JSON): the time,
the free space, every recording file with its size.
report <log> <minimum bytes> <client log> <backup log>: removals (which program, which file, its
age), the lowest free space against the minimum, how long free space stayed under it, the longest
time each stream wrote nothing, and whether each removal took the oldest recording that could go.
Exit 1 when a stream stopped for more than a minute or a removal passed over an older file.
"""
import json
import os
import re
import sys
import time

NAME = re.compile(r"_(\d{1,5})_(\d{8}_\d{6})(?:_(?:regular|motion|alarm))?(?:_\d{1,3})?\.(mp4|avi|h264|h265)$")


def started(name):
    m = NAME.search(name)
    if not m:
        return None
    return time.mktime(time.strptime(m.group(2), "%Y%m%d_%H%M%S"))


def stream_of(folder_index, name):
    m = NAME.search(name)
    return "%d/ch%s" % (folder_index, m.group(1)) if m else None


def watch(log, seconds, folders):
    end = time.time() + seconds
    with open(log, "a") as out:
        while time.time() < end:
            st = os.statvfs(folders[0])
            files = {}
            for i, folder in enumerate(folders):
                try:
                    for entry in os.scandir(folder):
                        if entry.is_file():
                            try:
                                files[entry.path] = [i, entry.stat().st_size]
                            except FileNotFoundError:
                                pass
                except FileNotFoundError:
                    pass
            out.write(json.dumps({"t": time.time(), "free": st.f_bavail * st.f_frsize, "files": files}) + "\n")
            out.flush()
            time.sleep(max(0.0, 1.0 - (time.time() % 1.0)))


def who_removed(path, texts):
    # The client says "The recording <path> (recorded ...) was removed", the backup program "The
    # backup recording <path>" or "The client's recording <path>"; both programs' lines may stand
    # in one operation log.
    by = set()
    for text in texts:
        for line in text.splitlines():
            if path not in line or "was removed" not in line:
                continue
            if "The recording " + path in line:
                by.add("client")
            elif "backup recording " + path in line or "client's recording " + path in line:
                by.add("backup program")
    return " and ".join(sorted(by)) or "nobody said"


def report(log, minimum, client_log, backup_log):
    samples = [json.loads(line) for line in open(log) if line.strip()]
    if not samples:
        print("no samples")
        return 1
    client_text = open(client_log, errors="replace").read() if os.path.exists(client_log) else ""
    backup_text = open(backup_log, errors="replace").read() if os.path.exists(backup_log) else ""
    t0 = samples[0]["t"]
    lowest = min(samples, key=lambda s: s["free"])
    under = [s for s in samples if s["free"] < minimum]
    print("samples: %d over %.0f s" % (len(samples), samples[-1]["t"] - t0))
    print("lowest free: %.1f MB at +%.0f s; the minimum %.1f MB; %+.1f MB against it"
          % (lowest["free"] / 2**20, lowest["t"] - t0, minimum / 2**20, (lowest["free"] - minimum) / 2**20))
    print("seconds sampled under the minimum: %d" % len(under))
    # Streams: the longest time each wrote nothing (no file of it grew), from its first write on.
    grew = {}
    for prev, cur in zip(samples, samples[1:]):
        for path, (folder, size) in cur["files"].items():
            stream = stream_of(folder, os.path.basename(path))
            if stream and size > prev["files"].get(path, [folder, 0])[1]:
                grew.setdefault(stream, []).append(cur["t"])
    end = samples[-1]["t"]
    longest = {}
    for stream, times in sorted(grew.items()):
        gaps = [b - a for a, b in zip(times, times[1:])] + [end - times[-1]]
        longest[stream] = max(gaps)
        print("stream %s: writing from +%.0f s, longest time without a write %.0f s"
              % (stream, times[0] - t0, longest[stream]))
    # Removals: a file seen and then gone. Growing files (written now) cannot go; of the others,
    # the one that went must have been the oldest present.
    passed_over = 0
    removals = 0
    for prev, cur in zip(samples, samples[1:]):
        gone = [p for p in prev["files"] if p not in cur["files"]]
        if not gone:
            continue
        growing = {p for p, (_, size) in cur["files"].items() if prev["files"].get(p, [0, -1])[1] != size}
        for path in sorted(gone, key=lambda p: started(os.path.basename(p)) or 0):
            name = os.path.basename(path)
            start = started(name)
            removals += 1
            others = [started(os.path.basename(p)) for p in cur["files"]
                      if p not in growing and p not in gone and started(os.path.basename(p))]
            older = [o for o in others if start is not None and o < start]
            flag = "" if not older else "  PASSED OVER %d older file(s)" % len(older)
            passed_over += 1 if older else 0
            age = (cur["t"] - start) / 60 if start else float("nan")
            print("+%5.0f s removed %-40s %-7s %.0f min old, free %.1f -> %.1f MB, by the %s%s"
                  % (cur["t"] - t0, name, "client" if prev["files"][path][0] == 0 else "backup", age,
                     prev["free"] / 2**20, cur["free"] / 2**20, who_removed(path, (client_text, backup_text)), flag))
    print("removals: %d, passing over an older file: %d" % (removals, passed_over))
    stopped = [s for s, gap in longest.items() if gap > 60]
    print("streams that stopped for over a minute: %s" % (", ".join(stopped) or "none"))
    return 1 if stopped or passed_over else 0


def main():
    if sys.argv[1] == "watch":
        watch(sys.argv[2], float(sys.argv[3]), sys.argv[4:])
        return 0
    return report(sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5])


if __name__ == "__main__":
    sys.exit(main())
