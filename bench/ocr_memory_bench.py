#!/usr/bin/env python3
"""Helper memory under concurrent clients: peak and idle resident memory of one helper.

Starts the real helper, has N clients send the samples of the given folders round-robin over
its socket (each client one request at a time) until the requested total is reached, then
prints the helper's peak resident memory (VmHWM), its resident memory right after the last
reply and after it has been idle for a few seconds.

  ocr_memory_bench.py --helper PATH --client PATH --clients 8 --requests 200 FOLDER...
"""
import argparse
import json
import os
import sys
import threading
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ocr_bench import Helper  # noqa: E402


def samples(folders):
    found = []
    for folder in folders:
        for name in sorted(os.listdir(folder)):
            if name.endswith(".json"):
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    data = json.load(f)
                found.append((os.path.join(folder, data["image"]), data.get("scale", 1)))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--helper", required=True)
    parser.add_argument("--client", required=True)
    parser.add_argument("--clients", type=int, default=8)
    parser.add_argument("--requests", type=int, default=200)
    parser.add_argument("--idle-seconds", type=float, default=15,
                        help="how long the helper stays idle before its memory is read (its "
                        "recogniser reloads idle instances after 10 s)")
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args()
    work = samples(args.folders)
    if not work:
        parser.error("no samples in the given folders")

    helper = Helper(args.helper, args.client)
    try:
        after_warmup = helper.memory_kb("VmRSS")
        lock = threading.Lock()
        next_index = [0]
        failures = [0]

        def client():
            while True:
                with lock:
                    i = next_index[0]
                    next_index[0] += 1
                if i >= args.requests:
                    return
                path, scale = work[i % len(work)]
                reply = helper.request(["--scale", str(scale), path])
                if not reply or "reply" not in reply:
                    with lock:
                        failures[0] += 1

        started = time.time()
        threads = [threading.Thread(target=client) for _ in range(args.clients)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        elapsed = time.time() - started
        right_after = helper.memory_kb("VmRSS")
        time.sleep(args.idle_seconds)
        idle = helper.memory_kb("VmRSS")
        peak = helper.memory_kb("VmHWM")
        print(f"clients {args.clients}, requests {args.requests} over {len(work)} images "
              f"in {elapsed:.0f} s, failed {failures[0]}")
        print(f"helper resident memory: after warm-up {after_warmup / 1024:.0f} MB, "
              f"peak {peak / 1024:.0f} MB, after the last reply {right_after / 1024:.0f} MB, "
              f"idle {args.idle_seconds:.0f} s later {idle / 1024:.0f} MB")
    finally:
        helper.stop()


if __name__ == "__main__":
    main()
