#!/usr/bin/python3
"""The panel page in a real browser: headless Chromium, driven through chromedriver, loads the
page of a running korvex-sim whose korvex-app is the probe image, in a 1024 x 768 window it fits.
The page's screenshot shows the LCD with the picture the probe drew; a click on the page's OK key reaches the probe through kb0,
which paints the panel white, and the page then shows the white LCD.

    panel_browser_test.py --sim KORVEX_SIM --probe PROBE_IMAGE --boot BOOT_IMAGE
                          [--runner QEMU] [--screenshot PNG]

--screenshot keeps the page's screenshot with the drawn picture (the README's picture is made
so). Every wait is bounded; the script ends with "N passed, N failed" and its exit status.
"""
import argparse
import io
import json
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import termios
import time
import tty
import urllib.request

from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

WAIT_S = 60
PROMPT = b"probe> "
CHROMIUM_FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                  "--no-first-run", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync", "--window-size=1024,768"]


class Sim:
    """korvex-sim as a child process; what it says is gathered."""

    def __init__(self, args, runner):
        cmd = ([runner] if runner else []) + args
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.said = b""

    def wait_said(self, pattern):
        deadline = time.monotonic() + WAIT_S
        while True:
            m = re.search(pattern, self.said)
            if m:
                return m
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.proc.stdout], [], [], left)[0]:
                raise AssertionError("korvex-sim did not say %r:\n%s" % (pattern, self.said.decode()))
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                raise AssertionError("korvex-sim ended:\n" + self.said.decode())
            self.said += chunk

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(WAIT_S)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Console:
    """A raw terminal session on the instrument's console line."""

    def __init__(self, path):
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)
        attrs = termios.tcgetattr(self.fd)
        attrs[3] &= ~termios.ECHO
        termios.tcsetattr(self.fd, termios.TCSANOW, attrs)
        self.got = b""

    def type(self, text):
        os.write(self.fd, text.encode())

    def wait_for(self, text):
        """Reads until text arrives; what came before it and it are consumed."""
        deadline = time.monotonic() + WAIT_S
        while text not in self.got:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                raise AssertionError("the console did not show %r:\n%r" % (text, self.got))
            self.got += os.read(self.fd, 4096)
        self.got = self.got[self.got.index(text) + len(text):]


def lcd_pixels(driver):
    """The page's screenshot, and the LCD's box in it (left, top, right, bottom)."""
    shot = Image.open(io.BytesIO(driver.get_screenshot_as_png())).convert("RGB")
    ratio = driver.execute_script("return window.devicePixelRatio")
    r = driver.find_element(By.ID, "lcd").rect
    box = tuple(int(v * ratio) for v in (r["x"], r["y"], r["x"] + r["width"], r["y"] + r["height"]))
    return shot, box


def at(shot, box, fx, fy):
    """The screenshot's pixel at the fraction (fx, fy) of the LCD's box."""
    left, top, right, bottom = box
    return shot.getpixel((int(left + fx * (right - left)), int(top + fy * (bottom - top))))


def wait_for_frame(driver, after):
    """Waits until the page shows a picture newer than frame `after`; its frame number."""
    shown = lambda d: d.execute_script(
        "const i = document.getElementById('lcd');"
        "return i.complete && i.dataset.shown === i.dataset.frame ? Number(i.dataset.shown) : -1;")
    WebDriverWait(driver, WAIT_S).until(lambda d: shown(d) > after)
    return shown(driver)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sim", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--boot", required=True)
    ap.add_argument("--runner", default="")
    ap.add_argument("--screenshot")
    a = ap.parse_args()

    results = {"passed": 0, "failed": 0}

    def check(ok, what):
        results["passed" if ok else "failed"] += 1
        print(("ok: " if ok else "FAILED: ") + what, flush=True)

    tmp = tempfile.mkdtemp(prefix="korvex-panel-browser-")
    state = os.path.join(tmp, "state")
    sim = Sim([a.sim, "--state", state, "--app", a.probe, "--boot", a.boot, "--panel", "0"],
              a.runner)
    driver = None
    con = None
    try:
        port = int(sim.wait_said(rb"panel page http://127\.0\.0\.1:(\d+)/").group(1))
        sim.wait_said(rb"korvex-app starts")
        con = Console(os.path.join(state, "console"))
        con.wait_for(PROMPT)
        con.type("draw\r")
        con.wait_for(b"drawn\r\n")
        con.wait_for(PROMPT)

        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in CHROMIUM_FLAGS + ["--user-data-dir=" + os.path.join(tmp, "chromium")]:
            options.add_argument(flag)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        driver.set_page_load_timeout(WAIT_S)
        driver.get("http://127.0.0.1:%d/" % port)
        drawn = wait_for_frame(driver, 0)
        shot, box = lcd_pixels(driver)
        if a.screenshot:
            shot.save(a.screenshot)
        check(box[2] - box[0] == 640 and box[3] - box[1] == 480,
              "the LCD is shown at twice its 320 x 240 pixels: %r" % (box,))
        for fx, fy, colour, name in [(0.25, 0.25, (255, 0, 0), "upper left red"),
                                     (0.75, 0.25, (0, 255, 0), "upper right green"),
                                     (0.5, 0.75, (0, 0, 255), "lower half blue")]:
            got = at(shot, box, fx, fy)
            check(got == colour, "the page's LCD shows the probe's picture, %s: %r" % (name, got))
        room = driver.execute_script(
            "const e = document.documentElement;"
            "return [e.scrollWidth, e.scrollHeight, window.innerWidth, window.innerHeight];")
        check(room[0] <= room[2] and room[1] <= room[3],
              "the page at x2 fits a 1024 x 768 window (page, window): %r" % (room,))
        status = driver.find_element(By.ID, "status").text
        check(status == "On: the instrument's firmware (korvex-app) runs.",
              "the status line speaks a user's words: %r" % status)
        errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
        check(not errors, "the browser logs no error (no missing icon): %r" % errors)

        con.type("keys 2\r")
        con.wait_for(b"\r\nkeys\r\n")
        driver.find_element(By.CSS_SELECTOR, '[data-key="ok"]').click()
        con.wait_for(b"kb0 e8\r\n")
        check(True, "a click on the page's OK key reaches kb0 as OK pressed")
        con.wait_for(b"kb0 68\r\n")
        check(True, "and released")
        con.wait_for(PROMPT)
        wait_for_frame(driver, drawn)
        shot, box = lcd_pixels(driver)
        colours = {at(shot, box, fx, fy) for fx in (0.1, 0.5, 0.9) for fy in (0.1, 0.5, 0.9)}
        check(colours == {(255, 255, 255)}, "the page's LCD then shows what the probe painted: %r"
              % (colours,))

        # Pages beyond the few that may watch at once are told so; once places are free again
        # the page shows the instrument's status, without waiting for the LCD to change.
        driver.get("about:blank")   # this page's place is free at once
        seq = json.loads(urllib.request.urlopen("http://127.0.0.1:%d/view" % port).read())["seq"]
        watchers = []
        while len(watchers) <= 4:
            w = socket.create_connection(("127.0.0.1", port))
            w.sendall(b"GET /view?after=%d HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % (seq, port))
            if select.select([w], [], [], 0.5)[0]:
                w.close()   # turned away: every place is taken
                break
            watchers.append(w)
        driver.get("http://127.0.0.1:%d/" % port)
        status = lambda d: d.find_element(By.ID, "status").text
        WebDriverWait(driver, WAIT_S).until(lambda d: "too many pages" in status(d))
        check(True, "a page beyond the %d watching is told so" % len(watchers))
        for w in watchers:
            w.close()
        WebDriverWait(driver, WAIT_S).until(lambda d: status(d).startswith("On: "))
        check(True, "once they close, its status line shows the instrument again")
    except Exception as e:  # a failed wait or a browser error: reported, then cleaned up
        check(False, "%s: %s" % (type(e).__name__, e))
        print("korvex-sim said:\n" + sim.said.decode(errors="replace"))
        if con:
            print("the console's last bytes: %r" % con.got[-400:])
    finally:
        if driver:
            driver.quit()
        sim.stop()
        shutil.rmtree(tmp, ignore_errors=True)
    print("%d passed, %d failed" % (results["passed"], results["failed"]))
    return 1 if results["failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
