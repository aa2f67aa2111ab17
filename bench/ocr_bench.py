#!/usr/bin/env python3
"""OCR benchmark: our OCR helper against the tesseract command line, set by set.

Each set is a folder of screenshots with their truth (NAME.png + NAME.json). For every sample,
interleaved in one run on this machine (run 1 of each reader, then run 2, ...):
  - the tesseract command line with its default threads (TSV output for line boxes),
  - the same command line on one thread (OMP_THREAD_LIMIT=1),
  - our OCR helper through its socket (when --helper is given), and
  - once, our recogniser in process on the whole image, to count the areas its line finder
    left to Tesseract's own layout.
Each set gets its own table: per image the median warm latency of each reader and our ratios
to both command lines, our CPU time and the single-threaded command line's (per image, from
the processes' own CPU clocks), the character error rate (CER) against the truth, and "lines
whole" (the share of the truth's lines that one returned line holds within an edit distance of
a tenth of the line). Totals: median of the per-image ratios, CER over all characters, lines
whole over all lines and over the code and terminal lines holding " = ". A set whose truth is
partial (real programs' windows: only the document's lines are known) scores each truth line
against its best match instead of the CER. The helper's CPU per megapixel on a 2 MP capture
and on the same capture four times over (8 MP), and its resident memory, close the report.
Lines are put in screen order (top to bottom, then left to right) from their boxes on both
sides before scoring; the truth and every reading are cut to the helper's character budget.
"""
import argparse
import json
import os
import resource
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


def process_cpu_seconds(pid):
    """CPU time of a running process, all its threads (the kernel's per-process CPU clock)."""
    return time.clock_gettime(((~pid) << 3) | 2)


def children_cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def cli_lines(tsv):
    """Lines of a tesseract TSV: (text, (x0, y0, x1, y1)) in pixels."""
    lines = {}
    for row in tsv.splitlines()[1:]:
        cols = row.split("\t")
        if len(cols) < 12 or cols[0] != "5" or not cols[11].strip():
            continue
        key = tuple(cols[1:5])
        left, top, width, height = map(int, cols[6:10])
        words, box = lines.get(key, ([], None))
        words.append(cols[11])
        b = (left, top, left + width, top + height)
        box = b if box is None else (min(box[0], b[0]), min(box[1], b[1]), max(box[2], b[2]),
                                     max(box[3], b[3]))
        lines[key] = (words, box)
    return [(" ".join(w), b) for w, b in lines.values()]


def run_cli(path, threads=None):
    """One run of the command line: wall ms, CPU ms and its lines."""
    env = dict(os.environ, OMP_THREAD_LIMIT=str(threads)) if threads else None
    cpu = children_cpu_seconds()
    start = time.perf_counter()
    out = subprocess.run(["tesseract", path, "stdout", "-c", "tessedit_create_tsv=1"],
                         capture_output=True, text=True, check=True, env=env).stdout
    wall = (time.perf_counter() - start) * 1000
    return wall, (children_cpu_seconds() - cpu) * 1000, cli_lines(out)


def run_in_process(tool, path, scale):
    out = subprocess.run([tool, "--level", "accurate", "--runs", "1", "--scale", str(scale), path],
                         capture_output=True, text=True, check=True).stdout
    result = json.loads(out.splitlines()[-1])
    if "error" in result:
        raise RuntimeError(f"{path}: {result['error']}")
    return result.get("layoutFallbacks", 0)


class Helper:
    def __init__(self, binary, client, env=None):
        self.client = client
        self.home = tempfile.mkdtemp(prefix="ocr-bench-")
        env = dict(os.environ, **(env or {}), XDG_DATA_HOME=os.path.join(self.home, "data"),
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

    def recognize(self, path, scale):
        """One request: round-trip ms, the helper's CPU ms for it, the reply."""
        cpu = process_cpu_seconds(self.process.pid)
        result = self.request(["--scale", str(scale), path])
        cpu = (process_cpu_seconds(self.process.pid) - cpu) * 1000
        if not result or "reply" not in result:
            raise RuntimeError(f"{path}: {result}")
        return result["ms"], cpu, result["reply"]

    @staticmethod
    def lines(reply):
        texts = (reply.get("text") or "").split("\n") if reply.get("text") else []
        rects = reply.get("lineRects") or []
        lines = []
        for i, text in enumerate(texts):
            r = rects[i] if i < len(rects) and rects[i] else {"x": 0, "y": 1, "width": 0, "height": 0}
            lines.append((text, (r["x"], 1 - r["y"] - r["height"], r["x"] + r["width"], 1 - r["y"])))
        return lines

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
# command line's reading are cut the same way, so a long document scores what it is allowed to
# return.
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
        self.partial = data.get("partial", False)
        self.code = bool({"code", "terminal"} & set(data.get("tags", [])))
        lines = [(l["text"], tuple(l["box"])) for l in data["lines"]]
        truth = [t for t, _ in lines] if self.partial else within_budget(ocr_score.screen_order(lines))
        self.truth = dict(data, lines=[{"text": t} for t in truth])
        self.truth_lines = truth

    def score(self, lines, normalised):
        """Edit distance and length, and the truth's lines whole (all, and those with ' = ')."""
        if not normalised:
            w, h = self.width, self.height
            lines = [(t, (b[0] / w, b[1] / h, b[2] / w, b[3] / h)) for t, b in lines]
        ordered = within_budget(ocr_score.screen_order(lines))
        if self.partial:
            d, n = ocr_score.matched(self.truth_lines, ordered)
        else:
            d, n = ocr_score.score(self.truth, "\n".join(ordered))
        whole = ocr_score.whole_lines(self.truth_lines, ordered)
        kept = [t for t in self.truth_lines if ocr_score.normalize(t)]
        equals = [w for t, w in zip(kept, whole) if self.code and " = " in ocr_score.normalize(t)]
        return {"d": d, "n": n, "whole": sum(whole), "lines": len(whole),
                "eqWhole": sum(equals), "eqLines": len(equals)}


def measure_set(label, folder, args, helper):
    names = sorted(f[:-5] for f in os.listdir(folder)
                   if f.endswith(".json") and os.path.exists(os.path.join(folder, f[:-5] + ".png")))
    if args.only:
        names = [n for n in names if n in args.only]
    rows = []
    for number, name in enumerate(names, 1):
        print(f"{label}: {name} ({number}/{len(names)})", file=sys.stderr, flush=True)
        sample = Sample(folder, name)
        times = {"cli": [], "cli1": [], "ours": []}
        cpu = {"cli1": [], "ours": []}
        last = {}
        if helper:
            helper.recognize(sample.path, sample.scale)  # its first sight of the image, not counted
        for _ in range(args.runs):
            wall, _, last["cli"] = run_cli(sample.path)
            times["cli"].append(wall)
            wall, cpu_ms, last["cli1"] = run_cli(sample.path, 1)
            times["cli1"].append(wall)
            cpu["cli1"].append(cpu_ms)
            if helper:
                wall, cpu_ms, reply = helper.recognize(sample.path, sample.scale)
                times["ours"].append(wall)
                cpu["ours"].append(cpu_ms)
                last["ours"] = Helper.lines(reply)
        row = {"name": name, "megapixels": sample.width * sample.height / 1e6}
        for reader in ("cli", "cli1", "ours"):
            if not times[reader]:
                continue
            row[reader] = sample.score(last[reader], reader == "ours")
            row[reader]["ms"] = statistics.median(times[reader])
            if reader in cpu:
                row[reader]["cpu"] = statistics.median(cpu[reader])
        row["fallbacks"] = run_in_process(args.bench_tool, sample.path, sample.scale)
        rows.append(row)
    return rows


def share(part, whole):
    return part / whole if whole else float("nan")


def print_table(title, rows, partial):
    error = "match" if partial else "CER"
    head = (f"{'image':30s} {'CLI ms':>6s} {'CLI1 ms':>7s} {'ours ms':>7s} {'/CLI':>5s} {'/CLI1':>5s}  "
            f"{'CLI1 cpu':>8s} {'our cpu':>7s} {'cpu/':>5s}  {'CLI ' + error:>9s} {'our ' + error:>9s} "
            f"{'ratio':>5s}  {'whole CLI':>9s} {'ours':>6s} {'fb':>3s}")
    print()
    print(f"== {title}: {len(rows)} images")
    if not rows:
        return
    print(head)
    print("-" * len(head))
    rate = lambda m: m["d"] / max(m["n"], 1)
    # Against a reading without errors any error is no ratio at all.
    ratio = lambda ours, cli: f"{ours / cli:5.2f}" if cli else ("    -" if ours else " 1.00")
    for r in rows:
        c, c1, o = r["cli"], r["cli1"], r["ours"]
        print(f"{r['name'][:30]:30s} {c['ms']:6.0f} {c1['ms']:7.0f} {o['ms']:7.0f} "
              f"{o['ms'] / c['ms']:5.2f} {o['ms'] / c1['ms']:5.2f}  {c1['cpu']:8.0f} {o['cpu']:7.0f} "
              f"{o['cpu'] / c1['cpu']:5.2f}  {rate(c):9.2%} {rate(o):9.2%} "
              f"{ratio(rate(o), rate(c))}  {share(c['whole'], c['lines']):9.1%} "
              f"{share(o['whole'], o['lines']):6.1%} {r['fallbacks']:3d}")
    total = lambda reader, field: sum(r[reader][field] for r in rows)
    median = lambda values: statistics.median(values)
    tc, to = total("cli", "d") / max(total("cli", "n"), 1), total("ours", "d") / max(total("ours", "n"), 1)
    print("-" * len(head))
    print(f"{'total (medians; sums)':30s} {median([r['cli']['ms'] for r in rows]):6.0f} "
          f"{median([r['cli1']['ms'] for r in rows]):7.0f} {median([r['ours']['ms'] for r in rows]):7.0f} "
          f"{median([r['ours']['ms'] / r['cli']['ms'] for r in rows]):5.2f} "
          f"{median([r['ours']['ms'] / r['cli1']['ms'] for r in rows]):5.2f}  "
          f"{median([r['cli1']['cpu'] for r in rows]):8.0f} {median([r['ours']['cpu'] for r in rows]):7.0f} "
          f"{median([r['ours']['cpu'] / r['cli1']['cpu'] for r in rows]):5.2f}  {tc:9.2%} {to:9.2%} "
          f"{to / max(tc, 1e-9):5.2f}  {share(total('cli', 'whole'), total('cli', 'lines')):9.1%} "
          f"{share(total('ours', 'whole'), total('ours', 'lines')):6.1%} "
          f"{sum(r['fallbacks'] for r in rows):3d}")
    eq_cli, eq_ours, eq_all = total("cli", "eqWhole"), total("ours", "eqWhole"), total("ours", "eqLines")
    print(f"code and terminal lines with ' = ' whole: CLI {eq_cli}/{eq_all} ({share(eq_cli, eq_all):.1%}), "
          f"ours {eq_ours}/{eq_all} ({share(eq_ours, eq_all):.1%})")
    worst = max(rows, key=lambda r: rate(r["ours"]) - rate(r["cli"]))
    print(f"largest {error} excess over the CLI: {worst['name']} "
          f"{(rate(worst['ours']) - rate(worst['cli'])) * 100:+.2f} points; images with an area left to "
          f"Tesseract's layout: {sum(1 for r in rows if r['fallbacks'])} of {len(rows)}")


def cpu_per_megapixel(helper, tool, sample_path, scale, runs, folder):
    """Helper CPU ms per megapixel on a capture and on the same capture 2 x 2 times over."""
    large = os.path.join(folder, "cpu-per-mp-8mp.png")
    subprocess.run([tool, "--tile", "2", sample_path, large], check=True)
    result = {}
    for label, path in (("2mp", sample_path), ("8mp", large)):
        size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True)
        width, height = (int(v) for v in size.stdout.split()) if size.returncode == 0 else (0, 0)
        helper.recognize(path, scale)
        cpus = [helper.recognize(path, scale)[1] for _ in range(runs)]
        result[label] = (statistics.median(cpus), width * height / 1e6)
    os.remove(large)
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--set", action="append", default=[], metavar="LABEL=FOLDER",
                        help="a set of samples to measure; repeat for several (each its own table)")
    parser.add_argument("--bench-tool", required=True, help="ocr-recognizer-bench")
    parser.add_argument("--client", required=True, help="ocr-helper-client")
    parser.add_argument("--helper", required=True, help="OstrelOCRHelper")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--only", nargs="*", help="sample names to run (default: all)")
    parser.add_argument("--cpu-sample", help="a 2 MP capture for the CPU per megapixel figure")
    args = parser.parse_args()
    sets = [tuple(s.split("=", 1)) for s in args.set]
    if not sets or any(len(s) != 2 for s in sets):
        parser.error("give at least one --set LABEL=FOLDER")

    helper = Helper(args.helper, args.client)
    rss_after_warmup = helper.memory_kb("VmRSS")
    if helper.state != "accurateReady":
        print(f"warning: helper state {helper.state}", file=sys.stderr)
    results = []
    per_mp = None
    try:
        for label, folder in sets:
            folder = os.path.abspath(folder)
            rows = measure_set(label, folder, args, helper)
            partial = bool(rows) and Sample(folder, rows[0]["name"]).partial
            results.append((label, folder, rows, partial))
        if args.cpu_sample:
            try:
                per_mp = cpu_per_megapixel(helper, args.bench_tool, args.cpu_sample, 1, args.runs,
                                           tempfile.gettempdir())
            except (subprocess.CalledProcessError, RuntimeError) as error:
                # The tables above are still worth printing.
                print(f"CPU per megapixel not measured: {error}", file=sys.stderr)
        peak = helper.memory_kb("VmHWM")
    finally:
        helper.stop()

    print(f"ours = OstrelOCRHelper over its socket; CLI = tesseract with its default threads, "
          f"CLI1 = the same with OMP_THREAD_LIMIT=1; ms = median of {args.runs} warm runs, interleaved; "
          f"cpu = CPU ms per image (median); ratios = median of the per-image ratios; fb = areas "
          f"left to Tesseract's layout; truth and every reading cut to the first {CHARACTER_BUDGET} "
          f"characters in screen order")
    for label, folder, rows, partial in results:
        print_table(f"{label} ({folder})" + (" [partial truth: 'match' scores each truth line "
                                             "against its best match]" if partial else ""), rows,
                    partial)
    every = [r for _, _, rows, _ in results for r in rows]
    if every:
        lines = sum(r["ours"]["lines"] for r in every)
        whole = sum(r["ours"]["whole"] for r in every)
        eq_lines = sum(r["ours"]["eqLines"] for r in every)
        eq_whole = sum(r["ours"]["eqWhole"] for r in every)
        print()
        print(f"all sets: lines whole ours {share(whole, lines):.1%} ({whole}/{lines}), CLI "
              f"{share(sum(r['cli']['whole'] for r in every), lines):.1%}; code and terminal lines "
              f"with ' = ' whole ours {share(eq_whole, eq_lines):.1%} ({eq_whole}/{eq_lines}); "
              f"median latency ours/CLI {statistics.median(r['ours']['ms'] / r['cli']['ms'] for r in every):.2f}, "
              f"ours/CLI1 {statistics.median(r['ours']['ms'] / r['cli1']['ms'] for r in every):.2f}; "
              f"CPU ours/CLI1 {statistics.median(r['ours']['cpu'] / r['cli1']['cpu'] for r in every):.2f}")
    if per_mp:
        (small_cpu, small_mp), (large_cpu, large_mp) = per_mp["2mp"], per_mp["8mp"]
        if small_mp and large_mp:
            print(f"helper CPU per megapixel: {small_cpu / small_mp:.0f} ms/MP at {small_mp:.1f} MP, "
                  f"{large_cpu / large_mp:.0f} ms/MP at {large_mp:.1f} MP (the same capture 2 x 2): "
                  f"ratio {(large_cpu / large_mp) / (small_cpu / small_mp):.2f}")
    print(f"helper resident memory, one client: after warm-up {rss_after_warmup / 1024:.0f} MB, "
          f"peak {peak / 1024:.0f} MB")


if __name__ == "__main__":
    main()
