#!/usr/bin/env python3
"""OCR benchmark: our recogniser against the tesseract command line on the shared samples.

For every sample it measures, in one run on this machine:
  - the tesseract command line with Debian's defaults (TSV output for line boxes),
  - our OCR helper through its socket (when --helper is given), and
  - our recogniser in process at both levels (accurate and fast).
It prints per image and in total: warm latency (median of --runs), character error rate
against the truth and words found, with the ratios ours / CLI; and the helper's resident
memory after warm-up and at its peak. Lines are put in screen order (top to bottom, then
left to right) from their boxes on both sides before scoring.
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

ROW_OVERLAP = 0.5


def screen_order(lines):
    """lines: [(text, (x0, y0, x1, y1))] with a top-left origin -> texts in screen order.

    Rows are formed top to bottom: a line joins the current row when its vertical centre lies
    inside the row's first line and the other way round; a row is read left to right."""
    lines = sorted(lines, key=lambda l: (l[1][1], l[1][0]))
    rows = []
    centre = lambda box: (box[1] + box[3]) / 2
    for text, box in lines:
        first = rows[-1][0][1] if rows else None
        if first and first[1] <= centre(box) <= first[3] and box[1] <= centre(first) <= box[3]:
            rows[-1].append((text, box))
        else:
            rows.append([(text, box)])
    return [t for row in rows for t, _ in sorted(row, key=lambda l: l[1][0])]


def words_found(truth_text, text):
    truth = Counter(truth_text.split())
    ours = Counter(text.split())
    return sum((truth & ours).values()), sum(truth.values())


def load_scorer(samples):
    sys.path.insert(0, samples)
    import score  # the samples' own scorer

    return score


def run_cli(path, runs):
    times, out = [], ""
    for _ in range(runs):
        start = time.perf_counter()
        out = subprocess.run(["tesseract", path, "stdout", "-c", "tessedit_create_tsv=1"],
                             capture_output=True, text=True, check=True).stdout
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


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--samples", default=os.path.join(here, "..", "..", "shared", "ocr-samples"))
    parser.add_argument("--bench-tool", required=True, help="ocr-recognizer-bench")
    parser.add_argument("--client", help="ocr-helper-client")
    parser.add_argument("--helper", help="OstrelOCRHelper; the helper column is left out without it")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--only", nargs="*", help="sample names to run (default: all)")
    parser.add_argument("--cli-cache", help="JSON file keeping the CLI's results between runs "
                        "(for tuning; timings then come from an earlier run)")
    args = parser.parse_args()
    samples = os.path.abspath(args.samples)
    score = load_scorer(samples)

    names = sorted(f[:-5] for f in os.listdir(samples) if f.endswith(".json"))
    if args.only:
        names = [n for n in names if n in args.only]
    helper = Helper(args.helper, args.client) if args.helper else None
    rss_after_warmup = helper.memory_kb("VmRSS") if helper else 0
    if helper and helper.state != "accurateReady":
        print(f"warning: helper state {helper.state}", file=sys.stderr)

    cli_cache = {}
    if args.cli_cache and os.path.exists(args.cli_cache):
        with open(args.cli_cache) as f:
            cli_cache = json.load(f)
    rows, totals = [], Counter()
    try:
        for name in names:
            with open(os.path.join(samples, name + ".json")) as f:
                sample = json.load(f)
            path = os.path.join(samples, sample["image"])
            scale = sample.get("scale", 1)
            truth = screen_order([(l["text"], tuple(l["box"])) for l in sample["lines"]])
            truth_sample = dict(sample, lines=[{"text": t} for t in truth])
            truth_text = score.normalize("\n".join(truth))
            w, h = sample["width_px"], sample["height_px"]

            def measure(times, lines, normalised):
                if not normalised:
                    lines = [(t, (b[0] / w, b[1] / h, b[2] / w, b[3] / h)) for t, b in lines]
                text = "\n".join(screen_order(lines))
                d, n = score.score(truth_sample, text)
                found, total = words_found(truth_text, score.normalize(text))
                return {"ms": statistics.median(times), "d": d, "n": n, "found": found,
                        "words": total}

            row = {"name": name}
            if args.cli_cache and name in cli_cache:
                cli_times, cli_lines = cli_cache[name]
            else:
                cli_times, cli_lines = run_cli(path, args.runs)
                cli_cache[name] = (cli_times, cli_lines)
            row["cli"] = measure(cli_times, cli_lines, False)
            acc_times, acc_lines = run_in_process(args.bench_tool, path, scale, "accurate", args.runs)
            row["acc"] = measure(acc_times, acc_lines, True)
            fast_times, fast_lines = run_in_process(args.bench_tool, path, scale, "fast", args.runs)
            row["fast"] = measure(fast_times, fast_lines, True)
            if helper:
                times, lines, recognizer = helper.recognize(path, scale, args.runs)
                row["helper"] = measure(times, lines, True)
                row["helper"]["recognizer"] = recognizer
            rows.append(row)
            for key in ("cli", "acc", "fast", "helper"):
                if key in row:
                    for field in ("d", "n", "found", "words"):
                        totals[key, field] += row[key][field]
        peak = helper.memory_kb("VmHWM") if helper else 0
        if args.cli_cache:
            with open(args.cli_cache, "w") as f:
                json.dump(cli_cache, f)
    finally:
        if helper:
            helper.stop()

    ours = "helper" if helper else "acc"
    cer = lambda m: m["d"] / max(m["n"], 1)
    head = (f"{'image':28s} {'CLI ms':>7s} {'ours ms':>7s} {'ratio':>5s}  {'CLI CER':>7s} "
            f"{'our CER':>7s} {'ratio':>5s}  {'words CLI/ours/all':>18s}  {'acc ms':>6s} "
            f"{'fast ms':>7s} {'f/a':>4s} {'fastCER':>7s}")
    print(f"ours = {'OstrelOCRHelper over its socket' if helper else 'recogniser in process'}; "
          f"acc/fast = recogniser in process; latency = median of {args.runs} warm runs")
    print(head)
    print("-" * len(head))
    for r in rows:
        c, o, a, f = r["cli"], r[ours], r["acc"], r["fast"]
        print(f"{r['name']:28s} {c['ms']:7.0f} {o['ms']:7.0f} {o['ms'] / c['ms']:5.2f}  "
              f"{cer(c):7.2%} {cer(o):7.2%} {cer(o) / max(cer(c), 1e-9):5.2f}  "
              f"{c['found']:6d}/{o['found']:4d}/{o['words']:4d}    {a['ms']:6.0f} {f['ms']:7.0f} "
              f"{f['ms'] / a['ms']:4.2f} {cer(f):7.2%}")
    med = lambda key: statistics.median(r[key]["ms"] for r in rows)
    tc = totals["cli", "d"] / max(totals["cli", "n"], 1)
    to = totals[ours, "d"] / max(totals[ours, "n"], 1)
    tf = totals["fast", "d"] / max(totals["fast", "n"], 1)
    print("-" * len(head))
    print(f"{'total (median ms, CER sum)':28s} {med('cli'):7.0f} {med(ours):7.0f} "
          f"{med(ours) / med('cli'):5.2f}  {tc:7.2%} {to:7.2%} {to / max(tc, 1e-9):5.2f}  "
          f"{totals['cli', 'found']:6d}/{totals[ours, 'found']:4d}/{totals[ours, 'words']:4d}    "
          f"{med('acc'):6.0f} {med('fast'):7.0f} {med('fast') / med('acc'):4.2f} {tf:7.2%}")
    worst = max(rows, key=lambda r: cer(r[ours]) - cer(r["cli"]))
    print(f"largest CER excess over the CLI: {worst['name']} "
          f"{(cer(worst[ours]) - cer(worst['cli'])) * 100:+.2f} points")
    if helper:
        print(f"helper resident memory: after warm-up {rss_after_warmup / 1024:.0f} MB, "
              f"peak {peak / 1024:.0f} MB; recognizer used: "
              f"{sorted(set(str(r['helper'].get('recognizer')) for r in rows))}")


if __name__ == "__main__":
    main()
