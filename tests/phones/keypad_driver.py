"""The keypad page on an emulated phone: Debian's headless Chromium with a
phone's screen and touch, driven by Selenium, tapping as a finger does
(touch events through the DevTools protocol). Run by phones_join_test.cpp
with the room's address; it says what it did, one word a line, on its
standard output, and the C++ side checks the game's screen in between.

With "ending" after them, the page only joins and then waits for the
game's end: it must say so and connect no more. With "tap", the page waits
to be closed by the server: it must say why, connect again only on a tap,
and then show the players again.

Usage: keypad_driver.py ADDRESS PICTURES_FOLDER [ending|tap]"""

import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

CHROMIUM = os.environ.get("SNM_CHROMIUM", "/usr/bin/chromium")
CHROMEDRIVER = os.environ.get("SNM_CHROMEDRIVER", "/usr/bin/chromedriver")
WAIT = 20.0
# A phone in portrait: the CSS size of a common one, three device pixels a
# CSS pixel.
PHONE = {"width": 390, "height": 844, "pixelRatio": 3.0, "touch": True}
LANDSCAPE = {"width": 844, "height": 390, "pixelRatio": 3.0, "touch": True}
PHONE_AGENT = ("Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 "
               "(KHTML, like Gecko) Chrome/120.0 Mobile Safari/537.36")


def say(word):
    print(word, flush=True)


def wait_until(what, check):
    deadline = time.time() + WAIT
    while time.time() < deadline:
        try:
            value = check()
            if value:
                return value
        except Exception:  # an element between two renderings
            pass
        time.sleep(0.05)
    raise SystemExit("timed out waiting for " + what)


def tap(driver, element):
    """A finger's tap at the element's middle: touchStart, touchEnd."""
    box = driver.execute_script(
        "var r = arguments[0].getBoundingClientRect();"
        "return [r.left + r.width / 2, r.top + r.height / 2];", element)
    point = {"x": box[0], "y": box[1]}
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [point]})
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})


def visible_text(driver, element_id):
    element = driver.find_element(By.ID, element_id)
    return element.text if element.is_displayed() else ""


def fits_without_zoom(driver):
    """Nothing wider than the screen: the page needs no zoom or sideways
    scrolling."""
    return driver.execute_script(
        "return document.documentElement.scrollWidth <= window.innerWidth;")


def until_the_end(driver):
    """Joined as player 1, the page waits for the game's end, says so and
    opens no WebSocket again."""
    tap(driver, wait_until("the player buttons", lambda: [
        b for b in driver.find_elements(By.CSS_SELECTOR, "#seats button") if b.text == "Player 1"])[0])
    wait_until("the claimed player", lambda: visible_text(driver, "who") == "Player 1")
    say("joined")
    wait_until("the game's end", lambda: visible_text(driver, "state") == "The game has ended.")
    say("ended")
    opened = driver.execute_script("return window.socketsOpened;")
    time.sleep(3.0)  # longer than the page's first retries
    if driver.execute_script("return window.socketsOpened;") != opened:
        raise SystemExit("the page connected again after the game's end")
    if visible_text(driver, "state") != "The game has ended.":
        raise SystemExit("the page said %r after the end" % visible_text(driver, "state"))
    say("stopped")


def seat_buttons(driver):
    return [b for b in driver.find_elements(By.CSS_SELECTOR, "#seats button") if b.is_displayed()]


def until_a_tap(driver):
    """Closed by the server, the page says why and waits for a tap."""
    wait_until("the player buttons", lambda: seat_buttons(driver))
    say("connected")
    wait_until("the close's reason", lambda: "Tap to connect again" in visible_text(driver, "state"))
    say("closed " + visible_text(driver, "state"))
    opened = driver.execute_script("return window.socketsOpened;")
    time.sleep(3.0)  # longer than the page's first retries
    if driver.execute_script("return window.socketsOpened;") != opened:
        raise SystemExit("the page connected again without a tap")
    tap(driver, driver.find_element(By.ID, "state"))
    wait_until("the player buttons again", lambda: seat_buttons(driver))
    if driver.execute_script("return window.socketsOpened;") != opened + 1:
        raise SystemExit("a tap opened %r WebSockets" % (driver.execute_script("return window.socketsOpened;") - opened))
    say("again")


@contextlib.contextmanager
def phone_browser(name, flags=(), on_new_document=None):
    """Headless Chromium as a phone (its screen, agent and touch), with a
    profile folder of its own (named after name) and the flags given; the
    script on_new_document runs in every page before the page's own. Quit,
    and its folder removed, when the block ends."""
    profile = tempfile.mkdtemp(prefix=name + "-")
    try:
        driver = start_phone_browser(profile, flags, on_new_document)
        try:
            yield driver
        finally:
            driver.quit()
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def start_phone_browser(profile, flags, on_new_document):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile, *flags]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.add_experimental_option("mobileEmulation", {"deviceMetrics": PHONE, "userAgent": PHONE_AGENT})
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    try:
        driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        if on_new_document:
            driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": on_new_document})
    except Exception:
        driver.quit()
        raise
    return driver


def main():
    address, pictures = sys.argv[1], sys.argv[2]
    mode = sys.argv[3] if len(sys.argv) > 3 else ""
    ending = mode == "ending"
    os.makedirs(pictures, exist_ok=True)
    # Counts the WebSockets the page opens.
    with phone_browser("snm-keypad", on_new_document=(
            "window.socketsOpened = 0; (function () { var Real = window.WebSocket;"
            "window.WebSocket = function (url) { window.socketsOpened++; return new Real(url); };"
            "window.WebSocket.prototype = Real.prototype; })();")) as driver:
        driver.get(address)
        if ending:
            return until_the_end(driver)
        if mode == "tap":
            return until_a_tap(driver)
        button = wait_until("the player buttons", lambda: [
            b for b in driver.find_elements(By.CSS_SELECTOR, "#seats button") if b.text == "Player 1"])
        if not fits_without_zoom(driver):
            raise SystemExit("the chooser is wider than the phone")
        driver.save_screenshot(os.path.join(pictures, "keypad-choose.png"))
        tap(driver, button[0])
        wait_until("the claimed player", lambda: visible_text(driver, "who") == "Player 1")
        # The joined phone shows the room's code and address to the next one.
        tap(driver, driver.find_element(By.ID, "share"))
        wait_until("the room's address", lambda: visible_text(driver, "address") == address)
        dark = driver.execute_script(
            "var c = document.getElementById('canvas'), g = c.getContext('2d');"
            "var d = g.getImageData(0, 0, c.width, c.height).data, n = 0;"
            "for (var i = 0; i < d.length; i += 4) if (d[i] < 128) n++;"
            "return [c.width, n];")
        if dark[0] < 100 or dark[1] == 0:
            raise SystemExit("no code drawn: %r" % dark)
        shot = os.path.join(pictures, "keypad-code.png")
        driver.save_screenshot(shot)
        read = subprocess.run(["zbarimg", "--quiet", "--raw", shot], capture_output=True, text=True).stdout
        if read != address + "\n":
            raise SystemExit("the phone's code reads %r" % read)
        tap(driver, driver.find_element(By.ID, "share"))
        wait_until("the code hidden", lambda: not driver.find_element(By.ID, "code").is_displayed())
        say("joined")

        wait_until("question 1", lambda: visible_text(driver, "qnumber") == "Question 1")
        say("text " + visible_text(driver, "qtext"))
        if not fits_without_zoom(driver):
            raise SystemExit("the keypad is wider than the phone")
        driver.save_screenshot(os.path.join(pictures, "keypad-question.png"))
        tap(driver, driver.find_element(By.ID, "yes"))
        wait_until("Answered", lambda: visible_text(driver, "state") == "Answered")
        say("yes")

        wait_until("question 2", lambda: visible_text(driver, "qnumber") == "Question 2")
        if visible_text(driver, "state") == "Answered":
            raise SystemExit("Answered stayed for the next question")
        # The same page turned to landscape.
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": LANDSCAPE["width"], "height": LANDSCAPE["height"],
            "deviceScaleFactor": LANDSCAPE["pixelRatio"], "mobile": True})
        time.sleep(0.3)
        if not fits_without_zoom(driver):
            raise SystemExit("the keypad is wider than the phone in landscape")
        no = driver.find_element(By.ID, "no")
        if not no.is_displayed():
            raise SystemExit("no NO button in landscape")
        driver.save_screenshot(os.path.join(pictures, "keypad-landscape.png"))
        tap(driver, no)
        wait_until("Answered", lambda: visible_text(driver, "state") == "Answered")
        say("no")

        wait_until("the end", lambda: "stopped" in visible_text(driver, "state"))
        say("over")


if __name__ == "__main__":
    main()
