#!/usr/bin/env python3
"""OCR benchmark: our recogniser against the tesseract command line, set by set.

Each set is a folder of screenshots with their truth (NAME.png + NAME.json). For every sample
it measures, in one run on this machine:
  - the tesseract command line with Debian's defaults (TSV output for line boxes),
  - our OCR helper through its socket (when --helper is given), and
  - our recogniser in process at both levels (accurate and fast).
Each set gets its own table: per image and in total, warm latency (median of --runs),
character error rate against the truth and words found, with the ratios ours / CLI. The
helper's resident memory after warm-up and at its peak over the whole run closes the report.
Lines are put in screen order (top to bottom, then left to right) from their boxes on both
sides before scoring.
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from collections import Counter

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ocr_score  # noqa: E402


def words_found(truth_text, text):
    truth = Counter(truth_text.split())
    ours = Counter(text.split())
    return sum((truth & ours).values()), sum(truth.values())


def run_cli(path, runs, omp_threads=None):
    env = dict(os.environ, OMP_THREAD_LIMIT=str(omp_threads)) if omp_threads else None
    times, out = [], ""
    for _ in range(runs):
        start = time.perf_counter()
        out = subprocess.run(["tesseract", path, "stdout", "-c", "tessedit_create_tsv=1"],
                             capture_output=True, text=True, check=True, env=env).stdout
        times.append((time.perf_counter() - start) * 1000)
    lines = {}
    for row in out.splitlines()[1:]:
        cols = row.split("\t")
        if len(cols) < 12 or cols[0] != "5" or not cols[11].strip():
            continue
        key = tuple(cols[1:5])
        left, top, width, height = map(int, cols[6:10])
        words, box = lines.get(key, ([], None))
        words.append(cols[11])
        b = (left, top, left + width, top + height)
        box = b if box is None else (min(box[0], b[0]), min(box[1], b[1]), max(box[2], b[2]), max(box[3], b[3]))
        lines[key] = (words, box)
    return times, [(" ".join(w), b) for w, b in lines.values()]


def run_in_process(tool, path, scale, level, runs):
    out = subprocess.run([tool, "--level", level, "--runs", str(runs + 1), "--scale", str(scale), path],
                         capture_output=True, text=True, check=True).stdout
    result = json.loads(out.splitlines()[-1])
    if "error" in result:
        raise RuntimeError(f"{path}: {result['error']}")
    # The first run loads the model; the rest are warm.
    return result["ms"][1:], [(l["text"], tuple(l["box"])) for l in result["lines"]]


class Helper:
    def __init__(self, binary, client):
        self.client = client
        self.home = tempfile.mkdtemp(prefix="ocr-bench-")
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(self.home, "data"),
                   XDG_STATE_HOME=os.path.join(self.home, "state"),
                   XDG_CACHE_HOME=os.path.join(self.home, "cache"))
        self.socket = os.path.join(self.home, "data", "ostrel-dev", "OCRHelper", "ocr-helper.sock")
        self.process = subprocess.Popen([binary, "--channel", "development"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 30
        while True:
            reply = self.request(["--prewarm"]) if os.path.exists(self.socket) else None
            if reply and reply.get("reply", {}).get("state") in ("accurateReady", "poisoned"):
                break
            if time.time() > deadline or self.process.poll() is not None:
                self.stop()
                raise RuntimeError(f"helper did not get ready: {reply}")
            time.sleep(0.2)
        self.state = reply["reply"]["state"]

    def request(self, args):
        out = subprocess.run([self.client, self.socket] + args, capture_output=True, text=True).stdout
        try:
            return json.loads(out.splitlines()[-1])
        except (ValueError, IndexError):
            return None

    def recognize(self, path, scale, runs):
        self.request(["--scale", str(scale), path])  # first sight of this image, not counted
        times, reply = [], {}
        for _ in range(runs):
            result = self.request(["--scale", str(scale), path])
            if not result or "reply" not in result:
                raise RuntimeError(f"{path}: {result}")
            times.append(result["ms"])
            reply = result["reply"]
        texts = (reply.get("text") or "").split("\n") if reply.get("text") else []
        rects = reply.get("lineRects") or []
        lines = []
        for i, text in enumerate(texts):
            r = rects[i] if i < len(rects) and rects[i] else {"x": 0, "y": 1, "width": 0, "height": 0}
            lines.append((text, (r["x"], 1 - r["y"] - r["height"], r["x"] + r["width"], 1 - r["y"])))
        return times, lines, reply.get("recognizer")

    def memory_kb(self, field):
        with open(f"/proc/{self.process.pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
        return 0

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(timeout=10)
        shutil.rmtree(self.home, ignore_errors=True)


# The helper answers with at most this many characters, top rows first; the truth and the
# CLI's reading are cut the same way, so a long document scores what it is allowed to return.
CHARACTER_BUDGET = 8000


def within_budget(lines, limit=CHARACTER_BUDGET):
    out, used = [], 0
    for text in lines:
        separator = 1 if out else 0
        if used + separator + len(text) > limit:
            rest = limit - used - separator
            if rest > 0:
                out.append(text[:rest])
            break
        used += separator + len(text)
        out.append(text)
    return out


class Sample:
    """One screenshot of a set and its truth, and the scoring of any reading of it."""

    def __init__(self, folder, name):
        with open(os.path.join(folder, name + ".json"), encoding="utf-8") as f:
            data = json.load(f)
        self.name = name
        self.path = os.path.join(folder, data["image"])
        self.scale = data.get("scale", 1)
        self.width, self.height = data["width_px"], data["height_px"]
        truth = within_budget(ocr_score.screen_order([(l["text"], tuple(l["box"])) for l in data["lines"]]))
        self.truth = dict(data, lines=[{"text": t} for t in truth])
        self.truth_text = ocr_score.normalize("\n".join(truth))

    def measure(self, times, lines, normalised):
        """Median time, edit distance and length, words found and words in the truth."""
        if not normalised:
            w, h = self.width, self.height
            lines = [(t, (b[0] / w, b[1] / h, b[2] / w, b[3] / h)) for t, b in lines]
        text = "\n".join(within_budget(ocr_score.screen_order(lines)))
        d, n = ocr_score.score(self.truth, text)
        found, total = words_found(self.truth_text, ocr_score.normalize(text))
        return {"ms": statistics.median(times), "d": d, "n": n, "found": found, "words": total}


def measure_set(label, folder, args, helper, cli_cache):
    """Rows of one set: per sample the CLI, the helper (if any) and both in-process levels."""
    names = sorted(f[:-5] for f in os.listdir(folder) if f.endswith(".json"))
    if args.only:
        names = [n for n in names if n in args.only]
    rows = []
    for number, name in enumerate(names, 1):
        print(f"{label}: {name} ({number}/{len(names)})", file=sys.stderr, flush=True)
        sample = Sample(folder, name)
        row = {"name": name}
        key = f"{label}/{name}"
        if args.cli_cache and key in cli_cache:
            cli_times, cli_lines = cli_cache[key]
        else:
            cli_times, cli_lines = run_cli(sample.path, args.runs, args.cli_omp_threads)
            cli_cache[key] = (cli_times, cli_lines)
        row["cli"] = sample.measure(cli_times, cli_lines, False)
        for level in ("accurate", "fast"):
            times, lines = run_in_process(args.bench_tool, sample.path, sample.scale, level, args.runs)
            row[level[:4]] = sample.measure(times, lines, True)
        if helper:
            times, lines, recognizer = helper.recognize(sample.path, sample.scale, args.runs)
            row["helper"] = sample.measure(times, lines, True)
            row["helper"]["recognizer"] = recognizer
        rows.append(row)
    return rows


def cer(m):
    return m["d"] / max(m["n"], 1)


def print_table(title, rows, ours):
    head = (f"{'image':32s} {'CLI ms':>7s} {'ours ms':>7s} {'ratio':>5s}  {'CLI CER':>7s} "
            f"{'our CER':>7s} {'ratio':>5s}  {'words CLI/ours/all':>18s}  {'acc ms':>6s} "
            f"{'fast ms':>7s} {'f/a':>4s} {'fastCER':>7s} {'acc CER':>7s}")
    print()
    print(f"== {title}: {len(rows)} images")
    if not rows:
        return
    print(head)
    print("-" * len(head))
    for r in rows:
        c, o, a, f = r["cli"], r[ours], r["accu"], r["fast"]
        print(f"{r['name']:32s} {c['ms']:7.0f} {o['ms']:7.0f} {o['ms'] / c['ms']:5.2f}  "
              f"{cer(c):7.2%} {cer(o):7.2%} {cer(o) / max(cer(c), 1e-9):5.2f}  "
              f"{c['found']:6d}/{o['found']:4d}/{o['words']:4d}    {a['ms']:6.0f} {f['ms']:7.0f} "
              f"{f['ms'] / a['ms']:4.2f} {cer(f):7.2%} {cer(a):7.2%}")
    totals = Counter()
    for r in rows:
        for key in ("cli", ours, "fast", "accu"):
            for field in ("d", "n", "found", "words"):
                totals[key, field] += r[key][field]
    total_cer = lambda key: totals[key, "d"] / max(totals[key, "n"], 1)
    med = lambda key: statistics.median(r[key]["ms"] for r in rows)
    tc, to, tf, ta = total_cer("cli"), total_cer(ours), total_cer("fast"), total_cer("accu")
    print("-" * len(head))
    print(f"{'total (median ms, CER sum)':32s} {med('cli'):7.0f} {med(ours):7.0f} "
          f"{med(ours) / med('cli'):5.2f}  {tc:7.2%} {to:7.2%} {to / max(tc, 1e-9):5.2f}  "
          f"{totals['cli', 'found']:6d}/{totals[ours, 'found']:4d}/{totals[ours, 'words']:4d}    "
          f"{med('accu'):6.0f} {med('fast'):7.0f} {med('fast') / med('accu'):4.2f} {tf:7.2%} {ta:7.2%}")
    worst = max(rows, key=lambda r: cer(r[ours]) - cer(r["cli"]))
    print(f"largest CER excess over the CLI: {worst['name']} "
          f"{(cer(worst[ours]) - cer(worst['cli'])) * 100:+.2f} points")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--set", action="append", default=[], metavar="LABEL=FOLDER",
                        help="a set of samples to measure; repeat for several (each its own table)")
    parser.add_argument("--samples", help="one folder of samples (the same as --set samples=FOLDER)")
    parser.add_argument("--bench-tool", required=True, help="ocr-recognizer-bench")
    parser.add_argument("--client", help="ocr-helper-client")
    parser.add_argument("--helper", help="OstrelOCRHelper; the helper column is left out without it")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--only", nargs="*", help="sample names to run (default: all)")
    parser.add_argument("--cli-omp-threads", type=int,
                        help="OMP_THREAD_LIMIT for the CLI (default: Debian's, all processors); "
                        "a loaded machine makes its OpenMP threads wait on each other")
    parser.add_argument("--cli-cache", help="JSON file keeping the CLI's results between runs "
                        "(for tuning; timings then come from an earlier run)")
    args = parser.parse_args()
    sets = [tuple(s.split("=", 1)) for s in args.set]
    if args.samples:
        sets.append(("samples", args.samples))
    if not sets or any(len(s) != 2 for s in sets):
        parser.error("give at least one --set LABEL=FOLDER (or --samples FOLDER)")

    helper = Helper(args.helper, args.client) if args.helper else None
    rss_after_warmup = helper.memory_kb("VmRSS") if helper else 0
    if helper and helper.state != "accurateReady":
        print(f"warning: helper state {helper.state}", file=sys.stderr)
    cli_cache = {}
    if args.cli_cache and os.path.exists(args.cli_cache):
        with open(args.cli_cache) as f:
            cli_cache = json.load(f)
    results = []
    try:
        for label, folder in sets:
            results.append((label, folder, measure_set(label, os.path.abspath(folder), args, helper, cli_cache)))
        peak = helper.memory_kb("VmHWM") if helper else 0
        if args.cli_cache:
            with open(args.cli_cache, "w") as f:
                json.dump(cli_cache, f)
    finally:
        if helper:
            helper.stop()

    ours = "helper" if helper else "accu"
    print(f"ours = {'OstrelOCRHelper over its socket' if helper else 'recogniser in process'}; "
          f"acc/fast = recogniser in process, whole image as one region; latency = median of {args.runs} warm runs; "
          f"truth and every reading cut to the first {CHARACTER_BUDGET} characters in screen order")
    for label, folder, rows in results:
        print_table(f"{label} ({folder})", rows, ours)
    if helper:
        used = sorted(set(str(r["helper"].get("recognizer")) for _, _, rows in results for r in rows))
        print()
        print(f"helper resident memory: after warm-up {rss_after_warmup / 1024:.0f} MB, "
              f"peak {peak / 1024:.0f} MB; recognizer used: {used}")


if __name__ == "__main__":
    main()
