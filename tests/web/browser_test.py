#!/usr/bin/env python3
"""The web build as a player meets it, in Chromium headless: the lobby, stage 1 won with one
shot by pointer events on the canvas, home again, then a reload that must find the progress in
IndexedDB. The lobby and the stage are compared with the native headless game's screenshots of
the same moments. Exits non-zero on any failure; figures go to OUT/report.json.

  browser_test.py --site build/web/site --native build/tavrin --out build/web/test
"""

import argparse
import base64
import functools
import http.server
import json
import os
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp import Browser  # noqa: E402

# The lobby's stage 1, from the start screen: PLAY opens the stage panel, the arrow pages back
# to the first page, the first slot opens the stage; one arrow frees the captive; the success
# panel's home button returns to the lobby. Reference-screen pixels, as in the native scripts.
PLAY, PAGE_BACK, STAGE_ONE = (720, 370), (80, 370), (200, 210)
AIM_FROM, AIM_TO = (700, 300), (566.35, 327.36)
HOME = (440, 555)


def read_png(path):
    """RGB rows of an 8-bit RGB or RGBA PNG (what Chromium and the game write)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
            depth, colour = body[8], body[9]
            assert depth == 8 and colour in (2, 6), f"{path}: unsupported PNG ({depth}-bit, colour {colour})"
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line) if channels == 3 else bytes(v for j, v in enumerate(line) if j % 4 != 3))
        prev = line
    return width, height, rows


def compare(a_path, b_path):
    """Mean absolute difference per channel (0-255) and the share of pixels whose largest
    channel difference is above 32, i.e. that a player would see as different."""
    wa, ha, a = read_png(a_path)
    wb, hb, b = read_png(b_path)
    assert (wa, ha) == (wb, hb), f"sizes differ: {a_path} {wa}x{ha}, {b_path} {wb}x{hb}"
    total = differing = 0
    for ra, rb in zip(a, b):
        for x in range(0, len(ra), 3):
            d = max(abs(ra[x] - rb[x]), abs(ra[x + 1] - rb[x + 1]), abs(ra[x + 2] - rb[x + 2]))
            total += abs(ra[x] - rb[x]) + abs(ra[x + 1] - rb[x + 1]) + abs(ra[x + 2] - rb[x + 2])
            differing += d > 32
    pixels = wa * ha
    return {"mean_abs_diff": round(total / (pixels * 3), 3), "pixels_differing_pct": round(100 * differing / pixels, 3)}


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


# The same picture, drawn by the same software renderer from the same rasterised art: what
# differs is a clock's digits, an animation a frame apart, edges the prerendered art scales.
MAX_PIXELS_DIFFERING_PCT = 2.0
MAX_MEAN_ABS_DIFF = 3.0


def close_enough(figures, what):
    assert figures["pixels_differing_pct"] <= MAX_PIXELS_DIFFERING_PCT and \
        figures["mean_abs_diff"] <= MAX_MEAN_ABS_DIFF, f"{what} in the browser differs from the native game: {figures}"


def serve(site):
    handler = functools.partial(QuietHandler, directory=site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def native_screenshot(native, script_lines, seconds, out):
    with tempfile.TemporaryDirectory() as data:
        script = os.path.join(data, "input.txt")
        with open(script, "w") as f:
            f.write("\n".join(script_lines) + "\n")
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        subprocess.run([native, "--headless", "--data-dir", os.path.join(data, "d"), "--input", script,
                        "--seconds", str(seconds), "--screenshot", out], check=True, env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Game:
    """The page and its game, seen through the browser."""

    def __init__(self, browser):
        self.b = browser

    def frames(self):
        return self.b.evaluate("window.Module && Module.calledRun && Module.tavrinFrames ?"
                               " Module.tavrinFrames.frames : 0") or 0

    def dump(self):
        return json.loads(self.b.evaluate("Module.ccall('tavrin_web_dump', 'string')"))

    def scenes(self):
        return [s["name"] for s in self.dump().get("scenes", [])]

    def active(self, scene, path):
        for s in self.dump().get("scenes", []):
            if s["name"] == scene:
                return any(o["path"] == path and o["active"] for o in s["objects"])
        return False

    def wait(self, predicate, timeout, what):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                if predicate():
                    return
            except RuntimeError as e:
                # A page in the middle of loading has no context to ask yet.
                if "navigated" not in str(e) and "context" not in str(e).lower():
                    raise
            time.sleep(0.2)
        raise AssertionError(f"waited {timeout} s for {what}; scenes {self.scenes()}; console:\n" +
                             "\n".join(self.b.console[-20:]))

    def to_page(self, point):
        r = self.b.evaluate("(() => { const r = Module.canvas.getBoundingClientRect();"
                            " return [r.left, r.top, r.width, r.height]; })()")
        return r[0] + point[0] * r[2] / 1280, r[1] + point[1] * r[3] / 720

    def tap(self, point):
        x, y = self.to_page(point)
        self.b.mouse("mouseMoved", x, y, buttons=0)
        self.b.mouse("mousePressed", x, y)
        time.sleep(0.05)
        self.b.mouse("mouseReleased", x, y, buttons=0)

    def shoot(self, start, end):
        x0, y0 = self.to_page(start)
        x1, y1 = self.to_page(end)
        self.b.mouse("mouseMoved", x0, y0, buttons=0)
        self.b.mouse("mousePressed", x0, y0)
        for i in range(1, 11):
            time.sleep(0.01)
            self.b.mouse("mouseMoved", x0 + (x1 - x0) * i / 10, y0 + (y1 - y0) * i / 10)
        time.sleep(0.1)
        self.b.mouse("mouseReleased", x1, y1, buttons=0)

    def saved_and_settled(self):
        return self.b.evaluate("Module.tavrinData.ready && !Module.tavrinData.syncing && !Module.tavrinData.again")

    def prefs(self, folder):
        """The settings store as the page holds it, read with the native SQLite."""
        files = self.b.evaluate("(() => { const out = {}; for (const n of FS.readdir('/data')) {"
                                " if (n.startsWith('prefs.db')) { const d = FS.readFile('/data/' + n);"
                                " let s = ''; for (let i = 0; i < d.length; i += 0x8000)"
                                " s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));"
                                " out[n] = btoa(s); } } return out; })()")
        assert "prefs.db" in files, f"no settings store in the page's data folder: {sorted(files)}"
        os.makedirs(folder, exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(base64.b64decode(data))
        db = sqlite3.connect(os.path.join(folder, "prefs.db"))
        rows = dict(db.execute("SELECT key, value FROM prefs"))
        db.close()
        return rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--site", required=True)
    ap.add_argument("--native", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    out = lambda name: os.path.join(args.out, name)  # noqa: E731
    report = {}

    server = serve(args.site)
    browser = Browser()
    game = Game(browser)
    try:
        url = f"http://127.0.0.1:{server.server_port}/"
        started = time.monotonic()
        browser.navigate(url)
        game.wait(lambda: game.frames() >= 60 and "Lobby" in game.scenes(), 120, "the lobby")
        report["seconds_to_lobby"] = round(time.monotonic() - started, 2)
        time.sleep(3)  # the lobby's own entrance settles, as in the native shot at 4 s
        clip = browser.evaluate("(() => { const r = Module.canvas.getBoundingClientRect();"
                                " return {x: r.left, y: r.top, width: r.width, height: r.height}; })()")
        browser.screenshot(out("lobby_web.png"), clip)
        native_screenshot(args.native, [], 4, out("lobby_native.png"))
        report["lobby"] = compare(out("lobby_web.png"), out("lobby_native.png"))
        close_enough(report["lobby"], "the lobby")

        game.tap(PLAY)
        game.wait(lambda: game.active("Lobby", "UI/StagePanel"), 15, "the stage panel")
        time.sleep(0.6)
        game.tap(PAGE_BACK)
        time.sleep(0.8)
        game.tap(STAGE_ONE)
        game.wait(lambda: "LevelGame" in game.scenes(), 20, "stage 1")
        time.sleep(1.3)  # the stage's entrance, as the native script waits before its shot
        browser.screenshot(out("stage_web.png"), clip)
        native_screenshot(args.native, ["1.0 press 720 370", "1.05 release", "1.6 press 80 370", "1.65 release",
                                        "2.4 press 200 210", "2.45 release"], 3.75, out("stage_native.png"))
        report["stage"] = compare(out("stage_web.png"), out("stage_native.png"))
        close_enough(report["stage"], "stage 1")

        syncs_before_shot = browser.evaluate("Module.tavrinData.syncs")
        game.shoot(AIM_FROM, AIM_TO)
        time.sleep(8)  # the arrow flies, the captive falls free, the success panel counts up
        browser.screenshot(out("won_web.png"), clip)
        game.wait(game.saved_and_settled, 20, "the save to IndexedDB")
        # The win's save reached IndexedDB on its own, with the page open and in view.
        assert browser.evaluate("Module.tavrinData.syncs") > syncs_before_shot, "the win was not written to IndexedDB"
        won = game.prefs(out("prefs-after-win"))
        stars = int(won.get("DB_USER_LEVEL_STAR_1", 0))
        assert stars >= 1, f"stage 1 not won: DB_USER_LEVEL_STAR_1 is {won.get('DB_USER_LEVEL_STAR_1')}"
        report["stars_after_win"] = stars
        game.tap(HOME)
        game.wait(lambda: "Lobby" in game.scenes() and "LevelGame" not in game.scenes(), 20, "the lobby again")
        time.sleep(1)
        game.wait(game.saved_and_settled, 20, "the save to IndexedDB")
        won = game.prefs(out("prefs-in-lobby"))
        assert won.get("LastStage") == 1, f"the lobby did not note stage 1 as the last one: {won.get('LastStage')!r}"
        report["frames"] = browser.evaluate("Module.tavrinFrames")
        report["indexeddb_syncs"] = browser.evaluate("Module.tavrinData.syncs")

        page_started = browser.evaluate("performance.timeOrigin")
        browser.reload()
        game.wait(lambda: browser.evaluate("performance.timeOrigin") != page_started, 30, "the reloaded page")
        game.wait(lambda: game.frames() >= 60 and "Lobby" in game.scenes(), 120, "the lobby after the reload")
        kept = game.prefs(out("prefs-after-reload"))
        for key in ("DB_USER_LEVEL_STAR_1", "DB_USER_LEVEL_STAR_1_encryption_check", "DB_USER_GOLD", "LastStage"):
            assert kept.get(key) == won.get(key), f"after the reload {key} is {kept.get(key)!r}, was {won.get(key)!r}"
        report["stars_after_reload"] = int(kept["DB_USER_LEVEL_STAR_1"])
        browser.screenshot(out("lobby_after_reload_web.png"), clip)
        errors = [line for line in browser.console if "exception" in line or "Aborted" in line]
        assert not errors, "errors in the page:\n" + "\n".join(errors)
    finally:
        with open(out("console.log"), "w") as f:
            f.write("\n".join(browser.console) + "\n")
        browser.close()
        server.shutdown()
    with open(out("report.json"), "w") as f:
        json.dump(report, f, indent=2)
    print(json.dumps(report, indent=2))
    print(f"web test: passed; screenshots and report in {args.out}")


if __name__ == "__main__":
    try:
        main()
    except AssertionError as e:
        print(f"web test: FAILED: {e}", file=sys.stderr)
        sys.exit(1)
