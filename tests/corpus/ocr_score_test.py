"""The benchmark's scorer: its edit distance against the plain table algorithm, and the
normalisation both sides of a comparison go through."""
import random
import unittest

import ocr_score


def table_distance(a, b):
    previous = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        current = [i]
        for j, cb in enumerate(b, 1):
            current.append(min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (ca != cb)))
        previous = current
    return previous[-1]


class OcrScoreTest(unittest.TestCase):
    def test_edit_distance_matches_the_table_algorithm(self):
        rng = random.Random(7)
        # Short alphabets make many near matches; lengths cross the 64-bit word boundary.
        for _ in range(500):
            a = "".join(rng.choice("ab c") for _ in range(rng.randint(0, 90)))
            b = "".join(rng.choice("ab cd") for _ in range(rng.randint(0, 90)))
            self.assertEqual(ocr_score.levenshtein(a, b), table_distance(a, b), (a, b))

    def test_normalisation(self):
        cases = [
            ("\u201cQuoted\u201d \u2018single\u2019", "\"Quoted\" 'single'"),
            ("a\u2014b \u2013 c \u2212 1", "a-b - c - 1"),
            ("wait\u2026", "wait..."),
            ("  two\n\nlines\t tabbed ", "two lines tabbed"),
            ("\ufb01ne \uff21", "fine A"),  # NFKC: ligature and full-width letter
        ]
        for text, expected in cases:
            self.assertEqual(ocr_score.normalize(text), expected)

    def test_rate_and_line_breaks(self):
        sample = {"lines": [{"text": "Save changes"}, {"text": "Cancel"}]}
        self.assertEqual(ocr_score.score(sample, "Save changes Cancel"), (0, 19))
        self.assertEqual(ocr_score.score(sample, "Save chanqes\nCancel"), (1, 19))
        self.assertEqual(ocr_score.cer(sample, ""), 1.0)

    def test_screen_order(self):
        lines = [("right", (0.6, 0.10, 0.9, 0.14)), ("below", (0.1, 0.30, 0.4, 0.34)),
                 ("left", (0.1, 0.11, 0.4, 0.15))]
        self.assertEqual(ocr_score.screen_order(lines), ["left", "right", "below"])


if __name__ == "__main__":
    unittest.main()
