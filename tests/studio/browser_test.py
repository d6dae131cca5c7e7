#!/usr/bin/python3
"""The studio in a real browser: headless Chromium opens the page the built trailview
serves, and the test checks what an artist would see.

- the viewport animates (its pixels differ from one moment to the next);
- a larger `size` lights more pixels of the same frame;
- a value that does nothing gets its warning beside it;
- Save writes the file on disk; a file changed elsewhere is offered for reload; Save
  refuses, and says why, once the path leads to another file;
- A/B shows two parameter sets side by side on one flight;
- the frame exports as a PNG and the flight as an animated WebP.

It measures, and prints, the delay from a change to the new animation on screen and the
frame rate the viewport holds with ten fire trails (ten flyers side by side, each with
its trail). Neither is a pass/fail figure. With --shots DIR it writes the screenshots the
studio's documentation shows.

Exit 0 when everything holds, 1 on a failure, 77 (skipped) when Chromium, its driver or
Selenium is not installed.
"""

import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

SKIP = 77


def skip(why):
    print("studio browser test skipped: " + why)
    sys.exit(SKIP)


try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
except ImportError:
    skip("python3-selenium is not installed (apt-get install python3-selenium)")

CHROMEDRIVER = "/usr/bin/chromedriver"
if not os.access(CHROMEDRIVER, os.X_OK):
    skip("chromium-driver is not installed (apt-get install chromium chromium-driver)")
if shutil.which("chromium") is None:
    skip("chromium is not installed (apt-get install chromium)")


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, predicate, timeout=15.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.02)
    raise Failure("timed out waiting for " + what)


class Studio:
    """trailview --studio on a free port, editing one file."""

    def __init__(self, trailview, path):
        self.process = subprocess.Popen([trailview, "--studio", path, "--port", "0"], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        match = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
        if not match:
            self.process.kill()
            raise Failure("trailview --studio printed no address: " + line + self.process.stderr.read())
        self.url = "http://127.0.0.1:%s/" % match.group(1)

    def stop(self):
        self.process.send_signal(signal.SIGINT)
        try:
            out, err = self.process.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise Failure("trailview --studio did not stop on Ctrl-C")
        check(self.process.returncode == 0, "trailview --studio ended with %d: %s" % (self.process.returncode, err))
        check("studio stopped" in out, "trailview --studio did not say it stopped")


class Page:
    def __init__(self, driver):
        self.d = driver

    def js(self, script, *args):
        return self.d.execute_script(script, *args)

    def runs_shown(self):
        return self.js("return studio.stats.runsShown")

    def wait_new_run(self, before):
        wait_for("a new run on screen", lambda: self.runs_shown() > before)

    def wait_applied(self, set_name, name, value):
        """Waits until the run on screen for a set was made with the class holding value."""
        wait_for("%s=%s in run %s" % (name, value, set_name), lambda: self.js(
            "const r = studio.runs[arguments[0]]; return !!r && r.shownAt > 0 && r.applied[arguments[1]] === arguments[2]",
            set_name, name, value))

    def set_input(self, selector, value):
        """Sets an input as a user would leave it, and fires its input event."""
        self.js("const e = document.querySelector(arguments[0]); e.value = arguments[1];"
                "e.dispatchEvent(new Event('input', {bubbles: true}));", selector, str(value))

    def choose(self, selector, value):
        self.js("const e = document.querySelector(arguments[0]); e.value = arguments[1];"
                "e.dispatchEvent(new Event('change', {bubbles: true}));", selector, value)

    def play(self):
        """Plays the flight as a user would, with the play button (it reads "play" when paused)."""
        self.js("const b = document.getElementById('play'); if (b.textContent === 'play') b.click();")

    def slider(self, name):
        return '#params .row[data-param="%s"] input[type=range]' % name

    def field(self, name):
        return '#p-' + name

    def pause_at_frame(self, index):
        before = self.js("return studio.stats.paints")
        self.set_input("#scrub", index)
        wait_for("a paint", lambda: self.js("return studio.stats.paints") > before)

    def lit_pixels(self, set_name="A"):
        """Pixels of the viewport that differ clearly from its background."""
        return self.js("""
            const c = document.querySelector('#vp-' + arguments[0] + ' canvas');
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            const bg = studio.view.bg, r = parseInt(bg.substr(1, 2), 16), g = parseInt(bg.substr(3, 2), 16),
                  b = parseInt(bg.substr(5, 2), 16);
            let n = 0;
            for (let i = 0; i < d.length; i += 4)
              if (Math.abs(d[i] - r) + Math.abs(d[i + 1] - g) + Math.abs(d[i + 2] - b) > 24) ++n;
            return n;""", set_name)

    def canvas_signature(self):
        return self.js("""
            const c = document.querySelector('#vp-A canvas');
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let h = 0;
            for (let i = 0; i < d.length; i += 7) h = (h * 31 + d[i]) | 0;
            return h;""")

    def status(self):
        return self.d.find_element(By.ID, "status").text

    def warning(self, name):
        return self.js("return document.querySelector('.warn[data-for=\"' + arguments[0] + '\"]').textContent", name)


def open_browser(downloads):
    options = webdriver.ChromeOptions()
    for arg in ["--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1500,1000",
                "--hide-scrollbars", "--force-device-scale-factor=1"]:
        options.add_argument(arg)
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    return webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)


def wait_download(folder, suffix):
    def found():
        names = [n for n in os.listdir(folder) if n.endswith(suffix)]
        return os.path.join(folder, names[0]) if names else None
    return wait_for("a downloaded " + suffix, found, timeout=30)


def test_viewport_animates(page):
    wait_for("the first run on screen", lambda: page.runs_shown() >= 1)
    wait_for("sprites on screen", lambda: page.lit_pixels() > 200)
    first = page.canvas_signature()
    wait_for("the picture to move", lambda: page.canvas_signature() != first, timeout=3)


def test_larger_size_lights_more_pixels(page):
    page.pause_at_frame(120)
    small = page.lit_pixels()
    before = page.runs_shown()
    page.set_input(page.slider("size"), 60)
    page.wait_new_run(before)
    page.pause_at_frame(120)
    large = page.lit_pixels()
    check(page.js("return studio.sets.A.size") == "60", "the slider did not set size")
    check(large > small * 1.5, "size 60 lit %d pixels, size 22 lit %d: expected clearly more" % (large, small))
    return small, large


def measure_delay(page, changes):
    """Change-to-picture delay, as the page measures it: from the input event to the first
    paint of the run that carries it (textures loaded), while the animation plays."""
    page.play()
    page.js("studio.stats.delays = []")
    for i in range(changes):
        before = page.runs_shown()
        page.set_input(page.slider("size"), 20 + (i % 5) * 4)
        page.wait_new_run(before)
        time.sleep(0.05)
    return page.js("return studio.stats.delays")


def test_warning_beside_value(page):
    before = page.runs_shown()
    page.set_input(page.field("sprite_duration"), 0)
    page.wait_new_run(before)
    text = page.warning("sprite_duration")
    check("nothing shows" in text, "no warning beside sprite_duration 0: %r" % text)
    before = page.runs_shown()
    page.set_input(page.field("sprite_duration"), 900)
    page.wait_new_run(before)
    check(page.warning("sprite_duration") == "", "the sprite_duration warning stayed after 900")


def test_bad_value_is_named(page):
    page.set_input(page.field("birth_delay"), "2.5")
    wait_for("the refusal", lambda: "birth_delay" in page.warning("birth_delay"))
    before = page.runs_shown()
    page.set_input(page.field("birth_delay"), 25)
    page.wait_new_run(before)
    # A flight value the server refuses is marked on its own row, as a parameter is.
    page.set_input("#f-duration", 61)
    wait_for("the flight's refusal", lambda: "duration must be" in page.warning("flight.duration"))
    check(page.js("return document.querySelector('#f-duration').closest('.row').classList.contains('bad')"),
          "the refused duration's row is not marked")
    before = page.runs_shown()
    page.set_input("#f-duration", 3)
    page.wait_new_run(before)
    check(page.js("return document.querySelectorAll('.row.bad').length") == 0, "a row stayed marked after 3 s")


def test_save_writes_the_file(page, path):
    before = page.runs_shown()
    page.set_input(page.field("size"), 33)
    page.wait_new_run(before)
    page.d.find_element(By.ID, "save").click()
    wait_for("the save", lambda: page.status().startswith("saved"))
    with open(path) as f:
        text = f.read()
    check("size = 33.00000" in text, "the saved file does not hold size 33:\n" + text)
    check("shader = '0'15'fire%d" in text, "the saved file lost the shader:\n" + text)


def test_reload_offer(page, path):
    with open(path) as f:
        text = f.read()
    with open(path + ".new", "w") as f:
        f.write(text.replace("size = 33.00000", "size = 18.00000"))
    os.replace(path + ".new", path)
    wait_for("the reload offer", lambda: page.d.find_element(By.ID, "reload-banner").is_displayed(), timeout=5)
    before = page.runs_shown()
    page.d.find_element(By.ID, "reload").click()
    page.wait_new_run(before)
    check(page.d.find_element(By.ID, "p-size").get_attribute("value") == "18", "reload did not bring size 18")


def test_save_refuses_another_file(page, path):
    # The path moved away and a link to another file put in its place: Save writes nothing and says why.
    victim = path + ".victim"
    with open(victim, "w") as f:
        f.write("not a parameter file\n")
    os.replace(path, path + ".moved")
    os.symlink(victim, path)
    page.d.find_element(By.ID, "save").click()
    wait_for("the refusal", lambda: "no longer the file the studio opened" in page.status())
    with open(victim) as f:
        check(f.read() == "not a parameter file\n", "Save wrote the file the link leads to")
    os.unlink(path)
    os.replace(path + ".moved", path)


def test_ab(page, shots):
    page.d.find_element(By.ID, "ab").click()
    wait_for("viewport B", lambda: page.d.find_element(By.ID, "vp-B").is_displayed())
    page.d.find_element(By.ID, "copy-to-b").click()
    page.d.find_element(By.CSS_SELECTOR, "input[name=edit][value=B]").click()
    page.set_input(page.field("size"), 40)
    page.wait_applied("B", "size", "40.00000")
    check(page.js("return studio.sets.A.size") == "18.00000", "editing B changed A")
    check(page.js("return studio.sets.B.size") == "40", "B did not take size 40")
    page.pause_at_frame(150)
    a, b = page.lit_pixels("A"), page.lit_pixels("B")
    check(b > a, "B (size 40) lit %d pixels, A (size 18) %d" % (b, a))
    if shots:
        page.d.save_screenshot(os.path.join(shots, "studio-ab.png"))
    page.d.find_element(By.ID, "ab").click()


def test_exports(page, downloads):
    page.d.find_element(By.ID, "export-png").click()
    png = wait_download(downloads, ".png")
    with open(png, "rb") as f:
        check(f.read(8) == b"\x89PNG\r\n\x1a\n", "the exported frame is no PNG")
    page.d.find_element(By.ID, "export-anim").click()
    webp = wait_download(downloads, ".webp")
    with open(webp, "rb") as f:
        data = f.read()
    check(data[:4] == b"RIFF" and data[8:12] == b"WEBP" and b"ANIM" in data[:64],
          "the exported flight is no animated WebP")


def measure_frame_rate(page, url):
    """The frame rate the viewport holds with ten fire trails: ten flyers side by side, each
    with its trail, simulated by the plug-in and drawn every frame."""
    page.d.get(url)
    wait_for("the first run on screen", lambda: page.runs_shown() >= 1)
    before = page.runs_shown()
    page.set_input("#f-trails", 10)
    page.wait_new_run(before)
    check(page.js("return studio.flight.trails") == 10, "the trails field did not set 10 trails")
    page.play()
    time.sleep(3)
    fps = [page.js("return studio.stats.fps")]
    paint = []
    for _ in range(4):
        time.sleep(0.5)
        fps.append(page.js("return studio.stats.fps"))
        paint.append(page.js("return studio.stats.paintMs"))
    sprites = page.js("const r = studio.runs.A; return Math.max(...r.frames.map(f => f.count))")
    return min(fps), statistics.median(paint), sprites


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--trailview", required=True)
    parser.add_argument("--example", required=True, help="the fire example, copied to a scratch folder")
    parser.add_argument("--shots", help="folder for the documentation's screenshots")
    parser.add_argument("--changes", type=int, default=20)
    args = parser.parse_args()

    scratch = tempfile.mkdtemp(prefix="studio_browser_")
    downloads = os.path.join(scratch, "downloads")
    os.mkdir(downloads)
    path = os.path.join(scratch, "fire.trail")
    shutil.copyfile(args.example, path)
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    studio = Studio(args.trailview, path)
    driver = None
    try:
        driver = open_browser(downloads)
        page = Page(driver)
        driver.get(studio.url)
        test_viewport_animates(page)
        small, large = test_larger_size_lights_more_pixels(page)
        delays = measure_delay(page, args.changes)
        test_warning_beside_value(page)
        test_bad_value_is_named(page)
        test_save_writes_the_file(page, path)
        test_reload_offer(page, path)
        test_save_refuses_another_file(page, path)
        if args.shots:
            before = page.runs_shown()
            page.choose("#f-path", "arc")
            page.wait_new_run(before)
            page.d.find_element(By.ID, "ov-path").click()
            page.d.find_element(By.ID, "ov-box").click()
            page.pause_at_frame(140)
            driver.save_screenshot(os.path.join(args.shots, "studio.png"))
        test_ab(page, args.shots)
        test_exports(page, downloads)
        fps, paint_ms, sprites = measure_frame_rate(page, studio.url)
        if args.shots:
            driver.save_screenshot(os.path.join(args.shots, "studio-ten-trails.png"))
        print("studio browser test: size 22 lit %d pixels, size 60 lit %d" % (small, large))
        print("studio browser test: change-to-picture delay over %d changes: median %.1f ms, max %.1f ms"
              % (len(delays), statistics.median(delays), max(delays)))
        print("studio browser test: viewport with 10 fire trails (up to %d sprites a frame): %d fps held, "
              "%.2f ms to paint a frame" % (sprites, fps, paint_ms))
    except Failure as e:
        print("studio browser test FAILED: " + str(e))
        if driver is not None:
            for entry in driver.get_log("browser"):
                print("  browser: " + str(entry))
        return 1
    finally:
        if driver is not None:
            driver.quit()
        try:
            studio.stop()
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
    print("studio browser test: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
