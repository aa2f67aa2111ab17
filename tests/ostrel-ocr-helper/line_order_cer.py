"""Character error rate of a helper reply against a sample's truth, both sides read in screen
order (top to bottom, then left to right), so the score does not depend on panel order.

usage: line_order_cer.py SAMPLE.json REPLY.json [--as-returned]   (prints the CER as a fraction)
--as-returned keeps the reply's lines in the order the helper gave them, to check that order.
The scorer is the benchmark's (bench/ocr_score.py).
"""
import json
import os
import sys


def screen_order(lines, height_px):
    # 8-pixel rows, so lines on one visual row compare by their left edge.
    return [text for _, _, text in sorted((int(top * height_px) // 8, left, text) for top, left, text in lines)]


def main(sample_path, reply_path, *options):
    sys.dont_write_bytecode = True  # no __pycache__ in the source tree
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
    import ocr_score as score

    sample = json.load(open(sample_path))
    reply = json.load(open(reply_path))
    height = sample["height_px"]
    truth = screen_order([(l["box"][1], l["box"][0], l["text"]) for l in sample["lines"]], height)
    texts = reply.get("text", "").split("\n") if reply.get("text") else []
    rects = reply.get("lineRects") or [None] * len(texts)
    ours = []
    for text, rect in zip(texts, rects):
        if rect is None:
            ours.append((1.0, 0.0, text))
        else:  # bottom-left origin to top-left
            ours.append((1.0 - rect["y"] - rect["height"], rect["x"], text))
    truth_text = score.normalize("\n".join(truth))
    if "--as-returned" not in options:
        ours = screen_order(ours, height)
    else:
        ours = [text for _, _, text in ours]
    our_text = score.normalize("\n".join(ours))
    print(score.levenshtein(truth_text, our_text) / max(len(truth_text), 1))


if __name__ == "__main__":
    main(*sys.argv[1:])
