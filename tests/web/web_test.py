"""The browser edition played in headless Chromium: the title, a whole
100-question test by two players into the hall of fame and the viewer after
a reload, a 200-question test saved and resumed after a reload, the fire
until ESC, blinking text, the end of a run and a fresh one."""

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


class WebGame(unittest.TestCase):
    def setUp(self):
        before_load = REFUSING_STORAGE if "refuses" in self._testMethodName else None
        self.page = Page(before_load=before_load)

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

        def fire_colours():
            return [(p.cell(c, r) or {}).get("bg") for r in range(14, 25, 2) for c in range(2, 80, 6)]
        first = fire_colours()
        self.assertTrue(p.wait_for(lambda: fire_colours() != first, 5), "the fire stands still")
        p.screenshot("fire.png")
        p.send(Keys.ESCAPE)
        self.assertShows(2, "WELCOME TO THE")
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

    def test_a_write_the_browser_refuses_stops_with_the_error_line(self):
        p = self.page
        # The title creates the blank hall of fame, which cannot be stored.
        row = self.assertShowsAnywhere("Runtime error 101: cannot write purity.hof: the browser refused to store it")
        self.assertEqual(row, 1)
        self.assertShows(3, "Press any key to play again")
        # The blank file stays for this visit: the fresh run's title finds it.
        p.send(Keys.ENTER)
        self.assertShows(2, "WELCOME TO THE")


if __name__ == "__main__":
    unittest.main()
