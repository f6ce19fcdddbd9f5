#!/usr/bin/env python3
"""The browser edition's figures, measured in headless Chromium on the built
page served from 127.0.0.1 (make bench-web). It prints them and asserts
nothing; the targets are: the title within 1.5 s of loading the page, the
main thread busy during the fire at most twice as long as on a reference
page (one xterm.js changing one cell at 70 Hz), on a desktop and on a phone
at device pixel ratios 1 to 3, a key echoed within 16 ms, the JavaScript
heap as flat across tests, and the page's folder at most 3 MB."""

import os
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from webpage import WEB_DIR, Keys, Page  # noqa: E402

LOADS = 5
FIRE_SECONDS = 5.0
ROUNDS = 3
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


def busy_share(page, seconds):
    """The main thread's busy share over the next seconds, by the DevTools
    protocol's task durations."""
    page.driver.execute_cdp_cmd("Performance.enable", {})

    def sample():
        values = {m["name"]: m["value"]
                  for m in page.driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]}
        return values["TaskDuration"], values["Timestamp"]
    busy0, t0 = sample()
    time.sleep(seconds)
    busy1, t1 = sample()
    return (busy1 - busy0) / (t1 - t0), t1 - t0


def fire_busy():
    """The fire: its share, its steps and the pictures drawn a second, and
    the font size the page fitted (the reference is drawn at the same)."""
    page = Page(query="")
    try:
        page.wait_for_text(1, "Sinometer v2.69B", 20)
        time.sleep(1.0)
        counts = "return [Module.snmIntroSteps, Module.snmFireDraws, window.terminal.options.fontSize]"
        steps0, draws0, font = page.driver.execute_script(counts)
        busy, seconds = busy_share(page, FIRE_SECONDS)
        steps1, draws1, _ = page.driver.execute_script(counts)
        page.send(Keys.ESCAPE)
        return busy, (steps1 - steps0) / seconds, (draws1 - draws0) / seconds, font
    finally:
        page.close()


def reference_busy(font):
    """One xterm.js changing one cell 70 times a second, at the game's font
    size, in a folder of its own beside the page's files."""
    folder = tempfile.mkdtemp(prefix="snm-reference-")
    try:
        shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "web_reference.html"),
                    os.path.join(folder, "index.html"))
        for name in ("xterm.js", "xterm.css", "addon-canvas.js"):
            shutil.copy(os.path.join(WEB_DIR, name), folder)
        page = Page(query="?%s" % font, folder=folder, ready="return !!window.terminal")
        try:
            time.sleep(1.0)
            steps0 = page.driver.execute_script("return window.steps")
            busy, seconds = busy_share(page, FIRE_SECONDS)
            steps1 = page.driver.execute_script("return window.steps")
            return busy, (steps1 - steps0) / seconds
        finally:
            page.close()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


# A phone held sideways, with its touch screen, at each device pixel ratio.
PHONE = (844, 390)
PHONE_RATIOS = (1, 2, 3)


def phone_fire_and_reference(ratio):
    """The fire on the phone at this ratio, then the reference page on the
    same phone at the fire's font size: the two busy shares."""
    page = Page(query="")
    try:
        page.emulate_phone(*PHONE, ratio=ratio)
        page.load("")
        page.wait_for_text(1, "Sinometer v2.69B", 20)
        time.sleep(1.0)
        font = page.driver.execute_script("return window.terminal.options.fontSize")
        fire, _ = busy_share(page, FIRE_SECONDS)
    finally:
        page.close()
    folder = tempfile.mkdtemp(prefix="snm-reference-")
    try:
        shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "web_reference.html"),
                    os.path.join(folder, "index.html"))
        for name in ("xterm.js", "xterm.css", "addon-canvas.js"):
            shutil.copy(os.path.join(WEB_DIR, name), folder)
        page = Page(query="?%s" % font, folder=folder, ready="return !!window.terminal")
        try:
            page.emulate_phone(*PHONE, ratio=ratio)
            page.load("?%s" % font)
            time.sleep(1.0)
            reference, _ = busy_share(page, FIRE_SECONDS)
        finally:
            page.close()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return fire, reference


# The JavaScript heap after forced garbage collection, in MB.
def heap_mb(page):
    page.cdp("HeapProfiler.enable")
    for _ in range(2):
        page.cdp("HeapProfiler.collectGarbage")
        time.sleep(0.2)
    return page.cdp("Runtime.getHeapUsage")["usedSize"] / 1e6


def press(page, text):
    """Keys as the keyboard gives them to the page (the DevTools protocol's
    key events): no driver's element lookups, which the driver keeps in
    the page for the whole session."""
    for ch in text:
        key = {"\r": "Enter", " ": " "}.get(ch, ch)
        page.cdp("Input.dispatchKeyEvent", {"type": "keyDown", "key": key, "text": ch,
                                              "windowsVirtualKeyCode": 13 if ch == "\r" else ord(ch.upper())})
        page.cdp("Input.dispatchKeyEvent", {"type": "keyUp", "key": key,
                                              "windowsVirtualKeyCode": 13 if ch == "\r" else ord(ch.upper())})


def heap_across_tests(tests=2):
    """The heap at the title, and again after each 1500-question test played
    to its end and left with P."""
    page = Page()
    figures = []
    try:
        page.wait_for_text(2, "WELCOME TO THE")
        figures.append(heap_mb(page))
        for _ in range(tests):
            press(page, "\r")
            for wait, typed in (("Please select test to run:", "7"), ("Entered for your answer? (Y/N)", "n"),
                                ("How many people", "1"), ("customized keys", "n")):
                page.wait_for_text_anywhere(wait)
                press(page, typed)
            page.wait_for_row_starting("1. ")
            press(page, "n" * 1500)
            page.wait_for_text_anywhere("You have finished the purity test", 120)
            for _ in range(100):
                text = page.text()
                if "Press Q to quit the SNM" in text:
                    break
                press(page, "X\r" if "enter your name" in text else " ")
                time.sleep(0.1)
            press(page, "p")
            page.wait_for_text(2, "WELCOME TO THE")
            figures.append(heap_mb(page))
    finally:
        page.close()
    return figures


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
    for root, _, files in sorted(os.walk(WEB_DIR)):
        for name in sorted(files):
            path = os.path.join(root, name)
            print("  %-26s %8d" % (os.path.relpath(path, WEB_DIR), os.path.getsize(path)))

    inbuffer, drawn = title_times()
    print("Title after loading the page (%d loads, the first with an empty cache; target 1.5 s):" % LOADS)
    print("  in the terminal: first %.0f ms, %s" % (inbuffer[0], ms(inbuffer)))
    print("  drawn:           first %.0f ms, %s" % (drawn[0], ms(drawn)))

    # The fire and the reference page in turns, ROUNDS of each.
    fires, references = [], []
    for _ in range(ROUNDS):
        fires.append(fire_busy())
        references.append(reference_busy(fires[-1][3]))
    print("Main thread busy during the fire, beside the reference page (one xterm.js changing one cell"
          " at 70 Hz, the same font size), %d rounds of %.0f s each (target: at most twice the reference):"
          % (ROUNDS, FIRE_SECONDS))
    for (busy, steps, draws, _), (ref, ref_steps) in zip(fires, references):
        print("  the fire %.1f%% (%.1f steps and %.1f pictures drawn a second), the reference %.1f%%"
              " (%.1f changes a second): %.2f times" % (100 * busy, steps, draws, 100 * ref, ref_steps, busy / ref))
    fire_median = statistics.median(f[0] for f in fires)
    ref_median = statistics.median(r[0] for r in references)
    print("  median: the fire %.1f%%, the reference %.1f%%: %.2f times" %
          (100 * fire_median, 100 * ref_median, fire_median / ref_median))

    print("Main thread busy during the fire on a phone (%d x %d, touch) beside the reference page on the"
          " same phone, at each device pixel ratio (target: at most twice the reference):" % PHONE)
    for ratio in PHONE_RATIOS:
        fire, reference = phone_fire_and_reference(ratio)
        print("  ratio %d: the fire %.1f%%, the reference %.1f%%: %.2f times" %
              (ratio, 100 * fire, 100 * reference, fire / reference))

    heaps = heap_across_tests()
    print("JavaScript heap after garbage collection, at the title and after each 1500-question test"
          " (keys as the keyboard gives them; target: flat):")
    print("  " + ", ".join("%.2f MB" % h for h in heaps) +
          "; %+.1f kB from the first test's end to the second's" % (1000 * (heaps[-1] - heaps[-2])))

    written, parsed, shown = echo_times()
    print("Key echo, keydown to the answer on screen (%d keys; target 16 ms):" % len(shown))
    print("  written by the game: %s" % ms(written))
    print("  in the terminal:     %s" % ms(parsed))
    print("  drawn by xterm.js:   %s" % ms(shown))


if __name__ == "__main__":
    main()
