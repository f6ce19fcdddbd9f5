"""The browser edition played in headless Chromium: the title, a whole
100-question test by two players into the hall of fame and the viewer after
a reload, a 200-question test saved and resumed after a reload, the fire
until ESC, blinking text, the end of a run and a fresh one; the game folder
in the browser's storage: two tabs of one profile, storage refused from the
start or later, a damaged file and the reset control, the question before a
reload during a test."""

import base64
import time
import unittest

from webpage import Keys, Page

# Player 1 says YES to every fourth question, player 2 to every second.
def says_yes(player, question):
    return question % (4 if player == 1 else 2) == 1


# IndexedDB as it behaves when the quota is used up: every write
# transaction is aborted at its commit.
REFUSING_STORAGE = """
(function () {
  var put = IDBObjectStore.prototype.put;
  IDBObjectStore.prototype.put = function () {
    var request = put.apply(this, arguments);
    var transaction = this.transaction;
    request.addEventListener('success', function () {
      try { transaction.abort(); } catch (e) {}
    });
    return request;
  };
})();
"""


# IndexedDB refusing every write while window.snmRefusing is true, as a
# full quota does until space is freed.
REFUSING_WHILE_ASKED = """
(function () {
  var put = IDBObjectStore.prototype.put;
  IDBObjectStore.prototype.put = function () {
    var request = put.apply(this, arguments);
    var transaction = this.transaction;
    request.addEventListener('success', function () {
      if (!window.snmRefusing) return;
      try { transaction.abort(); } catch (e) {}
    });
    return request;
  };
})();
"""

# A file written, replaced by a rename over it and then deleted, in the
# page's own file system: what its name finds after each step.
RENAME_THEN_DELETE = """
var d = '/rename-check';
FS.mkdir(d);
FS.writeFile(d + '/x', 'one');
FS.writeFile(d + '/x.tmp', 'two');
FS.rename(d + '/x.tmp', d + '/x');
var replaced = FS.readFile(d + '/x', {encoding: 'utf8'});
FS.unlink(d + '/x');
var deleted = null;
try { deleted = FS.readFile(d + '/x', {encoding: 'utf8'}); } catch (e) {}
return [replaced, deleted, FS.readdir(d)];
"""

# A browser without the Web Locks API, as at a plain http address of
# another machine.
WITHOUT_WEB_LOCKS = """
Object.defineProperty(Navigator.prototype, 'locks', {get: function () { return undefined; }});
"""

# The game folder's lock across tabs, held by this tab until
# window.snmRelease() is called.
HOLD_FOLDER_LOCK = """
navigator.locks.request('/sinometer', function () {
  window.snmHeld = true;
  return new Promise(function (release) { window.snmRelease = release; });
});
"""

# A file put into the game folder's storage as the game keeps it there.
PUT_STORED_FILE = """
var name = arguments[0], size = arguments[1], done = arguments[arguments.length - 1];
var open = indexedDB.open('/sinometer', 21);
open.onupgradeneeded = function () {
  open.result.createObjectStore('FILE_DATA').createIndex('timestamp', 'timestamp', {unique: false});
};
open.onsuccess = function () {
  var db = open.result;
  var t = db.transaction('FILE_DATA', 'readwrite');
  t.objectStore('FILE_DATA').put({timestamp: new Date(), mode: 33188, contents: new Uint8Array(size)},
                                 '/sinometer/' + name);
  t.oncomplete = function () { db.close(); done(true); };
  t.onabort = function () { db.close(); done(false); };
};
open.onerror = function () { done(false); };
"""

# The first bytes of a file in the game folder's storage, or null.
STORED_HEAD = """
var name = arguments[0], done = arguments[arguments.length - 1];
var open = indexedDB.open('/sinometer', 21);
open.onsuccess = function () {
  var db = open.result;
  var get = db.transaction('FILE_DATA', 'readonly').objectStore('FILE_DATA').get('/sinometer/' + name);
  get.onsuccess = function () {
    db.close();
    done(get.result ? Array.from(get.result.contents.slice(0, 4)) : null);
  };
};
open.onerror = function () { done(null); };
"""

# The size of each file in the game folder's storage.
STORED_SIZES = """
var done = arguments[arguments.length - 1];
var open = indexedDB.open('/sinometer', 21);
open.onupgradeneeded = function () {
  open.result.createObjectStore('FILE_DATA').createIndex('timestamp', 'timestamp', {unique: false});
};
open.onsuccess = function () {
  var db = open.result, sizes = {};
  var t = db.transaction('FILE_DATA', 'readonly');
  t.objectStore('FILE_DATA').openCursor().onsuccess = function (event) {
    var cursor = event.target.result;
    if (!cursor) return;
    sizes[String(cursor.key)] = cursor.value.contents ? cursor.value.contents.length : -1;
    cursor.continue();
  };
  t.oncomplete = function () { db.close(); done(sizes); };
};
open.onerror = function () { done(null); };
"""

# Another context deletes the game's database: resolves to how it went
# ('deleted', or 'blocked' while an open connection holds it up).
DELETE_DATABASE = """
var done = arguments[arguments.length - 1], blocked = false;
var request = indexedDB.deleteDatabase('/sinometer');
request.onblocked = function () { blocked = true; };
request.onsuccess = function () { done(blocked ? 'deleted after being blocked' : 'deleted'); };
request.onerror = function () { done('failed'); };
"""

# A leaving of the page as the browser starts it: whether the page asked to
# stay.
BEFOREUNLOAD_CANCELLED = """
var event = new Event('beforeunload', {cancelable: true});
window.dispatchEvent(event);
return event.defaultPrevented;
"""

# The fire canvas's size and a digest of its pixels (every 7th byte), as
# the canvas shows them (it is drawn through its OffscreenCanvas, so they
# are read from a copy).
FIRE_PICTURE_SCRIPT = """
var c = Module.fireCanvas, copy = document.createElement('canvas');
copy.width = c.width;
copy.height = c.height;
var g = copy.getContext('2d');
g.drawImage(c, 0, 0);
var d = g.getImageData(0, 0, c.width, c.height).data, s = [];
for (var i = 0; i < d.length; i += 7) s.push(d[i]);
return {width: c.width, height: c.height, pixels: s.join(',')};
"""


class WebGame(unittest.TestCase):
    def setUp(self):
        before_load = (REFUSING_STORAGE if "refuses" in self._testMethodName else
                       REFUSING_WHILE_ASKED if "refused_for_a_while" in self._testMethodName else
                       WITHOUT_WEB_LOCKS if "without_web_locks" in self._testMethodName else None)
        self.page = Page(before_load=before_load, block_site_data="blocked" in self._testMethodName)

    def tearDown(self):
        self.page.close()

    def assertShows(self, row, text, timeout=None):
        args = (row, text) if timeout is None else (row, text, timeout)
        self.assertTrue(self.page.wait_for_text(*args), "%r not on row %d:\n%s" % (text, row, self.page.text()))

    def assertShowsAnywhere(self, text, timeout=None):
        args = (text,) if timeout is None else (text, timeout)
        row = self.page.wait_for_text_anywhere(*args)
        self.assertNotEqual(row, 0, "%r not on screen:\n%s" % (text, self.page.text()))
        return row

    def assertYesTotal(self, total):
        # "YES" blinks: it may be out when the row is read.
        row = self.page.row(3)
        self.assertEqual((row[:16], row[19:].rstrip()), ("Total Number of ", " answers: %d" % total), self.page.text())

    def start_test(self, digit, players):
        p = self.page
        self.assertShows(2, "WELCOME TO THE")
        p.send(Keys.ENTER)
        self.assertShows(2, "Please select test to run:")
        p.send(digit)
        self.assertShowsAnywhere("Entered for your answer? (Y/N)")
        p.send("n")
        if players:
            self.assertShowsAnywhere("How many people")
            p.send(players)
        self.assertShowsAnywhere("customized keys")
        p.send("n")
        self.assertNotEqual(p.wait_for_row_starting("1. "), 0, p.text())

    def answer(self, text):
        # In chunks, each typed as it stands; the game reads them in turn.
        for i in range(0, len(text), 50):
            self.page.send(text[i:i + 50])

    def answer_100(self, pattern, finished=True):
        """One player answers the whole 100-question test: YES to every
        pattern-th question."""
        self.start_test("1", "1")
        self.answer("".join("y" if q % pattern == 1 else "n" for q in range(1, 101)))
        if finished:
            self.assertShowsAnywhere("You have finished the purity test...  Press any key for results...", 60)

    def type_names(self, name):
        """The name typed at both lists' prompts (a result in a table with
        blanks enters both)."""
        p = self.page
        for _ in ("purist", "least pure"):
            self.assertShowsAnywhere("Please enter your name for all prosperity (15 char max): ")
            p.send(name + Keys.ENTER)
            p.wait_for(lambda: "Please enter your name" not in p.text() or
                       p.text().count("Please enter your name") > 1, 2)
        self.assertShowsAnywhere("Press any key to view Hall of Fame/Shame.")

    def enter_results(self, name):
        """The one player's results, the name typed at each list it enters,
        then the hall of fame."""
        p = self.page
        p.send(" ")
        self.assertShows(1, "Purity Test Results for Player 1!")
        self.type_names(name)
        p.send(" ")
        self.assertShows(3, "100 Question Test")

    def save_200_at(self, question):
        """One player answers NO up to the question of the 200-question test
        and saves there."""
        p = self.page
        self.start_test("3", "1")
        self.answer("n" * (question - 1))
        self.assertNotEqual(p.wait_for_row_starting("%d. " % question), 0, p.text())
        p.send("s")

    def saved_200_on_a_fresh_menu(self):
        """What the saved column of the 200-question test shows after a
        reload."""
        p = self.page
        p.reload()
        self.assertShows(2, "WELCOME TO THE")
        p.send(Keys.ENTER)
        self.assertShows(2, "Please select test to run:")
        return p.row(7)[62:65]

    def fame_names(self):
        """The names of the 100-question FameList, viewed from a fresh load."""
        p = self.page
        p.reload()
        self.assertShows(2, "WELCOME TO THE")
        p.send("h")
        self.assertShows(3, "100 Question Test")
        return [p.row(r)[:15].strip() for r in range(7, 17)]

    def storage_line(self):
        return self.page.driver.execute_script(
            "var e = document.getElementById('storage-line'); return e && !e.hidden ? e.textContent : '';")

    def stored_sizes(self):
        return self.page.driver.execute_async_script(STORED_SIZES)

    def test_title_appears_with_the_keyboard_on_the_terminal(self):
        p = self.page
        self.assertShows(2, "WELCOME TO THE")
        self.assertTrue(p.focused_on_terminal(), "the page takes the keyboard focus on load")
        self.assertEqual(len(p.rows()), 25)
        self.assertEqual(len(p.row(2)), 80)
        # The PC's cursor: a blinking underline.
        self.assertEqual(p.driver.execute_script(
            "return [window.terminal.options.cursorStyle, window.terminal.options.cursorBlink];"),
            ["underline", True])
        # Kept with the blinking text shown.
        p.wait_for(p.find_blinking_glyph, 3)
        p.screenshot("title.png")

    def test_blinking_text_blinks(self):
        p = self.page
        self.assertShows(2, "WELCOME TO THE")
        # The title's blinking magenta text: its cells are shown and hidden
        # in turns.
        blinking = p.wait_for(p.find_blinking_glyph, 3)
        self.assertIsNotNone(blinking, "no blinking text on the title:\n" + p.text())
        c, r, ch = blinking
        hidden = p.wait_for(lambda: p.cell(c, r)["ch"].strip() == "", 3)
        self.assertTrue(hidden, "the blinking text never went out")
        shown = p.wait_for(lambda: p.cell(c, r)["ch"] == ch, 3)
        self.assertTrue(shown, "the blinking text never came back")

    def test_two_players_finish_the_100_question_test_into_the_hall_of_fame_kept_across_a_reload(self):
        p = self.page
        self.start_test("1", "2")
        answers = "".join(("y" if says_yes(pl, q) else "n") for q in range(1, 101) for pl in (1, 2))
        self.answer(answers)
        self.assertShowsAnywhere("You have finished the purity test...  Press any key for results...", 60)
        names = {1: "ALICE", 2: "BOB"}
        yes_totals = {1: 25, 2: 50}
        for player in (1, 2):
            p.send(" ")
            self.assertShows(1, "Purity Test Results for Player %d!" % player)
            self.assertYesTotal(yes_totals[player])
            for _ in ("purist", "least pure"):
                self.assertShowsAnywhere("Please enter your name for all prosperity (15 char max): ")
                p.send(names[player] + Keys.ENTER)
                p.wait_for(lambda: "Please enter your name" not in p.text() or
                           p.text().count("Please enter your name") > 1, 2)
            nxt = ("Press any key to view player 2's purity." if player == 1
                   else "Press any key to view Hall of Fame/Shame.")
            self.assertShowsAnywhere(nxt)
        p.send(" ")
        self.assertShows(3, "100 Question Test")
        self.assertTrue(p.row(7).startswith("ALICE"), p.text())
        self.assertEqual(p.row(7)[18:23], "75.00")
        self.assertTrue(p.row(8).startswith("BOB"), p.text())
        self.assertEqual(p.row(8)[18:23], "50.00")

        # A later visit: the hall of fame came back from the browser's storage.
        p.reload()
        self.assertShows(2, "WELCOME TO THE")
        p.send("h")
        self.assertShows(3, "100 Question Test")
        self.assertTrue(p.row(7).startswith("ALICE"), p.text())
        self.assertEqual(p.row(7)[18:23], "75.00")
        self.assertTrue(p.row(8).startswith("BOB"), p.text())

    def test_a_saved_200_question_test_is_resumed_after_a_reload(self):
        p = self.page
        saved_at = 11
        self.start_test("3", "1")
        self.answer("".join("y" if says_yes(1, q) else "n" for q in range(1, saved_at)))
        self.assertNotEqual(p.wait_for_row_starting("%d. " % saved_at), 0, p.text())
        p.send("s")
        self.assertShowsAnywhere("Test successfully saved...  Press any key for Hall of Fame/Shame.")

        p.reload()
        self.assertShows(2, "WELCOME TO THE")
        p.send(Keys.ENTER)
        self.assertShows(7, "Yes")
        self.assertEqual(p.row(7)[62:65], "Yes", "the saved column of test 3:\n" + p.text())
        p.send("3")
        self.assertShowsAnywhere("Do you wish to load the saved game? ")
        p.send("y")
        self.assertShowsAnywhere("Entered for your answer? (Y/N)")
        p.send("n")
        self.assertShowsAnywhere("customized keys")
        p.send("n")
        self.assertShows(1, "Continueing where you left off...")
        self.assertNotEqual(p.wait_for_row_starting("%d. " % saved_at), 0, p.text())
        self.answer("".join("y" if says_yes(1, q) else "n" for q in range(saved_at, 201)))
        self.assertShowsAnywhere("You have finished the purity test", 60)
        p.send(" ")
        self.assertShows(1, "Purity Test Results for Player 1!")
        self.assertYesTotal(50)
        self.assertTrue(p.row(6).startswith("Your total purity is: 75.00% "), p.text())

        # Resuming deleted the saved game, in storage too.
        p.reload()
        self.assertShows(2, "WELCOME TO THE")
        p.send(Keys.ENTER)
        self.assertShows(2, "Please select test to run:")
        self.assertNotEqual(p.row(7)[62:65], "Yes", p.text())

    def test_a_saved_game_of_an_earlier_edition_is_set_aside_at_the_first_menu(self):
        p = self.page
        self.start_test("3", "1")
        self.answer("nn")
        self.assertNotEqual(p.wait_for_row_starting("3. "), 0, p.text())
        p.send("s")
        self.assertShowsAnywhere("Test successfully saved...  Press any key for Hall of Fame/Shame.")
        # The folder as an earlier edition left it: a saved game, and no list
        # of the question files it was made against.
        error = p.driver.execute_async_script("""
            var done = arguments[arguments.length - 1];
            var open = indexedDB.open('/sinometer');
            open.onerror = function () { done('cannot open the stored folder'); };
            open.onsuccess = function () {
              var db = open.result;
              var t = db.transaction('FILE_DATA', 'readwrite');
              t.objectStore('FILE_DATA').delete('/sinometer/questions.sum');
              t.oncomplete = function () { db.close(); done(''); };
              t.onerror = function () { db.close(); done(String(t.error)); };
            };
        """)
        self.assertEqual(error, "")

        p.reload()
        self.assertShows(2, "WELCOME TO THE")
        p.send(Keys.ENTER)
        self.assertShows(2, "Please select test to run:")
        self.assertEqual(p.row(12).rstrip(), "New questions in test 3: its saved game was set aside.", p.text())
        self.assertEqual(p.row(7)[62:66], "None", p.text())
        # Said once: the next visit finds the list and nothing to set aside.
        p.reload()
        self.assertShows(2, "WELCOME TO THE")
        p.send(Keys.ENTER)
        self.assertShows(2, "Please select test to run:")
        self.assertEqual(p.row(12).strip(), "", p.text())

    def test_the_fire_burns_until_escape(self):
        p = self.page
        p.load("")
        self.assertShows(1, "Sinometer v2.69B - Will YOU burn in Hell?")
        self.assertEqual(p.row(1).find("Sinometer"), 22)
        # The fire is a picture laid over the terminal's rows below the two
        # text lines, one pixel per half cell; the cells under it are black.
        self.assertTrue(p.wait_for(lambda: p.driver.execute_script("return !Module.fireCanvas.hidden")))
        picture = p.driver.execute_script(FIRE_PICTURE_SCRIPT)
        self.assertEqual((picture["width"], picture["height"]), (80, 46), picture)
        screen = p.rect("#screen .xterm-screen")
        canvas = p.rect("#fire")
        cell_height = screen[3] / 25
        for got, want in zip(canvas, (screen[0], screen[1] + 2 * cell_height, screen[2], 23 * cell_height)):
            self.assertAlmostEqual(got, want, delta=0.5, msg="the picture is not on rows 3 to 25: %r in %r" % (canvas, screen))
        self.assertTrue(all(p.cell(c, r)["bg"] == 0 for r in (3, 14, 25) for c in (2, 40, 80)),
                        "the terminal draws the fire too")

        first = p.driver.execute_script(FIRE_PICTURE_SCRIPT)["pixels"]
        self.assertTrue(p.wait_for(lambda: p.driver.execute_script(FIRE_PICTURE_SCRIPT)["pixels"] != first, 5),
                        "the fire stands still")
        # Kept once the flames have risen (tools/make_icons.py makes the
        # page's icons from it).
        time.sleep(1.5)
        p.save_artifact("fire-picture.png", base64.b64decode(p.driver.execute_script(
            "return Module.fireCanvas.toDataURL('image/png').split(',')[1]")))
        p.screenshot("fire.png")
        p.send(Keys.ESCAPE)
        self.assertShows(2, "WELCOME TO THE")
        self.assertTrue(p.wait_for(lambda: p.driver.execute_script("return Module.fireCanvas.hidden")),
                        "the fire's picture stays over the title")
        # ESC ended the intro whole: the title still waits for its key.
        time.sleep(0.3)
        self.assertIn("WELCOME TO THE", p.row(2))
        p.send(Keys.ENTER)
        self.assertShows(2, "Please select test to run:")

    def test_after_the_exit_screen_the_page_offers_a_fresh_run(self):
        p = self.page
        self.assertShows(2, "WELCOME TO THE")
        p.driver.execute_script("window.sameVisit = true;")
        # F1 is any key at the title.
        p.send(Keys.F1)
        self.assertShows(2, "Please select test to run:")
        p.send("1")
        self.assertShowsAnywhere("Entered for your answer? (Y/N)")
        p.send("n")
        self.assertShowsAnywhere("How many people")
        p.send("1")
        self.assertShowsAnywhere("customized keys")
        p.send("n")
        self.assertNotEqual(p.wait_for_row_starting("1. "), 0, p.text())
        p.send(Keys.ESCAPE)
        self.assertShowsAnywhere("Test aborted!  Press any key for Hall of Fame/Shame.")
        p.send(Keys.F2)
        self.assertShows(24, "Press Q to quit the SNM")
        p.send("q")
        self.assertShowsAnywhere("Thanks for using the SNM!")
        # Ctrl-C at the exit screen ends the program as in a terminal.
        p.send(Keys.CONTROL, "c")
        self.assertShowsAnywhere("Press any key to play again")
        self.assertShowsAnywhere("^C")
        # F5 would reload the page: here it is the key that starts again.
        p.send(Keys.F5)
        self.assertShows(2, "WELCOME TO THE")
        self.assertTrue(p.driver.execute_script("return window.sameVisit === true;"),
                        "the page was reloaded instead of starting a fresh run")
        p.send(Keys.ARROW_UP)
        self.assertShows(2, "Please select test to run:")

    def test_a_write_the_browser_refuses_is_kept_for_the_visit_and_the_game_goes_on(self):
        p = self.page
        # The title creates the blank hall of fame, which cannot be stored:
        # the page says so, and the game goes on with the file in memory.
        self.assertShows(2, "WELCOME TO THE")
        self.assertTrue(p.wait_for(lambda: "purity.hof" in self.storage_line()), self.storage_line())
        self.assertIn("refused to store purity.hof", self.storage_line())
        self.assertIn("Free some disk space or allow site data", self.storage_line())
        self.answer_100(4)
        self.enter_results("KEPT")
        self.assertTrue(p.row(7).startswith("KEPT"), p.text())
        self.assertEqual(p.row(7)[18:23], "75.00")
        self.assertNotIn("Runtime error", p.text())

    def test_a_save_the_browser_refuses_says_so_and_the_test_goes_on(self):
        p = self.page
        self.save_200_at(5)
        self.assertShowsAnywhere("The test could not be saved here, so it goes on.")
        self.assertNotIn("successfully saved", p.text())
        self.assertTrue(p.wait_for(lambda: "Pur200.sav" in self.storage_line()), self.storage_line())
        # Question 5 is answered after all, and the test goes on.
        p.send("n")
        self.assertNotEqual(p.wait_for_row_starting("6. "), 0, p.text())

    # --- Two tabs of one browser ------------------------------------------------

    def test_two_tabs_each_finishing_a_test_keep_both_entries(self):
        # (who loads first, the order of the steps): each step is a tab and
        # what it does; both tabs stand at the title before either plays.
        orders = {
            "the first tab first": ["A answers", "A enters", "B answers", "B enters"],
            "the second tab first": ["B answers", "B enters", "A answers", "A enters"],
            "interleaved": ["A answers", "B answers", "A results", "B results", "A names", "B names"],
        }
        for order, steps in orders.items():
            with self.subTest(order=order):
                self.page.close()
                self.page = Page()
                self.two_tabs(steps)

    def two_tabs(self, steps):
        p = self.page
        tabs = {"A": p.tab()}
        self.assertShows(2, "WELCOME TO THE")
        tabs["B"] = p.open_tab()
        self.assertShows(2, "WELCOME TO THE")
        names = {"A": "TabA", "B": "TabB"}
        patterns = {"A": 4, "B": 2}  # 75.00 and 50.00
        for step in steps:
            who, what = step.split()
            p.use_tab(tabs[who])
            if what == "answers":
                self.answer_100(patterns[who])
            elif what == "enters":
                self.enter_results(names[who])
            elif what == "results":
                p.send(" ")
                self.assertShows(1, "Purity Test Results for Player 1!")
                self.assertShowsAnywhere("Please enter your name for all prosperity (15 char max): ")
            elif what == "names":
                self.type_names(names[who])
        fame = self.fame_names()
        self.assertEqual(fame[:2], ["TabA", "TabB"], self.page.text())

    def test_a_save_in_one_tab_while_the_other_enters_a_result_is_kept(self):
        p = self.page
        a = p.tab()
        self.assertShows(2, "WELCOME TO THE")
        b = p.open_tab()
        self.assertShows(2, "WELCOME TO THE")
        # A saves a 200-question test while B waits at the title.
        p.use_tab(a)
        self.save_200_at(11)
        self.assertShowsAnywhere("Test successfully saved...  Press any key for Hall of Fame/Shame.")
        # B then enters a result into the hall of fame.
        p.use_tab(b)
        self.answer_100(4)
        self.enter_results("TabB")
        # Both are kept: a fresh load's menu offers A's save, its viewer B's
        # entry.
        self.assertEqual(self.fame_names()[0], "TabB", p.text())
        self.assertEqual(self.saved_200_on_a_fresh_menu(), "Yes", p.text())
        sizes = self.stored_sizes()
        self.assertEqual(sizes.get("/sinometer/Pur200.sav"), 11009, sizes)
        self.assertEqual(sizes.get("/sinometer/purity.hof"), 3720, sizes)

    def test_without_web_locks_the_page_says_so_and_two_tabs_still_keep_both_entries(self):
        self.assertShows(2, "WELCOME TO THE")
        self.assertIn("no locks between tabs", self.storage_line())
        self.assertIn("play in one tab at a time", self.storage_line())
        # Each write reads the file again first: one tab after the other
        # loses nothing.
        self.two_tabs(["A answers", "A enters", "B answers", "B enters"])
        self.assertIn("no locks between tabs", self.storage_line())

    def test_an_entry_waits_while_another_tab_holds_the_folders_lock(self):
        p = self.page
        game = p.tab()
        self.assertShows(2, "WELCOME TO THE")
        self.answer_100(4)
        # Another tab of the page holds the folder's lock, as a game does
        # while it writes.
        other = p.open_tab()
        p.driver.execute_script(HOLD_FOLDER_LOCK)
        self.assertTrue(p.wait_for(lambda: p.driver.execute_script("return window.snmHeld === true;"), 5))
        p.use_tab(game)
        p.send(" ")
        self.assertShowsAnywhere("Please enter your name for all prosperity (15 char max): ")
        p.send("WAITED" + Keys.ENTER)
        self.assertShows(25, "Waiting for another game to finish writing the hall of fame ...")
        self.assertNotIn("least pure", p.text())
        # Released: the entry is written and the game goes on.
        p.use_tab(other)
        p.driver.execute_script("window.snmRelease();")
        p.use_tab(game)
        self.assertShowsAnywhere("You are one of the ten least pure people!")
        self.assertNotIn("Waiting for another game", p.row(25))
        self.assertEqual(self.stored_sizes().get("/sinometer/purity.hof"), 3720)

    def test_a_resume_keeps_the_save_another_tab_made_meanwhile(self):
        p = self.page
        game = p.tab()
        self.save_200_at(11)
        self.assertShowsAnywhere("Test successfully saved...  Press any key for Hall of Fame/Shame.")
        self.assertEqual(self.stored_sizes().get("/sinometer/Pur200.sav"), 11009)
        self.assertEqual(self.saved_200_on_a_fresh_menu(), "Yes", p.text())
        # Another tab holds the folder's lock, as a game does while it saves.
        other = p.open_tab()
        p.driver.execute_script(HOLD_FOLDER_LOCK)
        self.assertTrue(p.wait_for(lambda: p.driver.execute_script("return window.snmHeld === true;"), 5))
        # The game resumes: it reads the saved game, then waits to remove it.
        p.use_tab(game)
        p.send("3")
        self.assertShowsAnywhere("Do you wish to load the saved game? ")
        p.send("y")
        self.assertShows(25, "Waiting for another game to finish writing the saved game ...")
        # Meanwhile the other tab's game saves its own test, and is done.
        p.use_tab(other)
        self.assertTrue(p.driver.execute_async_script(PUT_STORED_FILE, "Pur200.sav", 11009))
        p.driver.execute_script("window.snmRelease();")
        # The resume goes on and leaves that save alone.
        p.use_tab(game)
        self.assertShowsAnywhere("Entered for your answer? (Y/N)")
        self.assertEqual(self.stored_sizes().get("/sinometer/Pur200.sav"), 11009)
        self.assertEqual(p.driver.execute_async_script(STORED_HEAD, "Pur200.sav"), [0, 0, 0, 0])

    def test_a_tab_sees_what_another_stored_at_its_next_look(self):
        p = self.page
        a = p.tab()
        self.assertShows(2, "WELCOME TO THE")
        b = p.open_tab()
        self.assertShows(2, "WELCOME TO THE")
        self.answer_100(4)
        self.enter_results("TabB")
        # A has stood at the title all along: its viewer shows B's entry.
        p.use_tab(a)
        p.send("h")
        self.assertShows(3, "100 Question Test")
        self.assertTrue(p.row(7).startswith("TabB"), p.text())

    # --- Storage refused, damaged, deleted ----------------------------------------

    def test_storage_blocked_from_the_start_plays_on_in_memory(self):
        p = self.page
        self.assertShows(2, "WELCOME TO THE")
        line = self.storage_line()
        self.assertIn("keeps no data for this page", line)
        self.assertIn("allow site data", line)
        self.answer_100(4)
        self.enter_results("MEMORY")
        self.assertTrue(p.row(7).startswith("MEMORY"), p.text())
        self.assertEqual(p.row(7)[18:23], "75.00")
        self.assertNotIn("Runtime error", p.text())
        p.screenshot("storage-blocked.png")

    def test_a_damaged_hall_of_fame_then_the_reset_control(self):
        p = self.page
        self.assertShows(2, "WELCOME TO THE")
        self.assertTrue(p.driver.execute_async_script(PUT_STORED_FILE, "purity.hof", 100))
        p.reload()
        # The results begin with the hall of fame, which stops the game.
        self.answer_100(4, finished=False)
        self.assertShows(1, "Runtime error 100: cannot read purity.hof", 60)
        self.assertShowsAnywhere("Press any key to play again")
        self.assertTrue(p.wait_for(lambda: "A damaged file stopped the game" in self.storage_line()),
                        self.storage_line())
        p.screenshot("damaged-file.png")
        # The control asks first; "Keep them" keeps them.
        reset = p.driver.find_element("id", "storage-reset")
        self.assertEqual(reset.text, "Reset stored scores and saved games")
        reset.click()
        self.assertTrue(p.driver.find_element("id", "storage-reset-confirm").is_displayed())
        p.driver.find_element("id", "storage-reset-no").click()
        self.assertEqual(self.stored_sizes().get("/sinometer/purity.hof"), 100)
        reset.click()
        p.driver.find_element("id", "storage-reset-yes").click()
        self.assertTrue(p.wait_for(lambda: "are deleted" in self.storage_line()), self.storage_line())
        # What a first visit stores: a blank hall of fame and the question list.
        self.assertEqual(sorted(self.stored_sizes()), ["/sinometer/purity.hof", "/sinometer/questions.sum"])
        self.assertEqual(self.stored_sizes().get("/sinometer/purity.hof"), 3720)
        self.assertTrue(p.focused_on_terminal())
        # The next game ends normally, in the same visit.
        p.send(Keys.ENTER)
        self.assertShows(2, "WELCOME TO THE")
        self.answer_100(4)
        self.enter_results("AFTER")
        self.assertTrue(p.row(7).startswith("AFTER"), p.text())
        self.assertEqual(self.stored_sizes().get("/sinometer/purity.hof"), 3720)

    def reset_the_stored_folder(self):
        p = self.page
        p.driver.find_element("id", "storage-reset").click()
        p.driver.find_element("id", "storage-reset-yes").click()
        self.assertTrue(p.wait_for(lambda: "are deleted" in self.storage_line()), self.storage_line())

    def test_a_reset_during_a_test_costs_the_test_nothing_and_later_saves_are_offered(self):
        p = self.page
        self.answer_100(2)
        self.enter_results("BEFORE")
        p.send("p")
        self.start_test("1", "1")
        self.answer("n" * 50)
        self.assertNotEqual(p.wait_for_row_starting("51. "), 0, p.text())
        self.reset_the_stored_folder()
        # The folder as a first visit leaves it: a blank hall of fame, the
        # list of the question files, no saved game.
        sizes = self.stored_sizes()
        self.assertEqual(sizes.get("/sinometer/purity.hof"), 3720, sizes)
        self.assertGreater(sizes.get("/sinometer/questions.sum", 0), 0, sizes)
        self.assertEqual(sorted(sizes), ["/sinometer/purity.hof", "/sinometer/questions.sum"])
        self.assertTrue(p.focused_on_terminal())
        # The test goes on into the hall of fame, which holds it alone.
        self.answer("".join("y" if q % 4 == 1 else "n" for q in range(51, 101)))
        self.assertShowsAnywhere("You have finished the purity test...  Press any key for results...", 60)
        self.enter_results("AFTER")
        self.assertNotIn("Runtime error", p.text())
        self.assertEqual(self.fame_names()[:2], ["AFTER", "<BLANK>"], p.text())
        # A test saved after the reset is offered at the next visit.
        p.send(Keys.ESCAPE)
        p.reload()
        self.save_200_at(5)
        self.assertShowsAnywhere("Test successfully saved...  Press any key for Hall of Fame/Shame.")
        self.assertEqual(self.saved_200_on_a_fresh_menu(), "Yes", p.text())
        self.assertNotIn("New questions", p.text())

    def test_a_reset_in_one_tab_costs_a_test_in_another_nothing(self):
        p = self.page
        a = p.tab()
        self.answer_100(2)
        self.enter_results("BEFORE")
        # B stands at the name prompt of a finished test when A resets.
        b = p.open_tab()
        self.answer_100(4)
        p.send(" ")
        self.assertShows(1, "Purity Test Results for Player 1!")
        self.assertShowsAnywhere("Please enter your name for all prosperity (15 char max): ")
        p.use_tab(a)
        self.reset_the_stored_folder()
        p.use_tab(b)
        self.type_names("AFTER")
        p.send(" ")
        self.assertShows(3, "100 Question Test")
        self.assertNotIn("Runtime error", p.text())
        self.assertEqual(self.fame_names()[:2], ["AFTER", "<BLANK>"], p.text())

    def test_a_file_renamed_over_another_and_deleted_is_gone(self):
        p = self.page
        self.assertShows(2, "WELCOME TO THE")
        self.assertEqual(p.driver.execute_script(RENAME_THEN_DELETE), ["two", None, [".", ".."]])

    def test_a_tab_whose_writes_were_refused_for_a_while_keeps_another_tabs_entry(self):
        p = self.page
        a = p.tab()
        self.assertShows(2, "WELCOME TO THE")
        b = p.open_tab()
        self.assertShows(2, "WELCOME TO THE")
        # A's entry is refused: kept in A's memory alone.
        p.use_tab(a)
        p.driver.execute_script("window.snmRefusing = true;")
        self.answer_100(4)
        self.enter_results("REFUSED")
        self.assertTrue(p.wait_for(lambda: "refused to store" in self.storage_line() and
                                   "purity.hof" in self.storage_line()), self.storage_line())
        # B enters its result, stored.
        p.use_tab(b)
        self.answer_100(2)
        self.enter_results("TabB")
        # The storage takes A's writes again: A's next entry adds to B's.
        p.use_tab(a)
        p.driver.execute_script("window.snmRefusing = false;")
        p.send("p")
        self.answer_100(8)
        self.enter_results("TabA")
        line = self.storage_line()
        self.assertNotIn("kept only until the page is closed", line)
        self.assertIn("What this tab wrote to ", line)
        self.assertIn("purity.hof", line)
        self.assertIn("was not kept: another tab has stored", line)
        names = self.fame_names()
        self.assertEqual(names[:2], ["TabA", "TabB"], p.text())
        self.assertNotIn("REFUSED", names)

    def test_two_tabs_at_the_menu_resume_one_saved_game_once(self):
        p = self.page
        a = p.tab()
        self.save_200_at(5)
        self.assertShowsAnywhere("Test successfully saved...  Press any key for Hall of Fame/Shame.")
        self.assertEqual(self.saved_200_on_a_fresh_menu(), "Yes", p.text())
        b = p.open_tab()
        self.assertShows(2, "WELCOME TO THE")
        p.send(Keys.ENTER)
        self.assertShows(7, "Yes")
        # A resumes it ...
        p.use_tab(a)
        p.send("3")
        self.assertShowsAnywhere("Do you wish to load the saved game? ")
        p.send("y")
        self.assertShowsAnywhere("Entered for your answer? (Y/N)")
        # ... so B, whose menu still offered it, finds it gone.
        p.use_tab(b)
        p.send("3")
        self.assertShowsAnywhere("Do you wish to load the saved game? ")
        p.send("y")
        self.assertShowsAnywhere("Runtime error 2: cannot open Pur200.sav")
        self.assertNotIn("Entered for your answer?", p.text())

    def test_the_run_time_error_line_breaks_at_blanks(self):
        p = self.page
        # A first menu lists the question files, so the save is not set aside.
        self.assertShows(2, "WELCOME TO THE")
        p.send(Keys.ENTER)
        self.assertShows(2, "Please select test to run:")
        self.assertTrue(p.driver.execute_async_script(PUT_STORED_FILE, "Pur200.sav", 100))
        p.reload()
        p.driver.execute_script(
            "window.addEventListener('snm-run-stopped', function (e) { window.stopped = e.detail.message; });")
        self.assertShows(2, "WELCOME TO THE")
        p.send(Keys.ENTER)
        self.assertShows(7, "Yes")
        p.send("3")
        self.assertShowsAnywhere("Do you wish to load the saved game? ")
        p.send("y")
        first = self.assertShowsAnywhere("Runtime error 100: ")
        message = p.wait_for(lambda: p.driver.execute_script("return window.stopped"))
        self.assertGreater(len(message), 79, message)
        rows = [p.row(r).rstrip() for r in range(first, 26)]
        lines = rows[:rows.index("")]
        self.assertEqual(" ".join(lines), message)
        self.assertGreater(len(lines), 1, lines)
        for line in lines:
            self.assertIn(" " + line + " ", " " + message + " ", "a word is cut: %r" % lines)

    def test_a_save_is_kept_when_another_context_deletes_the_database(self):
        p = self.page
        self.assertShows(2, "WELCOME TO THE")
        # The game's open connection gives way at once.
        self.assertEqual(p.driver.execute_async_script(DELETE_DATABASE), "deleted")
        self.save_200_at(11)
        self.assertShowsAnywhere("Test successfully saved...  Press any key for Hall of Fame/Shame.")
        self.assertEqual(self.stored_sizes().get("/sinometer/Pur200.sav"), 11009)
        self.assertEqual(self.saved_200_on_a_fresh_menu(), "Yes", p.text())

    # --- Leaving mid-test -------------------------------------------------------------

    def test_a_reload_during_a_test_asks_first(self):
        p = self.page
        self.assertShows(2, "WELCOME TO THE")
        self.assertFalse(p.driver.execute_script(BEFOREUNLOAD_CANCELLED), "the title asks before a reload")
        self.start_test("1", "1")
        self.assertTrue(p.driver.execute_script(BEFOREUNLOAD_CANCELLED), "a running test lets the page go")
        p.send("n")
        p.dialogs_opened()
        # A real reload: the browser shows its question (which chromedriver
        # accepts on its own).
        p.driver.execute_script("location.reload();")
        self.assertTrue(p.wait_for(lambda: "beforeunload" in p.dialogs_opened()), "no question before the reload")
        p.reload()
        self.assertShows(2, "WELCOME TO THE")
        self.assertFalse(p.driver.execute_script(BEFOREUNLOAD_CANCELLED))
        # Aborted, the test no longer holds the page.
        self.start_test("1", "1")
        p.send(Keys.ESCAPE)
        self.assertShowsAnywhere("Test aborted!  Press any key for Hall of Fame/Shame.")
        self.assertFalse(p.driver.execute_script(BEFOREUNLOAD_CANCELLED))

if __name__ == "__main__":
    unittest.main()
