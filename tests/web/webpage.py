"""The browser edition in a real, headless Chromium driven by Selenium: the
built page served from 127.0.0.1, the screen read back from xterm.js's
buffer (window.terminal), keys typed as key events into the terminal."""

import functools
import http.server
import json
import os
import shutil
import socket
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.keys import Keys

WEB_DIR = os.environ.get("SNM_WEB_DIR", "")
ARTIFACTS_DIR = os.environ.get("SNM_WEB_ARTIFACTS", "")
CHROMIUM = os.environ.get("SNM_CHROMIUM", "/usr/bin/chromium")
CHROMEDRIVER = os.environ.get("SNM_CHROMEDRIVER", "/usr/bin/chromedriver")

# How long a screen may take to appear: generous, for a loaded machine.
DEFAULT_WAIT = 20.0


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def log_request(self, code="-", size="-"):
        # What was asked and answered, for the tests that count downloads.
        self.server.answered.append((self.path.split("?")[0], int(getattr(code, "value", code))))


class LocalServer:
    """The page's folder served on 127.0.0.1 at a free port."""

    def __init__(self, folder):
        handler = functools.partial(QuietHandler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.httpd.answered = []  # (path, status) of every request, in turn
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, query=""):
        return "http://127.0.0.1:%d/index.html%s" % (self.port, query)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def chromium_options(profile_dir, width=1024, height=720, block_site_data=False):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + profile_dir,
                 "--window-size=%d,%d" % (width, height)]:
        options.add_argument(flag)
    # The sandbox needs an unprivileged user; as root it cannot start.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    if block_site_data:
        # The browser's setting that blocks cookies and site data: IndexedDB,
        # Web Locks and localStorage all refuse.
        options.add_experimental_option("prefs", {"profile.default_content_setting_values.cookies": 2})
    # The DevTools protocol's events (a dialog opening) in the log, and the
    # page's console with its INFO lines.
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    return options


# The 25 rows as text, and one cell's look, read from xterm.js's buffer.
SCREEN_SCRIPT = """
var b = window.terminal.buffer.active, rows = [];
for (var i = 0; i < 25; i++) {
  var line = b.getLine(b.viewportY + i);
  rows.push(line ? line.translateToString(false) : '');
}
return rows;
"""
CELL_SCRIPT = """
var b = window.terminal.buffer.active;
var line = b.getLine(b.viewportY + arguments[1] - 1);
var cell = line && line.getCell(arguments[0] - 1);
if (!cell) return null;
return {ch: cell.getChars(), fg: cell.getFgColor(), bg: cell.getBgColor(),
        fgRgb: cell.isFgRGB() === true || cell.isFgRGB() > 0, blink: cell.isBlink() !== 0};
"""
# The first cell (column, row, character) that blinks and shows a glyph.
FIND_BLINK_SCRIPT = """
var b = window.terminal.buffer.active;
for (var r = 0; r < 25; r++) {
  var line = b.getLine(b.viewportY + r);
  for (var c = 0; line && c < 80; c++) {
    var cell = line.getCell(c);
    if (cell && cell.isBlink() && cell.getChars().trim() !== '') return [c + 1, r + 1, cell.getChars()];
  }
}
return null;
"""


# The page stands and the game has loaded.
GAME_READY = "return !!(window.terminal && window.Module && window.Module.snmType)"


class Page:
    """One browser with its own profile (its own IndexedDB), kept across
    reloads; the page is served from the built folder."""

    def __init__(self, query="?/notitle", width=1024, height=720, before_load=None, block_site_data=False,
                 folder=None, ready=GAME_READY):
        folder = folder or WEB_DIR
        if not folder or not os.path.exists(os.path.join(folder, "index.html")):
            raise RuntimeError("SNM_WEB_DIR must name the built page (make web)")
        self.query = query
        self.ready = ready
        self.profile = tempfile.mkdtemp(prefix="snm-chromium-")
        self.server = LocalServer(folder)
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER),
                                       options=chromium_options(self.profile, width, height, block_site_data))
        self.before_load = before_load
        self.prepare_tab()
        self.load()

    def prepare_tab(self):
        if self.before_load:
            # Runs in every document of the tab before the page's own scripts.
            self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": self.before_load})

    def load(self, query=None):
        self.driver.get(self.server.url(self.query if query is None else query))
        self.wait_for(lambda: self.driver.execute_script(self.ready))

    def reload(self):
        self.driver.refresh()
        self.wait_for(lambda: self.driver.execute_script(self.ready))

    # --- Tabs of the one profile ----------------------------------------------

    def open_tab(self):
        """Opens the page in a new tab of the same browser (the same storage)
        and makes it the one typed into and read; returns its handle."""
        self.driver.switch_to.new_window("tab")
        self.prepare_tab()
        self.load()
        return self.driver.current_window_handle

    def use_tab(self, handle):
        self.driver.switch_to.window(handle)

    def tab(self):
        return self.driver.current_window_handle

    def dialogs_opened(self):
        """The kinds of the JavaScript dialogs that opened since the last call
        (the DevTools protocol's Page.javascriptDialogOpening)."""
        kinds = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message.get("method") == "Page.javascriptDialogOpening":
                kinds.append(message["params"].get("type"))
        return kinds

    def close(self):
        try:
            self.driver.quit()
        finally:
            self.stop_server()
            shutil.rmtree(self.profile, ignore_errors=True)

    def stop_server(self):
        """The page's server stops; the browser keeps what it has."""
        if self.server:
            self.server.close()
            self.server = None

    def cdp(self, command, params=None):
        return self.driver.execute_cdp_cmd(command, params or {})

    def emulate_phone(self, width, height, ratio=3):
        """A phone's screen (CSS pixels) and its touch screen; the page is
        loaded again so that it starts as on the phone."""
        self.cdp("Emulation.setDeviceMetricsOverride",
                 {"width": width, "height": height, "deviceScaleFactor": ratio, "mobile": True})
        self.cdp("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        self.cdp("Emulation.setEmitTouchEventsForMouse", {"enabled": True, "configuration": "mobile"})

    def tap(self, x, y):
        """A finger's tap at (x, y), in CSS pixels of the viewport."""
        point = [{"x": x, "y": y, "id": 1}]
        self.cdp("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": point})
        self.cdp("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def rect(self, selector):
        """The element's box in CSS pixels (left, top, width, height), or None."""
        return self.driver.execute_script(
            "var e = document.querySelector(arguments[0]); if (!e) return null;"
            "var r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height];", selector)

    def tap_element(self, selector):
        left, top, width, height = self.rect(selector)
        self.tap(left + width / 2, top + height / 2)

    def insert_text(self, text):
        """Text as the device's keyboard gives it: input events, no keys."""
        self.cdp("Input.insertText", {"text": text})

    # --- Reading the screen ---------------------------------------------------

    def rows(self):
        return self.driver.execute_script(SCREEN_SCRIPT)

    def row(self, n):
        """Row n (1..25) as its 80 characters."""
        return self.rows()[n - 1]

    def text(self):
        return "\n".join(r.rstrip() for r in self.rows())

    def cell(self, column, row):
        return self.driver.execute_script(CELL_SCRIPT, column, row)

    def find_blinking_glyph(self):
        return self.driver.execute_script(FIND_BLINK_SCRIPT)

    def wait_for(self, condition, timeout=DEFAULT_WAIT):
        deadline = time.monotonic() + timeout
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                return value
            time.sleep(0.05)

    def wait_for_text(self, row, text, timeout=DEFAULT_WAIT):
        return bool(self.wait_for(lambda: text in self.row(row), timeout))

    def wait_for_text_anywhere(self, text, timeout=DEFAULT_WAIT):
        """The row (1..25) that shows the text, 0 when none did in time."""
        def find():
            for i, r in enumerate(self.rows()):
                if text in r:
                    return i + 1
            return 0
        return self.wait_for(find, timeout)

    def wait_for_row_starting(self, prefix, timeout=DEFAULT_WAIT):
        def find():
            for i, r in enumerate(self.rows()):
                if r.startswith(prefix):
                    return i + 1
            return 0
        return self.wait_for(find, timeout)

    # --- Typing ----------------------------------------------------------------

    def choose_test(self, digit, players="1", type_text=None):
        """From the test menu to the first question of a test with answers
        shown and the usual keys, typed by type_text (key events by
        default); the first question's row, 0 when a screen did not come."""
        type_text = type_text or self.send
        for wait, typed in (("Please select test to run:", digit), ("Entered for your answer? (Y/N)", "n"),
                            ("How many people", players), ("customized keys", "n")):
            if not self.wait_for_text_anywhere(wait):
                return 0
            type_text(typed)
        return self.wait_for_row_starting("1. ")

    def send(self, *keys):
        """Key events into the terminal, as a person types them."""
        target = self.driver.switch_to.active_element
        target.send_keys(*keys)

    def focused_on_terminal(self):
        return self.driver.execute_script(
            "return document.activeElement === window.terminal.textarea")

    def save_artifact(self, name, data):
        if ARTIFACTS_DIR:
            os.makedirs(ARTIFACTS_DIR, exist_ok=True)
            with open(os.path.join(ARTIFACTS_DIR, name), "wb") as f:
                f.write(data)

    def screenshot(self, name):
        """Kept for a person to look at, when a folder for it is set."""
        if not ARTIFACTS_DIR:
            return None
        os.makedirs(ARTIFACTS_DIR, exist_ok=True)
        path = os.path.join(ARTIFACTS_DIR, name)
        self.driver.save_screenshot(path)
        return path


__all__ = ["Page", "Keys", "DEFAULT_WAIT"]
