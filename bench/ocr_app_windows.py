#!/usr/bin/env python3
"""Windows of real programs for the OCR benchmark, rendered now and never committed.

Starts a private X server (Xvfb) with openbox, opens known text in real programs one at a time
(xterm, gedit, kate: whichever are installed), light and dark, at scale 1 and 2, and writes a
screenshot of each window with its frame as NAME.png beside NAME.json in the corpus format. The
truth holds the lines of the text the program shows; the rest of the window (menus, tabs,
status bars) is not in it, so it is marked "partial": scores count only what the truth holds.

  ocr_app_windows.py OUTPUT_FOLDER

Needs Xvfb, openbox, xwininfo (x11-utils) and import (imagemagick); the programs themselves are
optional: `apt-get install xterm gedit kate` adds them.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# Code an editor shows: ` = `, `==`, `->`, `:=`, `//`, underscores and aligned assignments.
CODE = """\
// retry_policy.c: how often a failed upload is tried again
#include "upload_queue.h"

static int next_delay_ms(const struct retry_state *state) {
    int base_delay   = state->base_delay_ms;
    int max_delay    = 30000;
    int attempt_no   = state->attempt + 1;
    if (attempt_no == 1) {
        return base_delay;  // first retry at once
    }
    int delay = base_delay << (attempt_no - 1);
    return delay > max_delay ? max_delay : delay;
}

func drainQueue(q *UploadQueue) error {
    pending := q.snapshot()
    for i := 0; i < len(pending); i++ {
        if pending[i].state == StateFailed {
            pending[i].retries += 1
        }
    }
    return nil
}

def total_bytes(batch_list, page_size=4096):
    used_pages = sum(item.size_kb for item in batch_list)
    return used_pages * page_size  # rounded up
"""

# A terminal session: `ls -la` rows with runs of spaces, and grep output with `==`.
TERMINAL = """\
ada@harbour:~/upload_queue$ ls -la
total 64
drwxr-xr-x  5 ada ada  4096 Mar 18 09:41 .
drwxr-xr-x 12 ada ada  4096 Mar 17 18:02 ..
-rw-r--r--  1 ada ada   220 Mar 18 09:40 .bashrc
drwxr-xr-x  8 ada ada  4096 Mar 18 09:12 .git
-rw-r--r--  1 ada ada 12034 Mar 16 11:15 retry_policy.c
-rw-r--r--  1 ada ada  3310 Mar 16 11:15 upload_queue.h
-rwxr-xr-x  1 ada ada 81275 Mar 18 09:41 upload_daemon
lrwxrwxrwx  1 ada ada    11 Mar 15 08:00 latest -> build_2031
ada@harbour:~/upload_queue$ grep -n "==" retry_policy.c
8:    if (attempt_no == 1) {
19:        if (pending[i].state == StateFailed {
ada@harbour:~/upload_queue$ echo $UPLOAD_DIR
/srv/uploads/spool_area
"""


def lines_of(text):
    return [line.rstrip() for line in text.splitlines() if line.strip()]


class Display:
    """A private X server with a window manager."""

    def __init__(self, width, height, home):
        self.number = next(n for n in range(90, 200) if not os.path.exists(f"/tmp/.X{n}-lock"))
        self.name = f":{self.number}"
        self.server = subprocess.Popen(["Xvfb", self.name, "-screen", "0", f"{width}x{height}x24",
                                        "-nolisten", "tcp"], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        deadline = time.time() + 10
        while not os.path.exists(f"/tmp/.X11-unix/X{self.number}") and time.time() < deadline:
            time.sleep(0.1)
        self.env = dict(os.environ, DISPLAY=self.name, HOME=home, NO_AT_BRIDGE="1",
                        XDG_CONFIG_HOME=os.path.join(home, "config"),
                        XDG_DATA_HOME=os.path.join(home, "data"),
                        XDG_CACHE_HOME=os.path.join(home, "cache"),
                        XDG_RUNTIME_DIR=home)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.manager = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        time.sleep(0.5)

    def window(self, title_part, timeout=20):
        """The id of the top-level window whose title holds `title_part` (once it is shown)."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            tree = subprocess.run(["xwininfo", "-root", "-tree"], env=self.env,
                                  capture_output=True, text=True).stdout
            for row in tree.splitlines():
                row = row.strip()
                if title_part in row and "x" in row.split(")")[-1] and not row.endswith("+-100"):
                    return row.split()[0]
            time.sleep(0.3)
        return None

    def close(self):
        for process in (self.manager, self.server):
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()


def capture(display, command, title_part, output, name, truth_lines, scale, tags, env=None):
    """Starts `command`, waits for its window, writes NAME.png and NAME.json, ends it."""
    program = subprocess.Popen(command, env=dict(display.env, **(env or {})),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    try:
        window = display.window(title_part)
        if not window:
            print(f"{name}: no window appeared", file=sys.stderr)
            return False
        time.sleep(2.5)  # let it finish drawing
        png = os.path.join(output, name + ".png")
        subprocess.run(["import", "-window", window, "-frame", png], env=display.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        size = subprocess.run(["identify", "-format", "%w %h", png], capture_output=True,
                              text=True, check=True).stdout.split()
        width, height = int(size[0]), int(size[1])
        sample = {"image": name + ".png", "width_px": width, "height_px": height, "scale": scale,
                  "css_width": width // scale, "css_height": height // scale,
                  "tags": tags + [f"{scale}x"], "dropped_words": 0, "partial": True,
                  # Boxes are not known: every line is given the whole window.
                  "lines": [{"text": text, "box": [0, 0, 1, 1]} for text in truth_lines]}
        with open(os.path.join(output, name + ".json"), "w", encoding="utf-8") as f:
            json.dump(sample, f, ensure_ascii=False, indent=1)
        return True
    finally:
        try:
            os.killpg(program.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            program.wait(timeout=5)
        except subprocess.TimeoutExpired:
            os.killpg(program.pid, signal.SIGKILL)
        time.sleep(0.5)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    output = sys.argv[1]
    os.makedirs(output, exist_ok=True)
    missing = [tool for tool in ("Xvfb", "openbox", "xwininfo", "import") if not shutil.which(tool)]
    if missing:
        print(f"real program windows skipped: {', '.join(missing)} not installed", file=sys.stderr)
        return
    home = tempfile.mkdtemp(prefix="ocr-apps-")
    written = []
    try:
        code = os.path.join(home, "retry_policy.c")
        notes = os.path.join(home, "retry_policy.txt")  # kate starts no language server for it
        session = os.path.join(home, "session.txt")
        for path, text in ((code, CODE), (notes, CODE), (session, TERMINAL)):
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        for scale in (1, 2):
            display = Display(1400 * scale, 1000 * scale, home)
            try:
                if shutil.which("xterm"):
                    for look, colours in (("light", ["-bg", "white", "-fg", "black"]),
                                          ("dark", ["-bg", "#1d1f21", "-fg", "#d0d3d0"])):
                        name = f"app_xterm_{look}_{scale}x"
                        if capture(display, ["xterm", "-fa", "DejaVu Sans Mono", "-fs",
                                             str(11 * scale), "-geometry", "96x30",
                                             "-T", "ostrel-bench-xterm", *colours, "-e", "sh",
                                             "-c", f"cat {session}; sleep 600"],
                                   "ostrel-bench-xterm", output, name, lines_of(TERMINAL), scale,
                                   ["code", "mono", "terminal"] + (["dark"] if look == "dark" else [])):
                            written.append(name)
                if shutil.which("gedit"):
                    for look in ("light", "dark"):
                        name = f"app_gedit_{look}_{scale}x"
                        env = {"GDK_SCALE": str(scale)}
                        if look == "dark":
                            env["GTK_THEME"] = "Adwaita:dark"
                        if capture(display, ["gedit", "--new-window", code], "retry_policy.c",
                                   output, name, lines_of(CODE), scale,
                                   ["code", "mono"] + (["dark"] if look == "dark" else []), env):
                            written.append(name)
                if shutil.which("kate"):
                    name = f"app_kate_light_{scale}x"
                    if scale == 1:
                        # Kate's very first start keeps its own window size; later ones take
                        # the one asked for.
                        capture(display, ["kate", "-n", notes], "retry_policy.txt", home,
                                "first-start", [], scale, [], {"QT_QPA_PLATFORM": "xcb"})
                    if capture(display, ["kate", "-n", "-qwindowgeometry", "1000x800", notes],
                               "retry_policy.txt", output, name,
                               lines_of(CODE), scale, ["code", "mono"],
                               {"QT_SCALE_FACTOR": str(scale), "QT_QPA_PLATFORM": "xcb"}):
                        written.append(name)
            finally:
                display.close()
    finally:
        shutil.rmtree(home, ignore_errors=True)
    print(f"{len(written)} real program windows written to {output}")


if __name__ == "__main__":
    main()
