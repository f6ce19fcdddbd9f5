#!/usr/bin/env python3
"""The browser edition's figures, measured in headless Chromium on the built
page served from 127.0.0.1 (make bench-web). It prints them and asserts
nothing; the targets are: the title within 1.5 s of loading the page, the
main thread busy at most 15% of the time during the fire, a key echoed
within 16 ms, and the page's folder at most 3 MB."""

import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from webpage import WEB_DIR, Keys, Page  # noqa: E402

LOADS = 5
FIRE_SECONDS = 5.0
ECHO_KEYS = 40

# Notes, from the document's start, when the title first stands in the
# terminal's buffer and when the frame after it has been drawn.
TITLE_WATCH = """
(function () {
  function look() {
    var t = window.terminal;
    var line = t && t.buffer.active.getLine(1);
    if (line && line.translateToString(true).indexOf('WELCOME TO THE') >= 0) {
      window.snmTitleInBuffer = performance.now();
      requestAnimationFrame(function () { window.snmTitleDrawn = performance.now(); });
      return;
    }
    requestAnimationFrame(look);
  }
  requestAnimationFrame(look);
})();
"""

# Each key's time from its keydown to the game's write, to xterm.js having
# parsed it (the echo stands in the terminal's buffer) and to xterm.js
# having drawn it.
ECHO_WATCH = """
window.snmEcho = [];
var pending = null;
document.addEventListener('keydown', function () {
  pending = {down: performance.now()};
  window.snmEcho.push(pending);
}, true);
var write = Module.snmWrite;
Module.snmWrite = function (bytes) {
  if (pending && pending.written === undefined) pending.written = performance.now();
  write(bytes);
};
window.terminal.onWriteParsed(function () {
  if (pending && pending.written !== undefined && pending.parsed === undefined) pending.parsed = performance.now();
});
window.terminal.onRender(function () {
  if (pending && pending.parsed !== undefined && pending.drawn === undefined) pending.drawn = performance.now();
});
"""


def folder_size(path):
    return sum(os.path.getsize(os.path.join(root, f)) for root, _, files in os.walk(path) for f in files)


def ms(values):
    values = sorted(values)
    p95 = values[min(len(values) - 1, int(round(0.95 * (len(values) - 1))))]
    return "median %.1f ms, p95 %.1f ms, max %.1f ms" % (statistics.median(values), p95, values[-1])


def title_times():
    page = Page(before_load=TITLE_WATCH)
    inbuffer, drawn = [], []
    try:
        for i in range(LOADS):
            if i:
                page.reload()
            page.wait_for(lambda: page.driver.execute_script("return window.snmTitleDrawn"), 20)
            inbuffer.append(page.driver.execute_script("return window.snmTitleInBuffer"))
            drawn.append(page.driver.execute_script("return window.snmTitleDrawn"))
    finally:
        page.close()
    return inbuffer, drawn


def fire_busy():
    page = Page(query="")
    try:
        page.wait_for_text(1, "Sinometer v2.69B", 20)
        time.sleep(1.0)
        page.driver.execute_script(
            "window.snmFrames = 0; window.terminal.onRender(function () { window.snmFrames++; });")
        page.driver.execute_cdp_cmd("Performance.enable", {})

        def sample():
            metrics = page.driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]
            values = {m["name"]: m["value"] for m in metrics}
            return values["TaskDuration"], values["Timestamp"]
        busy0, t0 = sample()
        frames0 = page.driver.execute_script("return window.snmFrames")
        steps0 = page.driver.execute_script("return Module.snmIntroSteps")
        time.sleep(FIRE_SECONDS)
        busy1, t1 = sample()
        frames = page.driver.execute_script("return window.snmFrames") - frames0
        steps = page.driver.execute_script("return Module.snmIntroSteps") - steps0
        page.send(Keys.ESCAPE)
        return (busy1 - busy0) / (t1 - t0), frames / (t1 - t0), steps / (t1 - t0)
    finally:
        page.close()


def redraw_floor():
    """What one changed cell a frame costs this browser: the floor under any
    animation here (without a GPU the page is composited in software)."""
    page = Page()
    try:
        page.wait_for_text(2, "WELCOME TO THE")
        page.driver.execute_script(
            "window.snmTick = setInterval(function () {"
            "  window.terminal.write('\\x1b[20;1H' + String.fromCharCode(65 + Math.floor(Math.random() * 26)));"
            "}, 1000 / 70);")
        time.sleep(0.5)
        page.driver.execute_cdp_cmd("Performance.enable", {})

        def sample():
            values = {m["name"]: m["value"]
                      for m in page.driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]}
            return values["TaskDuration"], values["Timestamp"]
        busy0, t0 = sample()
        time.sleep(FIRE_SECONDS)
        busy1, t1 = sample()
        return (busy1 - busy0) / (t1 - t0)
    finally:
        page.close()


def echo_times():
    page = Page()
    try:
        page.wait_for_text(2, "WELCOME TO THE")
        page.send(Keys.ENTER)
        page.wait_for_text(2, "Please select test to run:")
        page.send("3")
        page.wait_for_text_anywhere("Entered for your answer? (Y/N)")
        page.send("n")
        page.wait_for_text_anywhere("How many people")
        page.send("1")
        page.wait_for_text_anywhere("customized keys")
        page.send("n")
        page.wait_for_row_starting("1. ")
        page.driver.execute_script(ECHO_WATCH)
        for i in range(ECHO_KEYS):
            page.send("y" if i % 2 else "n")
            page.wait_for(lambda: page.driver.execute_script(
                "var e = window.snmEcho[window.snmEcho.length - 1]; return e && e.drawn !== undefined"), 5)
            time.sleep(0.1)
        echoes = page.driver.execute_script("return window.snmEcho")
    finally:
        page.close()
    done = [e for e in echoes if "drawn" in e]
    return ([e["written"] - e["down"] for e in done], [e["parsed"] - e["down"] for e in done],
            [e["drawn"] - e["down"] for e in done])


def main():
    if not WEB_DIR:
        sys.exit("SNM_WEB_DIR must name the built page (make bench-web sets it)")
    size = folder_size(WEB_DIR)
    print("Page folder: %d bytes (%.2f MB; target at most 3 MB)" % (size, size / 1048576.0))
    for name in sorted(os.listdir(WEB_DIR)):
        print("  %-26s %8d" % (name, os.path.getsize(os.path.join(WEB_DIR, name))))

    inbuffer, drawn = title_times()
    print("Title after loading the page (%d loads, the first with an empty cache; target 1.5 s):" % LOADS)
    print("  in the terminal: first %.0f ms, %s" % (inbuffer[0], ms(inbuffer)))
    print("  drawn:           first %.0f ms, %s" % (drawn[0], ms(drawn)))

    busy, drawn_rate, step_rate = fire_busy()
    print("Main thread busy during the fire: %.1f%% of %.0f s (target at most 15%%);"
          " %.1f steps of the fire and %.0f frames drawn a second" % (100 * busy, FIRE_SECONDS, step_rate, drawn_rate))
    floor = redraw_floor()
    print("  the same page redrawing one changed cell at 70 Hz: %.1f%% busy" % (100 * floor))

    written, parsed, shown = echo_times()
    print("Key echo, keydown to the answer on screen (%d keys; target 16 ms):" % len(shown))
    print("  written by the game: %s" % ms(written))
    print("  in the terminal:     %s" % ms(parsed))
    print("  drawn by xterm.js:   %s" % ms(shown))


if __name__ == "__main__":
    main()
