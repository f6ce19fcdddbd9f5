"""A phone far away: the keypad page in headless Chromium (as
keypad_driver.py has it) through the host's own https address, trusting
that address's certificate by the hash of its public key alone. It takes a
player and answers a whole test with the answers given, one letter a
question; it says what it did, one word a line, on its standard output.

The first answer is tapped while the game's messages are held back, as over
a long round trip: the key must show as pressed at once, and "Answered"
only once the game's view says so (the game waits meanwhile: the next
player is at the keys, and the test types only once the page has said
"answered").

Usage: far_keypad_driver.py ADDRESS SPKI_HASH PICTURES_FOLDER ANSWERS"""

import os
import sys

from selenium.webdriver.common.by import By

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from keypad_driver import phone_browser, say, tap, visible_text, wait_until  # noqa: E402

# Holds the game's messages back while window.snmHold is set, and hands
# them on in order once it is cleared.
HOLD = """
window.snmHold = false; window.snmHeld = []; window.snmSockets = 0;
(function () {
  var Real = window.WebSocket;
  window.WebSocket = function (url) {
    var socket = new Real(url), handler = null;
    window.snmSockets++;
    window.snmSocket = socket;
    Object.defineProperty(socket, "onmessage", {
      set: function (f) { handler = f; }, get: function () { return handler; }});
    socket.addEventListener("message", function (event) {
      if (window.snmHold) window.snmHeld.push(event); else if (handler) handler(event);
    });
    window.snmRelease = function () {
      window.snmHold = false;
      var held = window.snmHeld; window.snmHeld = [];
      held.forEach(function (event) { if (handler) handler(event); });
    };
    return socket;
  };
  window.WebSocket.prototype = Real.prototype;
})();
"""


# The page as one look: which question, whether answered, the number of
# WebSockets it has opened, whether the key may be tapped.
LOOK = """
var q = document.getElementById("qnumber"), s = document.getElementById("state"), k = arguments[0];
return [q.offsetParent !== null ? q.textContent : "", s.textContent, window.snmSockets,
        !k.disabled && !k.classList.contains("pressed") && k.offsetParent !== null &&
        window.snmSocket.readyState === 1];
"""


def answered_or_tapped_again(driver, key, number, sockets):
    """True once answered or past the question; a tap lost with the
    connection (the page has opened another WebSocket since) is tapped
    again, once, on the same question."""
    shown, state, opened, tappable = driver.execute_script(LOOK, key)
    if state == "Answered" or (shown and shown != "Question %d" % number) or "The test is over" in state:
        return True
    if opened > sockets[0] and tappable:
        sockets[0] = opened
        tap(driver, key)
    return False


def main():
    address, spki, pictures, answers = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
    os.makedirs(pictures, exist_ok=True)
    with phone_browser("snm-far-keypad", ["--ignore-certificate-errors-spki-list=" + spki], HOLD) as driver:
        driver.get(address)
        if driver.execute_script("return location.protocol;") != "https:":
            raise SystemExit("the page is not at the https address")
        button = wait_until("the player buttons", lambda: [
            b for b in driver.find_elements(By.CSS_SELECTOR, "#seats button") if b.text == "Player 1"])
        tap(driver, button[0])
        wait_until("the claimed player", lambda: visible_text(driver, "who") == "Player 1")
        say("joined")
        for number, letter in enumerate(answers, start=1):
            wait_until("question %d" % number, lambda: visible_text(driver, "qnumber") == "Question %d" % number)
            key = driver.find_element(By.ID, "yes" if letter == "y" else "no")
            if number == 1:
                driver.execute_script("window.snmHold = true;")
                tap(driver, key)
                wait_until("the key pressed", lambda: "pressed" in key.get_attribute("class").split())
                if visible_text(driver, "state") == "Answered":
                    raise SystemExit("Answered before the game's view said so")
                if key.get_attribute("aria-pressed") != "true":
                    raise SystemExit("the pressed key is not told as pressed")
                driver.save_screenshot(os.path.join(pictures, "far-keypad-pressed.png"))
                say("pressed")
                driver.execute_script("window.snmRelease();")
            else:
                sockets = [driver.execute_script("return window.snmSockets;")]
                tap(driver, key)
            if number == 1:
                # The game waits for the keys' player until the test hears this.
                wait_until("Answered 1", lambda: visible_text(driver, "state") == "Answered")
                if "pressed" in key.get_attribute("class").split():
                    raise SystemExit("the key stayed pressed once answered")
                say("answered")
            else:
                # Answered, or the game already at the next question; a tap
                # lost with the connection is tapped again once back.
                wait_until("Answered %d" % number, lambda: answered_or_tapped_again(driver, key, number, sockets))
        wait_until("the end", lambda: "The test is over" in visible_text(driver, "state"))
        say("over")


if __name__ == "__main__":
    main()
