"""The page around the game, in headless Chromium: a phone (emulated, with
its touch screen) playing by taps, the key row and the device's keyboard;
the layout on a desktop and on phones; the screen reader switch and the
accessibility tree; installing and playing offline with the server stopped;
a change of the device pixel ratio; the keyboard by the browser's
conventions."""

import os
import shutil
import tempfile
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains

from webpage import WEB_DIR, Keys, Page

# An 80 x 25 screen in its portrait and landscape forms.
PHONE_UPRIGHT = (390, 844)
PHONE_SIDEWAYS = (844, 390)

# Whether the keydown was left to the browser (not prevented), for a key
# dispatched at the terminal's textarea.
KEY_LEFT_TO_BROWSER = """
var e = new KeyboardEvent('keydown', {key: arguments[0], code: arguments[1], ctrlKey: arguments[2],
                                      shiftKey: arguments[3], bubbles: true, cancelable: true});
return window.terminal.textarea.dispatchEvent(e);
"""


# A visual viewport of the page's own: the window's size until a test
# "opens the keyboard", which makes it shorter, as phones' browsers do.
STAND_IN_VIEWPORT = """
(function () {
  var viewport = new EventTarget();
  viewport.offsetTop = 0;
  viewport.offsetLeft = 0;
  viewport.scale = 1;
  Object.defineProperty(viewport, 'height', {get: function () { return this.visible || window.innerHeight; }});
  Object.defineProperty(viewport, 'width', {get: function () { return window.innerWidth; }});
  viewport.open = function (visible) {
    this.visible = visible;
    this.dispatchEvent(new Event('resize'));
  };
  Object.defineProperty(window, 'visualViewport', {value: viewport, configurable: true});
  window.snmViewport = viewport;
})();
"""


def overlaps(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


class WebPage(unittest.TestCase):
    def setUp(self):
        self.page = None

    def tearDown(self):
        if self.page:
            self.page.close()

    def open(self, query="?/notitle", phone=None):
        self.page = Page(query=query)
        if phone:
            self.page.emulate_phone(*phone)
            self.page.load(query)
        return self.page

    def assertShowsAnywhere(self, text, timeout=None):
        p = self.page
        row = p.wait_for_text_anywhere(text, *(() if timeout is None else (timeout,)))
        self.assertNotEqual(row, 0, "%r not on screen:\n%s" % (text, p.text()))
        return row

    def assertShows(self, row, text):
        self.assertTrue(self.page.wait_for_text(row, text), "%r not on row %d:\n%s" % (text, row, self.page.text()))

    def tap_screen(self):
        left, top, width, height = self.page.rect("#screen .xterm-screen")
        self.page.tap(left + width / 2, top + height / 2)

    # --- Touch ------------------------------------------------------------------

    def test_a_phone_plays_a_whole_test_by_touch(self):
        p = self.open(query="", phone=PHONE_SIDEWAYS)
        self.assertTrue(p.wait_for_text(1, "Sinometer v2.69B"), p.text())
        self.assertTrue(p.driver.execute_script("return matchMedia('(pointer: coarse)').matches"))
        # A tap ends the fire and passes the title, where any key will do.
        self.tap_screen()
        self.assertShows(2, "WELCOME TO THE")
        self.assertFalse(p.driver.execute_script("return window.terminal.textarea.getAttribute('inputmode') !== 'none'"),
                         "a tap on the screen opened the device's keyboard")
        p.screenshot("phone-title.png")
        self.tap_screen()
        self.assertShows(2, "Please select test to run:")
        # At the menu a tap is no choice.
        self.tap_screen()
        time.sleep(0.3)
        self.assertIn("Please select test to run:", p.row(2))

        # Letters and digits come from the device's keyboard, opened by the
        # row's key.
        p.tap_element("#key-keyboard")
        self.assertEqual(p.driver.execute_script("return window.terminal.textarea.getAttribute('inputmode')"), "text")
        self.assertTrue(p.focused_on_terminal())
        self.assertNotEqual(p.choose_test("1", type_text=p.insert_text), 0, p.text())
        p.screenshot("phone-question.png")
        for q in range(1, 101):
            p.insert_text("y" if q % 4 == 1 else "n")
        self.assertShowsAnywhere("You have finished the purity test...  Press any key for results...", 60)
        self.tap_screen()
        self.assertShows(1, "Purity Test Results for Player 1!")
        # A name typed on the device's keyboard, confirmed by the row's Enter.
        for _ in ("purist", "least pure"):
            self.assertShowsAnywhere("Please enter your name for all prosperity (15 char max): ")
            p.insert_text("PHONE")
            p.tap_element('#keys [data-key="Enter"]')
            p.wait_for(lambda: "Please enter your name" not in p.text() or
                       p.text().count("Please enter your name") > 1, 2)
        self.assertShowsAnywhere("Press any key to view Hall of Fame/Shame.")
        self.tap_screen()
        self.assertShows(3, "100 Question Test")
        self.assertTrue(p.row(7).startswith("PHONE"), p.text())
        self.assertEqual(p.row(7)[18:23], "75.00")

    def test_the_key_rows_escape_aborts_a_running_test_and_its_keys_reach_the_game(self):
        p = self.open(phone=PHONE_UPRIGHT)
        self.assertShows(2, "WELCOME TO THE")
        p.tap_element('#keys [data-key="Enter"]')
        self.assertShows(2, "Please select test to run:")
        p.tap_element("#key-keyboard")
        self.assertNotEqual(p.choose_test("3", type_text=p.insert_text), 0, p.text())
        p.screenshot("phone-upright.png")
        p.tap_element('#keys [data-key="Escape"]')
        self.assertShowsAnywhere("Test aborted!  Press any key for Hall of Fame/Shame.")
        self.tap_screen()
        self.assertShows(24, "Press Q to quit the SNM")
        # The viewer's tables by the row's arrows and pages: a table other
        # than the first, then the first again.
        first = p.row(3)
        p.tap_element('#keys [data-key="PageDown"]')
        p.tap_element('#keys [data-key="ArrowRight"]')
        p.insert_text("3")
        self.assertTrue(p.wait_for(lambda: p.row(3) != first), "the viewer did not change table:\n" + p.text())

    def screen_keys(self):
        return self.page.driver.execute_script(
            "return Array.from(document.querySelectorAll('#screen-keys button')).map(function (b) {"
            "  return [b.textContent, b.getBoundingClientRect().height]; })")

    def tap_screen_key(self, label):
        p = self.page
        self.assertTrue(p.wait_for(lambda: label in [k[0] for k in self.screen_keys()], 5),
                        "no %r among %r:\n%s" % (label, self.screen_keys(), p.text()))
        index = [k[0] for k in self.screen_keys()].index(label)
        p.tap_element("#screen-keys button:nth-child(%d)" % (index + 1))

    def test_the_key_row_offers_the_keys_each_screen_takes(self):
        p = self.open(phone=PHONE_UPRIGHT)
        self.assertShows(2, "WELCOME TO THE")
        # (what the screen shows, the keys offered, the key tapped)
        steps = [
            ("WELCOME TO THE", ["Any key", "H"], "Any key"),
            ("Please select test to run:", ["1", "2", "3", "4", "5", "6", "7"], "3"),
            ("Entered for your answer? (Y/N)", ["Y", "N"], "Y"),
            ("How many people", [str(n) for n in range(1, 10)], "2"),
            ("customized keys", ["Y", "N"], "N"),
            ("1. ", ["YES Y", "NO N", "Save S"], "YES Y"),
            ("P2", ["YES Y", "NO N"], "NO N"),
            ("2. ", ["YES Y", "NO N", "Save S"], "Save S"),
            ("Test successfully saved", ["Any key"], "Any key"),
            ("Press Q to quit the SNM", ["1", "2", "3", "4", "5", "6", "Q", "P"], "Q"),
        ]
        for shown, offered, tapped in steps:
            with self.subTest(screen=shown):
                self.assertShowsAnywhere(shown)
                self.assertTrue(p.wait_for(lambda: [k[0] for k in self.screen_keys()] == offered, 5),
                                "%r offered at %r" % (self.screen_keys(), shown))
                # Big enough for a thumb.
                self.assertTrue(all(height >= 44 for _, height in self.screen_keys()), self.screen_keys())
                self.tap_screen_key(tapped)
                # Hidden answers: nothing of the tap stays on the row.
                self.assertTrue(p.focused_on_terminal())
                self.assertEqual(p.driver.execute_script(
                    "return document.querySelectorAll('#screen-keys button:focus, #screen-keys button:active').length"), 0)
        self.assertShowsAnywhere("Thanks for using the SNM!")
        p.screenshot("phone-screen-keys.png")

    def test_upright_the_key_rows_take_the_room_the_screen_leaves(self):
        p = self.open(phone=PHONE_UPRIGHT)
        self.assertShows(2, "WELCOME TO THE")
        width, height = p.driver.execute_script("return [innerWidth, innerHeight]")
        screen = p.rect("#screen .xterm-screen")
        self.assertGreater(screen[2], 0.9 * width)
        self.assertGreater(p.rect("#turn-hint")[3], 0, "no hint to turn the phone")
        bottom = max(p.rect(selector)[1] + p.rect(selector)[3] for selector in ("#keys", "#page-lines", "#turn-hint"))
        self.assertLessEqual(height - bottom, height / 6, "the page leaves %d of %d px empty" % (height - bottom, height))
        empty = height - bottom + (p.rect("#turn-hint")[1] - screen[1] - screen[3])
        self.assertLessEqual(empty, height / 6)
        keys = p.driver.execute_script(
            "return Array.from(document.querySelectorAll('#keys button')).map(function (b) {"
            "  return b.getBoundingClientRect().height; })")
        self.assertTrue(all(h >= 44 for h in keys), keys)
        self.assertTrue(p.driver.execute_script(
            "return document.documentElement.scrollHeight <= innerHeight"), "the page does not fit")

    def test_with_the_device_keyboard_open_the_cursor_row_and_the_key_row_stay_in_sight(self):
        # The visual viewport as a phone's browser makes it when its keyboard
        # opens: shorter than the window. (No keyboard opens in headless
        # Chromium; the page is given a stand-in before its scripts run.)
        self.page = Page(query="?/notitle", before_load=STAND_IN_VIEWPORT)
        p = self.page
        p.emulate_phone(*PHONE_SIDEWAYS)
        p.load()
        self.assertShows(2, "WELCOME TO THE")
        p.tap_element('#keys [data-key="Enter"]')
        self.assertShows(2, "Please select test to run:")
        p.tap_element("#key-keyboard")
        self.assertNotEqual(p.choose_test("1", type_text=p.insert_text), 0, p.text())
        # Questions until the cursor is on the bottom row.
        for q in range(1, 30):
            p.insert_text("n")
        self.assertTrue(p.wait_for(lambda: p.driver.execute_script("return window.terminal.buffer.active.cursorY") >= 22),
                        p.text())
        for covered in (200, 120):
            with self.subTest(keyboard=covered):
                visible = PHONE_SIDEWAYS[1] - covered
                p.driver.execute_script("window.snmViewport.open(arguments[0]);", visible)
                keys = p.wait_for(lambda: p.rect("#keys") if abs(sum(p.rect("#keys")[1::2]) - visible) < 1 else None, 3)
                self.assertTrue(keys, "the key row is not above the keyboard: %r" % (p.rect("#keys"),))
                screen = p.rect("#screen .xterm-screen")
                cursor_row = p.driver.execute_script("return window.terminal.buffer.active.cursorY")
                cursor_bottom = screen[1] + (cursor_row + 1) * screen[3] / 25
                self.assertLessEqual(cursor_bottom, keys[1] + 0.5, "the cursor row is under the key row")
                self.assertGreaterEqual(cursor_bottom, 0, "the cursor row went off the top")
        p.screenshot("phone-keyboard-open.png")
        p.driver.execute_script("window.snmViewport.open(arguments[0]);", PHONE_SIDEWAYS[1])
        self.assertTrue(p.wait_for(lambda: abs(p.rect("#screen .xterm-screen")[1]) < 1, 3), "the page did not come back")

    # --- Layout -----------------------------------------------------------------

    def test_the_layout_holds_the_screen_and_the_lines_without_covering_it(self):
        cases = [("desktop", None), ("phone upright", PHONE_UPRIGHT), ("phone sideways", PHONE_SIDEWAYS)]
        for name, phone in cases:
            with self.subTest(name):
                p = self.open(phone=phone)
                self.assertShows(2, "WELCOME TO THE")
                width, height = p.driver.execute_script("return [innerWidth, innerHeight]")
                screen = p.rect("#screen .xterm-screen")
                self.assertGreaterEqual(screen[0], 0)
                self.assertGreaterEqual(screen[1], 0)
                self.assertLessEqual(screen[0] + screen[2], width + 0.5)
                self.assertLessEqual(screen[1] + screen[3], height + 0.5)
                for selector in ("#help", "#switches", "#storage-line", "#storage-reset", "#keys", "#turn-hint"):
                    box = p.rect(selector)
                    if box[2] and box[3]:
                        self.assertFalse(overlaps(box, screen), "%s covers the screen: %r %r" % (selector, box, screen))
                        self.assertLessEqual(box[1] + box[3], height + 0.5, "%s is below the window" % selector)
                keys, hint = p.rect("#keys"), p.rect("#turn-hint")
                if phone is None:
                    self.assertEqual((keys[2], keys[3]), (0, 0), "the key row takes space on a desktop")
                    self.assertEqual(hint[3], 0)
                    lines = p.rect("#page-lines")[3]
                    self.assertGreater(max(screen[2] / (width - 16), screen[3] / (height - lines - 16)), 0.9,
                                       "the screen does not fill the window: %r in %d x %d" % (screen, width, height))
                elif phone == PHONE_UPRIGHT:
                    self.assertGreater(keys[3], 0)
                    self.assertGreater(hint[3], 0, "no hint to turn the phone")
                    self.assertGreater(screen[2], 0.9 * width, "upright, the screen takes the width")
                else:
                    self.assertGreater(keys[3], 0)
                    self.assertEqual(hint[3], 0)
                    self.assertLessEqual(screen[1] + screen[3], keys[1] + 0.5)
                    self.assertGreater(screen[3], 0.75 * height, "sideways, the screen fills the room above the keys")
                # The page fits: nothing to zoom or scroll to.
                self.assertTrue(p.driver.execute_script(
                    "return document.documentElement.scrollWidth <= innerWidth && "
                    "document.documentElement.scrollHeight <= innerHeight"))
                p.screenshot("layout-%s.png" % name.replace(" ", "-"))
                p.close()
                self.page = None

    def test_a_device_pixel_ratio_change_redraws_the_title_whole_and_sharp(self):
        p = self.open()
        self.assertShows(2, "WELCOME TO THE")
        # The title's blinking line held lit (as with the screen reader
        # switch on), so that what is drawn does not hang on the blink.
        p.driver.execute_script("Module.snmSteadyBlink = true;")
        for ratio in (2, 3, 1.5):
            with self.subTest(ratio=ratio):
                p.cdp("Emulation.setDeviceMetricsOverride",
                      {"width": 1024, "height": 720, "deviceScaleFactor": ratio, "mobile": False})
                self.assertTrue(p.wait_for(lambda: p.driver.execute_script(CANVAS_AT_RATIO), 5),
                                "the terminal's canvas is not drawn at ratio %s" % ratio)
                time.sleep(0.3)
                self.assertDrawnExtentIsTheTitles(ratio)

    def assertDrawnExtentIsTheTitles(self, ratio):
        """The screenshot's lit pixels span the cells the title's text
        stands in (in device pixels), not more and not less."""
        import io
        from PIL import Image
        p = self.page
        shot = Image.open(io.BytesIO(p.driver.get_screenshot_as_png())).convert("L")
        screen = p.rect("#screen .xterm-screen")
        # Only the screen: the page's lines below it are text too.
        crop = [int(round(v * ratio)) for v in (screen[0], screen[1], screen[0] + screen[2], screen[1] + screen[3])]
        lit = shot.crop(crop).point(lambda v: 255 if v > 40 else 0).getbbox()
        self.assertIsNotNone(lit, "nothing drawn at ratio %s" % ratio)
        rows = p.rows()
        used = [r for r in range(25) if rows[r].strip()]
        columns = [c for r in used for c in range(80) if rows[r][c] != " "]
        cell_w, cell_h = screen[2] * ratio / 80, screen[3] * ratio / 25
        want = (min(columns) * cell_w, used[0] * cell_h, (max(columns) + 1) * cell_w, (used[-1] + 1) * cell_h)
        for got, expected, what in zip(lit, want, ("left", "top", "right", "bottom")):
            self.assertLessEqual(abs(got - expected), max(cell_w, cell_h),
                                 "at ratio %s the title's %s edge is drawn at %d, its cells end at %d" %
                                 (ratio, what, got, expected))
        p.screenshot("ratio-%s.png" % ratio)

    # --- The screen reader --------------------------------------------------------

    def test_the_screen_reader_switch_exposes_the_question_in_the_accessibility_tree(self):
        p = self.open()
        self.assertShows(2, "WELCOME TO THE")
        p.send(Keys.ENTER)
        row = p.choose_test("1")
        self.assertNotEqual(row, 0, p.text())
        question = p.row(row).strip()
        self.assertFalse(self.in_accessibility_tree(question), "the text is read out with the switch off")

        p.driver.find_element("css selector", "#screen-reader").click()
        self.assertTrue(p.wait_for(lambda: self.in_accessibility_tree(question), 5),
                        "%r not in the accessibility tree with the switch on" % question)
        # The click gave the keyboard back to the game.
        self.assertTrue(p.focused_on_terminal())
        p.send("y")
        self.assertNotEqual(p.wait_for_row_starting("2. "), 0, p.text())

        # Remembered at the next visit.
        p.reload()
        self.assertTrue(p.driver.execute_script("return document.getElementById('screen-reader').checked"))
        self.assertShows(2, "WELCOME TO THE")
        self.assertTrue(p.wait_for(lambda: self.in_accessibility_tree("WELCOME TO THE"), 5))

    def test_where_storage_is_refused_the_screen_reader_switch_holds_for_the_visit(self):
        self.page = Page(block_site_data=True)
        p = self.page
        self.assertShows(2, "WELCOME TO THE")
        self.assertFalse(p.driver.execute_script(
            "try { localStorage.setItem('x', '1'); return true; } catch (e) { return false; }"),
            "the browser keeps site data after all")
        p.driver.find_element("css selector", "#screen-reader").click()
        self.assertTrue(p.wait_for(lambda: self.in_accessibility_tree("WELCOME TO THE"), 5))
        self.assertTrue(p.focused_on_terminal())
        p.send(Keys.ENTER)
        self.assertShows(2, "Please select test to run:")
        self.assertTrue(p.wait_for(lambda: self.in_accessibility_tree("Please select test to run:"), 5))
        # Nothing could be kept: the next visit starts with the switch off.
        p.reload()
        self.assertFalse(p.driver.execute_script("return document.getElementById('screen-reader').checked"))

    def test_a_screen_reader_hears_each_screen_once_with_its_blanks(self):
        # The switch on from the start, and every change of what is read out
        # noted from the page's first moment.
        watch = """
        try { localStorage.setItem('sinometer.screenReader', 'on'); } catch (e) {}
        window.snmSaid = [];
        document.addEventListener('DOMContentLoaded', function () {
          var words = document.getElementById('screen-words');
          new MutationObserver(function () { window.snmSaid.push(words.textContent); })
            .observe(words, {childList: true, characterData: true, subtree: true});
        });
        """
        self.page = Page(query="", before_load=watch)
        p = self.page
        said = lambda: p.driver.execute_script("return window.snmSaid")
        self.assertTrue(p.wait_for_text(1, "Sinometer v2.69B"), p.text())
        time.sleep(1.5)
        # The fire, once, briefly, with how to go on.
        self.assertEqual(len(said()), 1, said())
        self.assertIn("Press any key", said()[0])
        self.assertLess(len(said()[0]), 100)
        p.send(Keys.ESCAPE)
        self.assertShows(2, "WELCOME TO THE")
        self.assertTrue(p.wait_for(lambda: len(said()) == 2), said())
        self.assertIn("WELCOME TO THE", said()[1])
        # The menu whole, once, its columns apart.
        p.send(Keys.ENTER)
        self.assertShows(2, "Please select test to run:")
        self.assertTrue(p.wait_for(lambda: len(said()) == 3), said())
        time.sleep(1)
        self.assertEqual(len(said()), 3, said())
        self.assertRegex(said()[2], r"4\.  400 Question Test +Yes +None")
        self.assertIn("Please select test to run:", said()[2])
        # xterm.js's own region, which read what was written as it came, is
        # silent.
        self.assertEqual(p.driver.execute_script(
            "var r = document.querySelector('#screen .live-region'); return r && r.getAttribute('aria-live');"), "off")

    def in_accessibility_tree(self, text):
        nodes = self.page.cdp("Accessibility.getFullAXTree")["nodes"]
        for node in nodes:
            name = node.get("name", {}).get("value", "")
            if isinstance(name, str) and text in name:
                return True
        return False

    def test_the_page_has_its_help_line_and_favicon(self):
        p = self.open()
        help_line = p.driver.find_element("css selector", "#help").text
        for words in ("Esc aborts a test", "save key", "saves"):
            self.assertIn(words, help_line)
        status = p.driver.execute_async_script(
            "var done = arguments[0]; var link = document.querySelector('link[rel=icon]');"
            "fetch(link.href).then(function (r) { return r.blob().then(function (b) { done([r.status, b.type, b.size]); }); });")
        self.assertEqual(status[:2], [200, "image/png"])

    def test_nothing_typed_stays_in_the_terminals_input_field(self):
        p = self.open()
        self.assertShows(2, "WELCOME TO THE")
        p.driver.find_element("css selector", "#screen-reader").click()
        p.send(Keys.ENTER)
        self.assertShows(2, "Please select test to run:")
        for wait, typed in (("Please select test to run:", "1"), ("Entered for your answer? (Y/N)", "y"),
                            ("How many people", "1"), ("customized keys", "n")):
            self.assertShowsAnywhere(wait)
            p.send(typed)
        self.assertNotEqual(p.wait_for_row_starting("1. "), 0, p.text())
        # Hidden answers.
        p.send("yny")
        p.send("n")
        self.assertNotEqual(p.wait_for_row_starting("5. "), 0, p.text())
        self.assertEqual(p.driver.execute_script("return window.terminal.textarea.value"), "")
        nodes = p.cdp("Accessibility.getFullAXTree")["nodes"]
        values = [n.get("value", {}).get("value", "") for n in nodes]
        self.assertFalse([v for v in values if isinstance(v, str) and "yny" in v.lower()], values)

    # --- The page's focus ---------------------------------------------------------

    def focused_id(self):
        return self.page.driver.execute_script("return document.activeElement && document.activeElement.id")

    def shift_tab(self):
        ActionChains(self.page.driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()

    def test_tab_and_shift_tab_move_the_pages_focus_and_a_key_gives_it_back_to_the_game(self):
        p = self.open()
        self.assertShows(2, "WELCOME TO THE")
        self.assertTrue(p.focused_on_terminal())
        # Tab is no key for the game here: the title stays.
        p.send(Keys.TAB)
        self.assertEqual(self.focused_id(), "screen-reader")
        p.send(Keys.TAB)
        self.assertEqual(self.focused_id(), "storage-reset")
        self.shift_tab()
        self.assertEqual(self.focused_id(), "screen-reader")
        self.shift_tab()
        self.assertTrue(p.focused_on_terminal(), self.focused_id())
        time.sleep(0.3)
        self.assertIn("WELCOME TO THE", p.row(2))
        # Space works the switch, which gives the keyboard back to the game;
        # on the reset control a letter is the game's again.
        p.send(Keys.TAB)
        p.send(" ")
        self.assertTrue(p.driver.execute_script("return document.getElementById('screen-reader').checked"))
        self.assertTrue(p.focused_on_terminal(), self.focused_id())
        p.send(Keys.TAB)
        p.send(Keys.TAB)
        self.assertEqual(self.focused_id(), "storage-reset")
        p.send("h")
        self.assertTrue(p.focused_on_terminal(), self.focused_id())
        self.assertShows(24, "Press Q to start the SNM!")

    def test_the_reset_dialog_opens_on_keep_them_and_the_page_asks_for_no_autofocus(self):
        p = self.open()
        self.assertShows(2, "WELCOME TO THE")
        # No autofocus for the browser to process at load (and block, with an
        # INFO line in the console): the page focuses what it means to.
        self.assertIsNone(p.driver.execute_script("return document.querySelector('[autofocus]')"))
        console = [e.get("message", "") for e in p.driver.get_log("browser")]
        self.assertFalse([m for m in console if "utofocus" in m], console)
        p.driver.find_element("id", "storage-reset").click()
        self.assertTrue(p.driver.find_element("id", "storage-reset-confirm").is_displayed())
        self.assertEqual(self.focused_id(), "storage-reset-no")
        # Enter keeps them.
        p.send(Keys.ENTER)
        self.assertFalse(p.driver.find_element("id", "storage-reset-confirm").is_displayed())
        self.assertTrue(p.focused_on_terminal())
        self.assertEqual(p.driver.execute_script("return document.getElementById('storage-reset-confirm').returnValue"),
                         "keep")

    # --- Installing and offline ----------------------------------------------------

    def test_the_first_visit_downloads_each_file_once(self):
        # At the page's own address, the one its service worker keeps.
        p = self.open(query="")
        self.assertShows(1, "Sinometer v2.69B")
        self.assertTrue(p.wait_for(lambda: p.driver.execute_async_script(WORKER_SETTLED), 20))
        answered = list(p.server.httpd.answered)
        downloads = {}
        for path, status in answered:
            if status == 200:
                downloads[path] = downloads.get(path, 0) + 1
        self.assertIn("/sinometer.wasm", downloads, answered)
        self.assertEqual({path: n for path, n in downloads.items() if n > 1}, {}, answered)
        # The service worker asked for every file, the page's own included.
        self.assertGreater(sum(1 for _, status in answered if status == 304), 5, answered)

    def test_the_page_installs_and_plays_a_100_question_test_offline(self):
        p = self.open()
        self.assertShows(2, "WELCOME TO THE")
        errors = p.cdp("Page.getInstallabilityErrors")["installabilityErrors"]
        self.assertEqual(errors, [])
        manifest = p.cdp("Page.getAppManifest")
        self.assertEqual(manifest.get("errors"), [])
        # Once the service worker has taken the page and filled its cache ...
        self.assertTrue(p.wait_for(lambda: p.driver.execute_async_script(WORKER_SETTLED), 20),
                        "no service worker took the page")
        names = p.driver.execute_async_script(CACHE_NAMES)
        self.assertTrue(names and len(names) == 1 and names[0].startswith("sinometer-"), names)
        # ... the page plays with its server gone.
        p.stop_server()
        p.reload()
        self.assertShows(2, "WELCOME TO THE")
        p.send(Keys.ENTER)
        self.assertNotEqual(p.choose_test("1"), 0, p.text())
        answers = "".join("y" if q % 2 else "n" for q in range(1, 101))
        for i in range(0, len(answers), 50):
            p.send(answers[i:i + 50])
        self.assertShowsAnywhere("You have finished the purity test...  Press any key for results...", 60)
        p.send(" ")
        self.assertShows(1, "Purity Test Results for Player 1!")
        self.assertShowsAnywhere("Your total purity is: 50.00% ")

    def test_a_new_build_replaces_the_cached_one_whole(self):
        # A copy of the page, served from a folder of its own, is made a
        # "new build" after the first visit: a changed file and the service
        # worker's new version, as make web writes them.
        folder = tempfile.mkdtemp(prefix="snm-build-")
        try:
            shutil.copytree(WEB_DIR, folder, dirs_exist_ok=True)
            self.page = Page(folder=folder)
            p = self.page
            self.assertShows(2, "WELCOME TO THE")
            self.assertTrue(p.wait_for(lambda: p.driver.execute_async_script(WORKER_SETTLED), 20))
            old = p.driver.execute_async_script(CACHE_NAMES)
            self.assertEqual(len(old), 1, old)
            with open(os.path.join(folder, "page.css"), "a") as f:
                f.write("\n#help { color: rgb(1, 2, 3); }\n")
            with open(os.path.join(folder, "sw.js")) as f:
                worker = f.read()
            self.assertIn(old[0], worker)
            with open(os.path.join(folder, "sw.js"), "w") as f:
                f.write(worker.replace(old[0], "sinometer-newbuild"))
            # The browser looks for a new service worker at the next visit;
            # the one after is served by it.
            p.reload()
            self.assertTrue(p.wait_for(lambda: p.driver.execute_async_script(CACHE_NAMES) == ["sinometer-newbuild"], 20),
                            "the caches are %r" % p.driver.execute_async_script(CACHE_NAMES))
            p.stop_server()
            p.reload()
            self.assertShows(2, "WELCOME TO THE")
            self.assertEqual(p.driver.execute_script(
                "return getComputedStyle(document.getElementById('help')).color"), "rgb(1, 2, 3)")
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    # --- The keyboard -----------------------------------------------------------------

    def test_the_keyboard_follows_the_browsers_conventions(self):
        p = self.open()
        self.assertShows(2, "WELCOME TO THE")
        # A click on the black around the screen gives the keyboard back.
        p.driver.execute_script("window.terminal.textarea.blur();")
        self.assertFalse(p.focused_on_terminal())
        width, height = p.driver.execute_script("return [innerWidth, innerHeight]")
        p.driver.execute_cdp_cmd("Input.dispatchMouseEvent", {"type": "mousePressed", "x": 3, "y": 3, "button": "left", "clickCount": 1})
        p.driver.execute_cdp_cmd("Input.dispatchMouseEvent", {"type": "mouseReleased", "x": 3, "y": 3, "button": "left", "clickCount": 1})
        self.assertTrue(p.focused_on_terminal(), "a click on the border kept the keyboard from the game")

        # The browser's zoom and paste keys reach the browser; the game's
        # keys do not.
        cases = [("+", "Equal", True, True, True), ("-", "Minus", True, False, True), ("0", "Digit0", True, False, True),
                 ("=", "Equal", True, False, True), ("v", "KeyV", True, False, True), ("Insert", "Insert", False, True, True),
                 ("F5", "F5", False, False, False), ("c", "KeyC", True, False, False), ("Escape", "Escape", False, False, False)]
        for key, code, ctrl, shift, to_browser in cases:
            with self.subTest(key=key, ctrl=ctrl, shift=shift):
                self.assertEqual(p.driver.execute_script(KEY_LEFT_TO_BROWSER, key, code, ctrl, shift), to_browser)

        # What is pasted is typed into the game.
        p.send(Keys.ENTER)
        self.assertShows(2, "Please select test to run:")
        p.driver.execute_script(
            "var d = new DataTransfer(); d.setData('text/plain', '1');"
            "window.terminal.textarea.dispatchEvent(new ClipboardEvent('paste', {clipboardData: d, bubbles: true, cancelable: true}));")
        self.assertShowsAnywhere("Entered for your answer? (Y/N)")


# The names of the page's caches, once there are any.
CACHE_NAMES = """
var done = arguments[0];
caches.keys().then(function (names) { done(names.length ? names : null); });
"""

# The service worker has taken the page and nothing is being installed.
WORKER_SETTLED = """
var done = arguments[0];
navigator.serviceWorker.getRegistration().then(function (r) {
  done(!!(navigator.serviceWorker.controller && r && r.active && r.active.state === 'activated' && !r.installing && !r.waiting));
});
"""

# The terminal's canvases have as many pixels as their CSS size times the
# ratio (they are drawn sharp, not scaled).
CANVAS_AT_RATIO = """
var canvases = document.querySelectorAll('#screen .xterm-screen canvas:not(#fire)'), ok = canvases.length > 0;
canvases.forEach(function (c) {
  var r = c.getBoundingClientRect();
  if (!r.width) return;
  if (Math.abs(c.width - r.width * devicePixelRatio) > 1 || Math.abs(c.height - r.height * devicePixelRatio) > 1) ok = false;
});
return ok;
"""


if __name__ == "__main__":
    unittest.main()
