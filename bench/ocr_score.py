#!/usr/bin/env python3
"""Character error rate (CER) of OCR text against a screenshot's truth (NAME.json).

The truth is the sample's lines joined by line breaks; the OCR text is taken as it comes.
Both sides are normalised alike before comparing: Unicode NFKC, typographic quotes, dashes,
the minus sign and the ellipsis written in ASCII, every run of white space (line breaks too)
one space, no space at either end. CER = edit distance (insertions, deletions and
substitutions, one each) / length of the normalised truth; over several samples, the summed
distances over the summed lengths.

"Lines whole": the share of the truth's lines that some single line of the OCR text holds, with
an edit distance of at most a tenth of the truth line's length (the OCR line may hold more, such
as a line number or the next cell of a row; a line broken into pieces is not whole).

  ocr_score.py SAMPLE.json OCR.txt       OCR.txt may be - for standard input
  ocr_score.py --dir DIR RESULTS.json    RESULTS.json: {"NAME.png" or "NAME": text or [lines]};
                                         every sample in DIR is scored, a missing one as empty
"""
import glob
import json
import os
import sys
import unicodedata

_ASCII = {
    "'": "\u2018\u2019\u201a\u201b\u2032",
    '"': "\u201c\u201d\u201e\u201f\u2033\u00ab\u00bb",
    "-": "\u2010\u2011\u2012\u2013\u2014\u2015\u2212",
    "...": "\u2026",
}
_FOLD = str.maketrans({ch: plain for plain, chars in _ASCII.items() for ch in chars})


def normalize(text):
    """The form both sides are compared in."""
    return " ".join(unicodedata.normalize("NFKC", text).translate(_FOLD).split())


def _myers(pattern, text, free_start):
    """Edit distances of `pattern` against `text`, one text character at a time.

    Bit-vector form of the dynamic programme (Myers): the pattern's column of the table is kept
    as two bit masks of +1 and -1 steps, and each character of the text updates the whole column
    with a handful of integer operations (Python's integers hold any length). With
    `free_start` the top row stays zero, so a match may begin anywhere in the text. Returns
    the distance after the whole text and the smallest distance met on the way."""
    length = len(pattern)
    where = {}
    for position, ch in enumerate(pattern):
        where[ch] = where.get(ch, 0) | (1 << position)
    everything = (1 << length) - 1
    last = 1 << (length - 1)
    up, down = everything, 0  # vertical steps of +1 and -1
    distance = best = length
    carry = 0 if free_start else 1
    for ch in text:
        match = where.get(ch, 0)
        column = match | down
        diagonal = (((match & up) + up) ^ up) | match
        right_up = down | ~(diagonal | up)
        right_down = up & diagonal
        if right_up & last:
            distance += 1
        elif right_down & last:
            distance -= 1
        right_up = (right_up << 1) | carry
        right_down <<= 1
        up = (right_down | ~(column | right_up)) & everything
        down = right_up & column & everything
        best = min(best, distance)
    return distance, best


def levenshtein(first, second):
    """Edit distance of two strings."""
    text, pattern = (first, second) if len(first) >= len(second) else (second, first)
    if not pattern:
        return len(text)
    return _myers(pattern, text, free_start=False)[0]


def best_match(pattern, text):
    """Smallest edit distance between `pattern` and any substring of `text`."""
    if not pattern:
        return 0
    return _myers(pattern, text, free_start=True)[1]


def whole_lines(truth_lines, ocr_lines, tolerance=0.1):
    """For each truth line (normalised, empty ones left out): whether one OCR line holds it whole."""
    ocr = [normalize(line) for line in ocr_lines]
    ocr = [line for line in ocr if line]
    found = []
    for truth in truth_lines:
        truth = normalize(truth)
        if not truth:
            continue
        allowed = int(tolerance * len(truth))
        found.append(any(best_match(truth, line) <= allowed for line in ocr
                         if len(line) + allowed >= len(truth)))
    return found


def matched(truth_lines, ocr_lines):
    """(summed distance, summed length) of each truth line to its best match in the OCR lines.

    For a partial truth (only some of the window's text is known): the OCR lines may hold more,
    and what the truth does not hold costs nothing."""
    ocr = [normalize(line) for line in ocr_lines]
    distance = length = 0
    for truth in truth_lines:
        truth = normalize(truth)
        if not truth:
            continue
        length += len(truth)
        distance += min([best_match(truth, line) for line in ocr] or [len(truth)])
    return distance, length


def truth_text(sample):
    return "\n".join(line["text"] for line in sample["lines"])


def score(sample, ocr_text):
    """(edit distance, length of the normalised truth) of one sample and its OCR text."""
    truth = normalize(truth_text(sample))
    return levenshtein(truth, normalize(ocr_text)), len(truth)


def cer(sample, ocr_text):
    distance, length = score(sample, ocr_text)
    return distance / length if length else float(distance > 0)


def screen_order(lines):
    """[(text, (x0, y0, x1, y1))], top-left origin -> the texts top to bottom, then left to right.

    A line joins the row above it when each one's vertical centre lies inside the other."""
    centre = lambda box: (box[1] + box[3]) / 2
    rows = []
    for text, box in sorted(lines, key=lambda line: (line[1][1], line[1][0])):
        first = rows[-1][0][1] if rows else None
        if first and first[1] <= centre(box) <= first[3] and box[1] <= centre(first) <= box[3]:
            rows[-1].append((text, box))
        else:
            rows.append([(text, box)])
    return [text for row in rows for text, _ in sorted(row, key=lambda line: line[1][0])]


def _read(path):
    if path == "-":
        return sys.stdin.read()
    with open(path, encoding="utf-8") as f:
        return f.read()


def _name(path):
    return os.path.splitext(os.path.basename(path))[0]


def _score_folder(folder, results_path):
    results = {}
    for key, value in json.loads(_read(results_path)).items():
        results[_name(key)] = "\n".join(value) if isinstance(value, list) else value
    paths = sorted(glob.glob(os.path.join(folder, "*.json")))
    samples = [(p, json.loads(_read(p))) for p in paths]
    samples = [(p, s) for p, s in samples if isinstance(s, dict) and "lines" in s]
    if not samples:
        sys.exit(f"no sample JSON files in {folder}")
    total_distance = total_length = 0
    for path, sample in samples:
        name = _name(sample.get("image", path))
        text = results.pop(name, None)
        distance, length = score(sample, text or "")
        total_distance += distance
        total_length += length
        missing = "  (missing)" if text is None else ""
        print(f"{name:32s} CER {distance / max(length, 1):7.2%}  ({distance}/{length}){missing}")
    for name in sorted(results):
        print(f"warning: no sample for result {name!r}", file=sys.stderr)
    print(f"{'total':32s} CER {total_distance / max(total_length, 1):7.2%}  "
          f"({total_distance}/{total_length})")


def main(argv):
    if len(argv) == 3 and argv[0] == "--dir":
        _score_folder(argv[1], argv[2])
    elif len(argv) == 2 and not argv[0].startswith("-"):
        distance, length = score(json.loads(_read(argv[0])), _read(argv[1]))
        print(f"CER {distance / max(length, 1):.2%}  ({distance}/{length})")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
