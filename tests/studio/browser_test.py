#!/usr/bin/python3
"""The studio in a real browser: headless Chromium opens the page the built trailview
serves, and each scenario checks what an artist would see: the viewport animates, a
value that does nothing gets its warning beside it, Save writes the file and refuses
one the path no longer leads to, A/B shows two sets through one camera, the exports,
and each fault an artist found, by name.

Every scenario starts its own studio on a fresh copy of the example and opens the page
afresh, so it holds alone and in any order: `make test` runs each as a ctest entry of
its own (StudioBrowser.NAME, from --list), `--only NAME,NAME` runs some. A scenario
waits on what the page shows or holds (a run on screen, a paint, the page settled, a
key acted on, a look at the file), never for a fixed time.

Adding one is one function and its registration, the decorator above it:

    @scenario("my-name")
    def test_what_it_shows(page, ctx):
        '''What an artist sees, and what fault it would catch.'''
        fresh(page, ctx.url)
        ...

ctx holds url, path (the scratch copy of the example the studio edits), presets (the
studio's folder of the user's own presets, not made yet), trailview, downloads, shots (a
folder, or None) and example. A new name needs CMake to run once
more, which it does by itself: the test list depends on this file.

The two measurements, the delay from a change to the new animation on screen and the
frame rate with ten fire trails, are no pass/fail figures and stay out of `make test`:
`make bench-studio` runs them (`--only delay,frame-rate`). With no --only every scenario
runs and then both measurements; with --shots DIR the scenarios also write the
screenshots the studio's documentation shows (`make studio-docs`).

Exit 0 when everything holds, 1 on a failure, 77 (skipped) when Chromium, its driver or
Selenium is not installed.
"""

import argparse
import base64
import json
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
CHROMEDRIVER = "/usr/bin/chromedriver"

try:
    from selenium import webdriver
    from selenium.common.exceptions import TimeoutException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.wait import WebDriverWait
    SELENIUM = True
except ImportError:
    SELENIUM = False

# The scenarios, by name in the order they run, and the measurements (make bench-studio).
SCENARIOS = {}
MEASUREMENTS = {}


def scenario(name):
    """Registers a scenario under the name --only and the ctest entry StudioBrowser.NAME use."""
    def register(test):
        check_name(name)
        SCENARIOS[name] = test
        return test
    return register


def measurement(name):
    def register(measure):
        check_name(name)
        MEASUREMENTS[name] = measure
        return measure
    return register


def check_name(name):
    if not re.fullmatch(r"[a-z0-9-]+", name) or name in SCENARIOS or name in MEASUREMENTS:
        raise SystemExit("browser_test.py: the name %r is taken or not lower-case words joined by '-'" % name)


def skip_unless_installed():
    """Exits 77 with the reason when what the browser needs is missing."""
    why = None
    if not SELENIUM:
        why = "python3-selenium is not installed (apt-get install python3-selenium)"
    elif not os.access(CHROMEDRIVER, os.X_OK):
        why = "chromium-driver is not installed (apt-get install chromium chromium-driver)"
    elif shutil.which("chromium") is None:
        why = "chromium is not installed (apt-get install chromium)"
    if why:
        print("studio browser test skipped: " + why)
        sys.exit(SKIP)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, predicate, timeout=15.0):
    """predicate's first true answer, asked until it comes; a Failure naming what after timeout s."""
    try:
        return WebDriverWait(None, timeout, poll_frequency=0.02).until(lambda _: predicate())
    except TimeoutException:
        raise Failure("timed out waiting for " + what) from None


class Studio:
    """trailview --studio on a free port, editing one file."""

    def __init__(self, trailview, path, presets=None):
        # A presets folder of the scenario's own, so no test reads or writes the user's.
        self.process = subprocess.Popen([trailview, "--studio"] + ([path] if path else []) + ["--port", "0"] +
                                        (["--presets-dir", presets] if presets else []),
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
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
        before = self.paints()
        self.set_input("#scrub", index)
        wait_for("a paint", lambda: self.paints() > before)

    def paints(self):
        return self.js("return studio.stats.paints")

    def wait_paints(self, count):
        """Waits until the viewport has painted count more frames."""
        until = self.paints() + count
        wait_for("%d frames painted" % count, lambda: self.paints() >= until)

    def settle(self):
        """Waits until the page has done all it was asked: no typed value waits for its
        pause, no run is under way or wanted, and each run on screen has been painted."""
        wait_for("the page to settle", lambda: self.js("return studio.settled()"))

    def file_checks(self):
        """How many times the page has looked at the file on disk (it looks every second)."""
        return self.js("return studio.stats.fileChecks")

    def wait_file_checks(self, count):
        until = self.file_checks() + count
        wait_for("%d looks at the file" % count, lambda: self.file_checks() >= until, timeout=10)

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

    def lit_box(self, set_name="A"):
        """The box of the viewport's pixels that stand out from a black background."""
        return self.js("""
            const c = document.querySelector('#vp-' + arguments[0] + ' canvas');
            const w = c.width, h = c.height, d = c.getContext('2d').getImageData(0, 0, w, h).data;
            let box = [w, h, -1, -1];
            for (let y = 0; y < h; ++y)
              for (let x = 0; x < w; ++x) {
                const i = (y * w + x) * 4;
                if (Math.max(d[i], d[i + 1], d[i + 2]) > 40)
                  box = [Math.min(box[0], x), Math.min(box[1], y), Math.max(box[2], x), Math.max(box[3], y)];
              }
            return box;""", set_name)

    def canvas_signature(self):
        return self.js("""
            const c = document.querySelector('#vp-A canvas');
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let h = 0;
            for (let i = 0; i < d.length; i += 7) h = (h * 31 + d[i]) | 0;
            return h;""")

    def time_text(self):
        return self.d.find_element(By.ID, "time").text

    def shown_seconds(self):
        """The moment on screen, as the time line under the toolbar reads it."""
        return float(self.time_text().split()[0])

    def count_runs(self):
        """From now on, counts the runs the page asks for (and keeps each one's request)."""
        self.js("""
            if (!window.__runs) {
              window.__runs = [];
              const real = window.fetch;
              window.fetch = function (url, init) {
                if (String(url).endsWith('/api/run')) window.__runs.push(JSON.parse(init.body));
                return real.apply(this, arguments);
              };
            }
            window.__runs.length = 0;""")

    def runs_asked(self):
        return self.js("return window.__runs")

    def type_into(self, selector, text):
        """Clears a field and types text key by key, as a quick typist does (one key
        event after the other, well within the page's pause for typing)."""
        e = self.d.find_element(By.CSS_SELECTOR, selector)
        e.click()
        e.send_keys(Keys.CONTROL, "a")
        e.send_keys(Keys.DELETE)
        if text:
            e.send_keys(text)
        return e

    def mark(self, name):
        """What stands beside a field: a typing mistake, its refusal or its warning."""
        return self.js("return [...document.querySelectorAll('.warn[data-for=\"' + arguments[0] + '\"]')]"
                       ".map((w) => w.textContent).join(' ').trim()", name)

    def status(self):
        return self.d.find_element(By.ID, "status").text

    def warning(self, name):
        return self.mark(name)


def open_browser(downloads):
    options = webdriver.ChromeOptions()
    for arg in ["--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1500,1000",
                "--hide-scrollbars", "--force-device-scale-factor=1"]:
        options.add_argument(arg)
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    return webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)


def whole_riff(path):
    """Whether the file holds all of the RIFF its header announces."""
    with open(path, "rb") as f:
        data = f.read()
    return len(data) >= 8 and data[:4] == b"RIFF" and int.from_bytes(data[4:8], "little") + 8 <= len(data)


def wait_download(folder, suffix):
    """The downloaded file once it is whole: Chromium may show the final name before
    the last byte lands, so the file counts only with no partial download beside it,
    bytes in it, and the same size on two looks in a row."""
    last = {}

    def found():
        names = os.listdir(folder)
        if any(n.endswith(".crdownload") for n in names):
            return None
        done = [n for n in names if n.endswith(suffix)]
        if not done:
            return None
        path = os.path.join(folder, done[0])
        size = os.path.getsize(path)
        settled = size > 0 and last.get(path) == size
        last[path] = size
        return path if settled else None
    return wait_for("a downloaded " + suffix, found, timeout=120)


def fresh(page, url):
    """The page opened again, its first run on screen and paused at its first frame."""
    page.d.get(url)
    wait_for("the first run on screen", lambda: page.runs_shown() >= 1)
    wait_for("the time line", lambda: "/" in page.time_text())


def wait_animating(page):
    wait_for("the first run on screen", lambda: page.runs_shown() >= 1)
    wait_for("sprites on screen", lambda: page.lit_pixels() > 200)
    first = page.canvas_signature()
    wait_for("the picture to move", lambda: page.canvas_signature() != first, timeout=3)


@scenario("viewport")
def test_viewport_animates_and_size_lights_more(page, ctx):
    """The viewport animates (its pixels differ from one moment to the next), and a
    larger size lights more pixels of the same frame."""
    fresh(page, ctx.url)
    wait_animating(page)
    page.pause_at_frame(120)
    small = page.lit_pixels()
    before = page.runs_shown()
    page.set_input(page.slider("size"), 60)
    page.wait_new_run(before)
    page.pause_at_frame(120)
    large = page.lit_pixels()
    check(page.js("return studio.sets.A.size") == "60", "the slider did not set size")
    check(large > small * 1.5, "size 60 lit %d pixels, size 22 lit %d: expected clearly more" % (large, small))
    print("studio browser test: size 22 lit %d pixels, size 60 lit %d" % (small, large))


@measurement("delay")
def measure_delay(page, ctx):
    """Change-to-picture delay, as the page measures it: from the input event to the first
    paint of the run that carries it (textures loaded), while the animation plays, over
    --changes changes."""
    fresh(page, ctx.url)
    wait_animating(page)
    page.play()
    page.js("studio.stats.delays = []")
    for i in range(ctx.changes):
        before = page.runs_shown()
        page.set_input(page.slider("size"), 20 + (i % 5) * 4)
        page.wait_new_run(before)
        page.wait_paints(3)  # the new animation plays a few frames before the next change
    delays = page.js("return studio.stats.delays")
    print("studio browser test: change-to-picture delay over %d changes: median %.1f ms, max %.1f ms"
          % (len(delays), statistics.median(delays), max(delays)))


@measurement("typed-delay")
def measure_typed_delay(page, ctx):
    """Typed-number delay: from the last key typed into the size field to the first paint of
    the run that carries the number, the pause for typing included, while the flight
    plays, over --changes numbers."""
    fresh(page, ctx.url)
    wait_animating(page)
    page.play()
    page.js("""const f = document.getElementById('p-size');
               f.addEventListener('input', () => { window.__keyAt = performance.now(); });""")
    delays = []
    for i in range(ctx.changes):
        value = 20 + (i % 5) * 3 + 0.5
        page.type_into(page.field("size"), "%g" % value)
        page.wait_applied("A", "size", "%.5f" % value)
        delays.append(page.js("return studio.runs.A.shownAt - window.__keyAt"))
        page.wait_paints(3)
    print("studio browser test: typed-number delay over %d numbers: median %.1f ms, max %.1f ms"
          % (len(delays), statistics.median(delays), max(delays)))


@scenario("warnings")
def test_warnings_and_refusals_beside_their_value(page, ctx):
    """A value that does nothing gets its warning beside it, gone once mended; a value the
    class refuses, or a flight value the server refuses, is named on its own row."""
    fresh(page, ctx.url)
    before = page.runs_shown()
    page.set_input(page.field("sprite_duration"), 0)
    page.wait_new_run(before)
    text = page.warning("sprite_duration")
    check("nothing shows" in text, "no warning beside sprite_duration 0: %r" % text)
    before = page.runs_shown()
    page.set_input(page.field("sprite_duration"), 900)
    page.wait_new_run(before)
    check(page.warning("sprite_duration") == "", "the sprite_duration warning stayed after 900")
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


@scenario("save")
def test_save_reload_and_refusal(page, ctx):
    """Save writes the file on disk; a file changed elsewhere is offered for reload; Save
    refuses, and says why, once the path leads to another file."""
    fresh(page, ctx.url)
    path = ctx.path
    before = page.runs_shown()
    page.set_input(page.field("size"), 33)
    page.wait_new_run(before)
    page.d.find_element(By.ID, "save").click()
    wait_for("the save", lambda: page.status().startswith("saved"))
    with open(path) as f:
        text = f.read()
    check("size = 33.00000" in text, "the saved file does not hold size 33:\n" + text)
    check("shader = '0'15'fire%d" in text, "the saved file lost the shader:\n" + text)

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
    if ctx.shots:
        # The documentation's first picture: the arc flight with its path and box.
        before = page.runs_shown()
        page.choose("#f-path", "arc")
        page.wait_new_run(before)
        page.d.find_element(By.ID, "ov-path").click()
        page.d.find_element(By.ID, "ov-box").click()
        page.pause_at_frame(140)
        page.d.save_screenshot(os.path.join(ctx.shots, "studio.png"))


@scenario("ab")
def test_ab_two_sets_on_one_flight(page, ctx):
    """A/B shows two parameter sets side by side on one flight; editing B leaves A."""
    fresh(page, ctx.url)
    a_size = page.js("return studio.sets.A.size")
    page.d.find_element(By.ID, "ab").click()
    wait_for("viewport B", lambda: page.d.find_element(By.ID, "vp-B").is_displayed())
    page.d.find_element(By.ID, "copy-to-b").click()
    page.d.find_element(By.CSS_SELECTOR, "input[name=edit][value=B]").click()
    page.set_input(page.field("size"), 40)
    page.wait_applied("B", "size", "40.00000")
    check(page.js("return studio.sets.A.size") == a_size, "editing B changed A")
    check(page.js("return studio.sets.B.size") == "40", "B did not take size 40")
    page.pause_at_frame(150)
    a, b = page.lit_pixels("A"), page.lit_pixels("B")
    check(b > a, "B (size 40) lit %d pixels, A (size %s) %d" % (b, a_size, a))
    if ctx.shots:
        page.d.save_screenshot(os.path.join(ctx.shots, "studio-ab.png"))
    page.d.find_element(By.ID, "ab").click()


@scenario("exports")
def test_exports(page, ctx):
    """The frame exports as a PNG and the flight as an animated WebP."""
    fresh(page, ctx.url)
    downloads = ctx.downloads
    page.d.find_element(By.ID, "export-png").click()
    png = wait_download(downloads, ".png")
    with open(png, "rb") as f:
        check(f.read(8) == b"\x89PNG\r\n\x1a\n", "the exported frame is no PNG")
    page.d.find_element(By.ID, "export-anim").click()
    webp = wait_download(downloads, ".webp")
    wait_for("the whole WebP on disk", lambda: whole_riff(webp))
    with open(webp, "rb") as f:
        data = f.read()
    check(data[:4] == b"RIFF" and data[8:12] == b"WEBP" and b"ANIM" in data[:64],
          "the exported flight is no animated WebP")


def click_slider_at(page, selector, fraction):
    """A real click on a range input, fraction of the way along it."""
    e = page.d.find_element(By.CSS_SELECTOR, selector)
    width = e.size["width"]
    ActionChains(page.d).move_to_element_with_offset(e, int((fraction - 0.5) * (width - 16)), 0).click().perform()


@scenario("scrub")
def test_scrub_follows_the_slider(page, ctx):
    """Defect 1: a click on the time slider puts the clock there, paused or playing."""
    fresh(page, ctx.url)
    total = float(page.time_text().split("/")[1].split()[0])
    for playing in (False, True):
        if playing:
            page.play()
        else:
            page.js("const b = document.getElementById('play'); if (b.textContent === 'pause') b.click();")
        for fraction in (0.25, 0.75):
            before = page.paints()
            click_slider_at(page, "#scrub", fraction)
            # The click pauses the clock at its frame and paints it.
            wait_for("the clicked frame painted", lambda: page.paints() > before
                     and page.d.find_element(By.ID, "play").text == "play")
            shown = page.shown_seconds()
            check(abs(shown - fraction * total) < 0.08 * total,
                  "%s, a click at %d%% of the slider shows %.3f s of %.3f s" %
                  ("playing" if playing else "paused", fraction * 100, shown, total))
            check(page.d.find_element(By.ID, "play").text == "play", "scrubbing did not pause the flight")


@scenario("numbers")
def test_number_fields_are_honest(page, ctx):
    """Defect 5: what a number field shows is what plays, or it is marked."""
    fresh(page, ctx.url)
    page.count_runs()
    playing = page.js("return studio.sets.A.size")
    for text in ("abc", ".", "1e", "--2"):
        page.type_into(page.field("size"), text)
        page.settle()
        check(page.runs_asked() == [], "typing %r into size asked for a run" % text)
        check("not a number" in page.mark("size"), "%r in size is not marked beside it: %r" % (text, page.mark("size")))
        check(page.js("return studio.sets.A.size") == playing, "%r in size changed the value in play" % text)
    # Leaving the field with text that is no number puts back the value that plays.
    page.d.find_element(By.ID, "p-birth_delay").click()
    check(float(page.d.find_element(By.ID, "p-size").get_attribute("value")) == float(playing),
          "the size field kept text that does not play")
    check(page.mark("size") == "", "the size mark stayed after the field was put back")
    # An empty field runs nothing; nor does clearing alpha to retype it.
    page.type_into(page.field("size"), "")
    page.type_into('#params .row[data-param="color"] input[title^=alpha]', "")
    page.settle()
    check(page.runs_asked() == [], "an empty size or alpha asked for a run: %r" % page.runs_asked())
    # Typing waits for the last key: one run for "40", none for "4".
    page.type_into(page.field("size"), "40")
    wait_for("the run of size 40", lambda: page.runs_asked())
    page.settle()
    check([r["params"]["size"] for r in page.runs_asked()] == ["40"],
          "typing 40 asked for %r" % [r["params"]["size"] for r in page.runs_asked()])
    page.wait_applied("A", "size", "40.00000")
    # A decimal comma is read as the decimal point it means.
    page.type_into(page.field("size"), "12,5")
    page.wait_applied("A", "size", "12.50000")
    page.d.find_element(By.ID, "p-birth_delay").click()
    check(page.d.find_element(By.ID, "p-size").get_attribute("value") == "12.5",
          "12,5 is not shown as the 12.5 that plays")


@scenario("flight-errors")
def test_flight_errors_beside_their_field(page, ctx):
    """Defect 6: a refused flight value is marked on its own row, a mended one clears,
    and the clock keeps the last flight that played."""
    fresh(page, ctx.url)
    cases = [("#f-speed", "200000", "flight.speed", "speed must be"),
             ("#f-step", "0", "flight.step", "step"),
             ("#f-duration", "100", "flight.duration", "duration must be")]
    good = {"#f-speed": "100", "#f-step": "16", "#f-duration": "3"}
    for selector, bad, name, words in cases:
        page.type_into(selector, bad)
        wait_for("the refusal of %s %s" % (name, bad), lambda: words in page.mark(name))
        others = [n for _, _, n, _ in cases if n != name and page.mark(n)]
        check(not others, "%s %s left marks beside %r" % (name, bad, others))
        check(page.status().find(words) < 0 or page.mark(name), "the refusal is only in the status line")
        if name == "flight.duration":
            page.settle()
            check(page.time_text().endswith("/ 3.000 s"), "a refused duration drives the clock: " + page.time_text())
            check(page.js("return studio.clockLength()") == 3000,
                  "a refused duration drives the clock: its loop is %r ms" % page.js("return studio.clockLength()"))
        before = page.runs_shown()
        page.type_into(selector, good[selector])
        page.wait_new_run(before)
        check(page.mark(name) == "", "the mark beside %s stayed after it was mended: %r" % (name, page.mark(name)))
        check(page.js("return document.querySelectorAll('.row.bad').length") == 0, "a row stayed marked")


@measurement("frame-rate")
def measure_frame_rate(page, ctx):
    """The frame rate the viewport holds with ten fire trails: ten flyers side by side, each
    with its trail, simulated by the plug-in and drawn every frame; the lowest of five
    looks at the last second's count, after 180 frames to warm up, 30 frames apart."""
    fresh(page, ctx.url)
    before = page.runs_shown()
    page.set_input("#f-trails", 10)
    page.wait_new_run(before)
    check(page.js("return studio.flight.trails") == 10, "the trails field did not set 10 trails")
    page.play()
    page.wait_paints(180)
    fps = [page.js("return studio.stats.fps")]
    paint = []
    for _ in range(4):
        page.wait_paints(30)
        fps.append(page.js("return studio.stats.fps"))
        paint.append(page.js("return studio.stats.paintMs"))
    sprites = page.js("const r = studio.runs.A; return Math.max(...r.frames.map(f => f.count))")
    if ctx.shots:
        page.d.save_screenshot(os.path.join(ctx.shots, "studio-ten-trails.png"))
    print("studio browser test: viewport with 10 fire trails (up to %d sprites a frame): %d fps held, "
          "%.2f ms to paint a frame" % (sprites, min(fps), statistics.median(paint)))


def project(page, set_name, point):
    check(page.js("return typeof studio.project === 'function'"), "the page holds no camera of its own")
    return page.js("return studio.project(arguments[0], arguments[1])", set_name, point)


def projection(page, set_name, points=((0, 0, 0), (100, 50, 30))):
    """Where two world points are drawn: the same two places mean the same camera."""
    return [project(page, set_name, list(p)) for p in points]


def same_places(a, b, tolerance=0.5):
    return all(abs(p[i] - q[i]) <= tolerance for p, q in zip(a, b) for i in (0, 1))


def pause(page):
    page.js("const b = document.getElementById('play'); if (b.textContent === 'pause') b.click();")


def rect(page, selector):
    return page.js("const r = document.querySelector(arguments[0]).getBoundingClientRect();"
                   "return [r.left, r.top, r.right, r.bottom];", selector)


@scenario("ab-camera")
def test_ab_one_camera_side_by_side(page, ctx):
    """Defect 2: A and B are seen through one camera, side by side when the window allows."""
    page.d.set_window_size(1400, 1000)
    try:
        fresh(page, ctx.url)
        page.d.find_element(By.ID, "ab").click()
        page.d.find_element(By.ID, "copy-to-b").click()
        page.d.find_element(By.CSS_SELECTOR, "input[name=edit][value=B]").click()
        page.set_input(page.slider("size"), 44)
        page.wait_applied("B", "size", "44.00000")
        pause(page)
        a, b = rect(page, "#vp-A canvas"), rect(page, "#vp-B canvas")
        check(abs(a[1] - b[1]) < 2 and b[0] >= a[2], "at 1400 x 1000 A %r and B %r do not stand side by side" % (a, b))
        check(same_places(projection(page, "A"), projection(page, "B")),
              "A and B draw the same world points at %r and %r" % (projection(page, "A"), projection(page, "B")))
    finally:
        page.d.set_window_size(1500, 1000)


@scenario("camera-stays")
def test_camera_stays_until_fit(page, ctx):
    """Defect 3: changes of values leave the camera where it is; fit, or the toggle, frames again."""
    fresh(page, ctx.url)
    page.choose("#view", "side")
    pause(page)
    before = projection(page, "A")
    check(not page.d.find_element(By.ID, "fit-always").is_selected(), "fit on every change is on by default")
    for name, value in (("size", 60), ("noise", 1), ("grow", 2)):
        shown = page.runs_shown()
        page.set_input(page.slider(name), value)
        page.wait_new_run(shown)
        check(same_places(projection(page, "A"), before),
              "%s %s moved the camera: %r, before %r" % (name, value, projection(page, "A"), before))
    page.d.find_element(By.ID, "fit").click()
    fitted = projection(page, "A")
    check(not same_places(fitted, before), "fit did not frame the larger trail again")
    page.d.find_element(By.ID, "fit-always").click()
    shown = page.runs_shown()
    page.set_input(page.slider("size"), 5)
    page.wait_new_run(shown)
    check(not same_places(projection(page, "A"), fitted), "with fit on every change, size 5 kept the camera")


@scenario("narrow")
def test_narrow_layout(page, ctx):
    """Defect 8: an 800 px window shows the whole canvas and the trail; the controls fold away."""
    page.d.set_window_size(800, 900)
    try:
        fresh(page, ctx.url)
        inner = page.js("return window.innerWidth")
        check(page.js("return document.documentElement.scrollWidth") <= inner,
              "the page is %d px wide in a window of %d"
              % (page.js("return document.documentElement.scrollWidth"), inner))
        canvas = rect(page, "#vp-A canvas")
        check(canvas[0] >= 0 and canvas[2] <= inner and canvas[1] >= 0 and canvas[3] <= 900,
              "the canvas %r is not inside the 800 x 900 window" % canvas)
        page.pause_at_frame(120)
        check(page.lit_pixels() > 200, "the trail is not on the canvas at 800 px")
        stage = rect(page, ".stage")
        check(canvas[2] - canvas[0] >= (stage[2] - stage[0]) - 8,
              "the canvas %r does not fill the stage %r" % (canvas, stage))
        if ctx.shots:
            page.d.save_screenshot(os.path.join(ctx.shots, "studio-narrow.png"))
        page.d.find_element(By.ID, "toggle-controls").click()
        check(not page.d.find_element(By.ID, "controls").is_displayed(), "the controls did not fold away")
        page.d.find_element(By.ID, "toggle-controls").click()
        check(page.d.find_element(By.ID, "controls").is_displayed(), "the controls did not come back")
    finally:
        page.d.set_window_size(1500, 1000)


def outside_edit(path, old, new, renamed=False):
    """The file edited elsewhere: written in place, or (renamed) as a new file renamed over
    it, which Save then refuses to replace until the file is reloaded."""
    with open(path) as f:
        text = f.read()
    check(old in text, "the file does not hold %r:\n%s" % (old, text))
    with open(path + ".new" if renamed else path, "w") as f:
        f.write(text.replace(old, new))
    if renamed:
        os.replace(path + ".new", path)
    # A second apart, so the change shows in the file's time stamp on every file system.
    os.utime(path, (time.time() + 1, time.time() + 1))


def server_state(page):
    return page.d.execute_async_script("""
        const done = arguments[arguments.length - 1];
        fetch('/api/state').then((r) => r.json()).then(done);""")


def server_stamp(page):
    """The server's look at the file: {stamp, changed}."""
    return page.d.execute_async_script("""
        const done = arguments[arguments.length - 1];
        fetch('/api/stamp').then((r) => r.json()).then(done);""")


def banner_shown(page):
    return page.d.find_element(By.ID, "reload-banner").is_displayed()


def size_line(path):
    with open(path) as f:
        return [line for line in f.read().splitlines() if line.startswith("size =")][0]


@scenario("reload")
def test_reload_and_file_changes(page, ctx):
    """Defect 9: a Save over an outside edit ends its offer; a page opened after one shows
    the file; Reload while editing B brings the file into B."""
    fresh(page, ctx.url)
    current = size_line(ctx.path)
    outside_edit(ctx.path, current, "size = 27.00000")
    wait_for("the reload offer", lambda: banner_shown(page), timeout=5)
    page.d.find_element(By.ID, "save").click()
    wait_for("the save", lambda: page.status().startswith("saved"))
    page.wait_file_checks(2)  # the second began after the Save had ended
    check(not banner_shown(page), "the file-changed banner stayed up after Save wrote the file")
    outside_edit(ctx.path, size_line(ctx.path), "size = 31.00000", renamed=True)
    wait_for("the studio to see the outside edit", lambda: server_stamp(page)["changed"])
    fresh(page, ctx.url)
    check(page.d.find_element(By.ID, "p-size").get_attribute("value") == "31",
          "a page opened after an outside edit shows size %s, the file 31" %
          page.d.find_element(By.ID, "p-size").get_attribute("value"))
    page.wait_file_checks(2)
    check(not banner_shown(page), "the page shows the file's values and still offers to reload them")
    page.d.find_element(By.ID, "ab").click()
    page.d.find_element(By.ID, "copy-to-b").click()
    page.d.find_element(By.CSS_SELECTOR, "input[name=edit][value=B]").click()
    page.set_input(page.slider("size"), 44)
    page.wait_applied("B", "size", "44.00000")
    outside_edit(ctx.path, size_line(ctx.path), "size = 35.00000")
    wait_for("the reload offer", lambda: banner_shown(page), timeout=5)
    page.d.find_element(By.ID, "reload").click()
    page.wait_applied("B", "size", "35.00000")
    check(page.d.find_element(By.ID, "p-size").get_attribute("value") == "35", "the B controls do not show the file")
    page.d.find_element(By.ID, "ab").click()
    # Back on A alone after the reload into B, Save writes A's value.
    page.set_input(page.field("size"), 18)
    page.wait_applied("A", "size", "18.00000")
    page.d.find_element(By.ID, "save").click()
    wait_for("the save", lambda: page.status().startswith("saved"))
    check(size_line(ctx.path) == "size = 18.00000", "Save after the reload wrote %r" % size_line(ctx.path))


@scenario("no-file")
def test_studio_without_a_file(page, ctx):
    """Defect 10: without a file the checker is explained on the page and Save looks off."""
    studio = Studio(ctx.trailview, None)
    try:
        fresh(page, studio.url)
        wait_for("the shader's warning", lambda: "checker" in page.mark("shader"))
        check("missing texture" in page.mark("shader"), "the checker is not explained: " + page.mark("shader"))
        save = page.d.find_element(By.ID, "save")
        check(not save.is_enabled(), "Save is on without a file")
        look = ("const s = getComputedStyle(document.getElementById(arguments[0]));"
                "return [s.opacity, s.color, s.borderStyle];")
        check(page.js(look, "save") != page.js(look, "fit"), "the disabled Save looks like the enabled fit button")
    finally:
        studio.stop()


DECODE_LAST_FRAME = """
    const [b64, background, inside] = arguments;
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const decoder = new ImageDecoder({data: bytes, type: 'image/webp'});
    await decoder.tracks.ready;
    const frames = decoder.tracks.selectedTrack.frameCount;
    const {image} = await decoder.decode({frameIndex: frames - 1});
    const w = image.displayWidth, h = image.displayHeight;
    const c = new OffscreenCanvas(w, h), g = c.getContext('2d');
    g.drawImage(image, 0, 0);
    const d = g.getImageData(0, 0, w, h).data;
    // The worst difference from the background outside the rectangle the live sprites
    // cover (where a clean picture is the background alone), the path's yellow pixels,
    // and the box of the pixels that stand out.
    let ghost = 0, yellow = 0, box = [w, h, -1, -1];
    for (let y = 0; y < h; ++y)
      for (let x = 0; x < w; ++x) {
        const i = (y * w + x) * 4;
        const diff = Math.max(Math.abs(d[i] - background[0]), Math.abs(d[i + 1] - background[1]),
                              Math.abs(d[i + 2] - background[2]));
        if (d[i] > 200 && d[i + 1] > 160 && d[i + 1] < 240 && d[i + 2] < 110) ++yellow;
        const out = !inside || x < inside[0] - 3 || x > inside[2] + 3 || y < inside[1] - 3 || y > inside[3] + 3;
        if (out) ghost = Math.max(ghost, diff);
        if (diff > 40) box = [Math.min(box[0], x), Math.min(box[1], y), Math.max(box[2], x), Math.max(box[3], y)];
      }
    return {frames, w, h, ghost, yellow, box, corner: [d[0], d[1], d[2]]};
"""


def export_flight(page, ctx):
    """The flight exported from the page, its last frame measured (DECODE_LAST_FRAME)."""
    for name in os.listdir(ctx.downloads):
        os.remove(os.path.join(ctx.downloads, name))
    started = time.monotonic()
    page.d.find_element(By.ID, "export-anim").click()
    path = wait_download(ctx.downloads, ".webp")
    size = page.js("const c = document.querySelector('#vp-A canvas'); return [c.width, c.height]")
    print("studio browser test: the export of %d x %d took %.1f s" % (size[0], size[1], time.monotonic() - started))
    wait_for("the whole WebP on disk", lambda: whole_riff(path))
    with open(path, "rb") as f:
        data = f.read()
    os.remove(path)
    inside = page.js("return (studio.stats.drawn || {}).A || null")
    return page.js(DECODE_LAST_FRAME, base64.b64encode(data).decode(), [0, 0, 0], inside)


@scenario("export")
def test_export_shows_the_viewport(page, ctx):
    """Defect 4: the animated export is the viewport's picture: its camera, follow, zoom,
    background and overlays, with no ghost of earlier frames in the last."""
    fresh(page, ctx.url)
    page.choose("#f-path", "arc")
    page.choose("#view", "side")
    page.d.find_element(By.ID, "follow").click()
    page.d.find_element(By.ID, "zoom-in").click()
    page.d.find_element(By.ID, "zoom-in").click()
    page.set_input("#background", "#000000")
    page.d.find_element(By.ID, "ov-path").click()
    wait_for("the arc on screen", lambda: page.js("return studio.runs.A.flight.path") == "arc")
    last = page.js("return studio.runs.A.frames.length - 1")
    page.pause_at_frame(last)
    shown = export_flight(page, ctx)
    check(shown["corner"] == [0, 0, 0], "the export's background is %r, the viewport's black" % shown["corner"])
    check(shown["yellow"] > 100, "the export has no path overlay (%d path-coloured pixels)" % shown["yellow"])
    # Path and grid off: outside the live sprites the picture must be the background alone.
    page.d.find_element(By.ID, "ov-path").click()
    page.d.find_element(By.ID, "ov-grid").click()
    page.pause_at_frame(last)
    drawn = page.lit_box()
    shown = export_flight(page, ctx)
    box = shown["box"]
    check(all(abs(box[i] - drawn[i]) <= 0.03 * shown["w"] for i in range(4)),
          "the export's sprites cover %r, the viewport's %r" % (box, drawn))
    check(shown["ghost"] <= 2, "the export's last frame keeps ghosts up to %d of 255 where no sprite lives"
          % shown["ghost"])
    print("studio browser test: the export's last frame: worst ghost %d of 255 outside the live sprites, %d frames"
          % (shown["ghost"], shown["frames"]))


def orbit_angles(page):
    return page.js("return [studio.camera.name, studio.camera.yaw, studio.camera.pitch]")


def drag_canvas(page, dx, dy):
    canvas = page.d.find_element(By.CSS_SELECTOR, "#vp-A canvas")
    ActionChains(page.d).move_to_element(canvas).click_and_hold().move_by_offset(dx, dy).release().perform()


@scenario("orbit")
def test_orbit_by_dragging(page, ctx):
    """Feature 11: in the orbit view a drag turns the picture about the flight; the export
    takes the same camera, says so and draws the sprites where the viewport does; pitch
    stops at straight down; reset goes back to iso; the view file keeps the orbit."""
    fresh(page, ctx.url)
    page.set_input("#background", "#000000")
    page.d.find_element(By.ID, "ov-grid").click()
    last = page.js("return studio.runs.A.frames.length - 1")
    page.pause_at_frame(last)
    iso = page.lit_box()
    page.choose("#view", "orbit")
    name, yaw, pitch = orbit_angles(page)
    check(name == "orbit" and abs(yaw - 45) < 1e-6 and abs(pitch - 35.2644) < 1e-3,
          "the orbit does not start from iso's direction: %r" % [name, yaw, pitch])
    same = page.lit_box()
    check(all(abs(same[i] - iso[i]) <= 1 for i in range(4)),
          "the orbit from iso's direction draws %r, iso %r" % (same, iso))
    drag_canvas(page, 100, 50)
    wait_for("the drag to turn the camera", lambda: orbit_angles(page)[1] < 45)
    _, yaw, pitch = orbit_angles(page)
    check(yaw < 20 and pitch > 45, "a drag of 100 x 50 px turned the camera to yaw %.1f, pitch %.1f" % (yaw, pitch))
    turned = page.lit_box()
    check(turned != iso, "the drag did not change the picture: %r" % turned)
    shown = export_flight(page, ctx)
    wait_for("the export's status", lambda: "exported" in page.status())
    check("orbit yaw %.1f" % yaw in page.status(), "the export does not report the orbit: %r" % page.status())
    box = shown["box"]
    check(all(abs(box[i] - turned[i]) <= 0.03 * shown["w"] for i in range(4)),
          "the export's sprites cover %r, the orbiting viewport's %r" % (box, turned))
    drag_canvas(page, 0, 400)
    wait_for("straight down", lambda: orbit_angles(page)[2] == 90)
    page.d.find_element(By.ID, "orbit-reset").click()
    wait_for("the reset", lambda: orbit_angles(page) == ["orbit", 45, 35.2644])
    drag_canvas(page, -30, 0)
    wait_for("the drag", lambda: orbit_angles(page)[1] > 45)
    kept = orbit_angles(page)
    page.d.find_element(By.ID, "save").click()
    wait_saved(page)
    with open(ctx.path + ".view") as f:
        saved = json.load(f)
    check(saved["view"]["name"] == "iso" and saved["page"]["orbit"] == {"on": True, "yaw": kept[1], "pitch": kept[2]},
          "the view file holds %r" % saved)
    fresh(page, ctx.url)
    check(orbit_angles(page) == kept and page.js("return document.getElementById('view').value") == "orbit",
          "a page opened after the Save shows %r, not %r" % (orbit_angles(page), kept))
    if ctx.shots:
        page.d.find_element(By.ID, "ov-grid").click()
        page.d.find_element(By.ID, "ov-path").click()
        page.pause_at_frame(min(140, page.js("return studio.runs.A.frames.length - 1")))
        page.d.save_screenshot(os.path.join(ctx.shots, "studio-orbit.png"))


SHEET_PANELS = """
    return [...document.querySelectorAll('#sheet-panels .sheet-panel')].map((p) => {
      const c = p.querySelector('canvas'), d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let lit = 0;
      // Below the label and inside the panel's frame: the sprites.
      for (let y = 30; y < c.height - 3; ++y)
        for (let x = 3; x < c.width - 3; ++x) {
          const i = (y * c.width + x) * 4;
          if (Math.max(d[i], d[i + 1], d[i + 2]) > 60) ++lit;
        }
      return {label: p.querySelector('span').textContent, lit, chosen: p.classList.contains('chosen')};
    });
"""


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n", "%s is no PNG" % path)
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def click_below_stage(page, selector):
    """A click on what lies far down the page: brought into view first, and clicked once it
    stands still (scrolling it there moves the sticky stage and the page's layout under it)."""
    page.js("document.querySelector(arguments[0]).scrollIntoView({block: 'center'})", selector)
    where = lambda: page.js("const r = document.querySelector(arguments[0]).getBoundingClientRect();"
                            "return [r.x, r.y]", selector)
    last = [where()]
    def still():
        now = where()
        same, last[0] = now == last[0], now
        return same
    page.wait_paints(2)
    wait_for("%s to stand still" % selector, still)
    page.d.find_element(By.CSS_SELECTOR, selector).click()


@scenario("vary-sheet")
def test_variants_sheet(page, ctx):
    """Feature 12: a sheet of 3 values of size shows 3 labelled panels in one framing; a
    click makes one the edited set's value, one undo step; the sheet exports as a PNG of
    trailview --vary's panels; a sheet of one value is refused with the reason."""
    fresh(page, ctx.url)
    page.set_input("#background", "#000000")
    page.d.find_element(By.ID, "ov-grid").click()  # the sheet takes the page's overlays: none but the sprites
    page.d.find_element(By.CSS_SELECTOR, "#sheet summary").click()
    page.set_input("#sheet-name", "size")
    page.set_input("#sheet-values", "4, 24, 80")
    page.settle()  # the run's figures are on screen: nothing moves the button as it is clicked
    click_below_stage(page, "#sheet-make")
    wait_for("the sheet's panels", lambda: len(page.js(SHEET_PANELS)) == 3 or page.status().startswith("sheet:"))
    check(not page.status().startswith("sheet:"), "the sheet was refused: %r" % page.status())
    panels = page.js(SHEET_PANELS)
    check([p["label"] for p in panels] == ["size = 4", "size = 24", "size = 80"],
          "the panels are labelled %r" % [p["label"] for p in panels])
    lit = [p["lit"] for p in panels]
    check(0 < lit[1] and lit[0] * 3 < lit[1] and lit[1] * 3 < lit[2],
          "the panels of size 4, 24 and 80 light %r pixels: not one framing for all" % lit)
    page.settle()
    before = page.js("return studio.sets.A.size")
    click_below_stage(page, "#sheet-panels .sheet-panel:nth-child(2)")
    page.wait_applied("A", "size", "24.00000")
    check(page.d.find_element(By.ID, "p-size").get_attribute("value") == "24", "the size field does not show 24")
    check([p["chosen"] for p in page.js(SHEET_PANELS)] == [False, True, False], "the chosen panel is not marked")
    check(history_list(page)[0] == "a variant of the sheet", "the history lists %r" % history_list(page))
    page.d.find_element(By.ID, "undo").click()
    wait_for("the undo", lambda: page.js("return studio.sets.A.size") == before)
    page.wait_applied("A", "size", before)
    page.d.find_element(By.ID, "redo").click()
    page.wait_applied("A", "size", "24.00000")
    for name in os.listdir(ctx.downloads):
        os.remove(os.path.join(ctx.downloads, name))
    page.settle()
    click_below_stage(page, "#sheet-export")
    wait_for("the export's status", lambda: page.status().startswith(("exported the sheet", "export sheet:")))
    check(page.status().startswith("exported the sheet"), "the sheet's export says %r" % page.status())
    path = wait_download(ctx.downloads, ".png")
    check(os.path.basename(path) == "fire-vary-size.png", "the sheet was saved as %s" % os.path.basename(path))
    check(png_size(path) == (3 * 320, 240), "the exported sheet is %r, not 3 panels of 320 x 240" % (png_size(path),))
    if ctx.shots:
        page.d.execute_script("document.getElementById('sheet').scrollIntoView()")
        page.d.save_screenshot(os.path.join(ctx.shots, "studio-sheet.png"))
    page.set_input("#sheet-values", "4")
    click_below_stage(page, "#sheet-make")
    wait_for("the refusal", lambda: page.status().startswith("sheet:"))
    check("2 to 8 values" in page.status(), "a sheet of one value says %r" % page.status())
    check(len(page.js(SHEET_PANELS)) == 3, "a refused sheet took the panels away")


@scenario("ctrl-c")
def test_ctrl_c_with_a_page_open(page, ctx):
    """Defect 11: Ctrl-C stops the studio within a second while a page is open and polling."""
    studio = Studio(ctx.trailview, ctx.path)
    try:
        fresh(page, studio.url)
        page.play()
        # The page's keep-alive connections are open: it has looked at the file and plays
        # on, half a second's frames, between two looks.
        page.wait_file_checks(1)
        page.wait_paints(30)
        started = time.monotonic()
        studio.stop()
        took = time.monotonic() - started
        print("studio browser test: Ctrl-C with a page open stopped the studio in %.2f s" % took)
        check(took < 1.0, "Ctrl-C took %.2f s to stop the studio with a page open" % took)
    finally:
        if studio.process.poll() is None:
            studio.process.kill()
            studio.process.wait()
        page.d.get("about:blank")


def keys_acted(page):
    return page.js("return studio.stats.keys")


def press(page, *keys):
    """Presses keys the page acts on, and waits until it has acted on each."""
    until = keys_acted(page) + len(keys)
    chain = ActionChains(page.d)
    for k in keys:
        chain.send_keys(k)
    chain.perform()
    wait_for("the page to act on %r" % (keys,), lambda: keys_acted(page) >= until)


@scenario("keys")
def test_keyboard_shortcuts(page, ctx):
    """The keys the page lists do what it says: space, arrows, Home/End, F, + and -."""
    fresh(page, ctx.url)
    page.d.find_element(By.TAG_NAME, "h1").click()
    listed = page.js("const l = document.getElementById('shortcuts'); return l ? l.textContent : ''")
    for key in ("space", "Home", "End", "F", "+"):
        check(key in listed, "the page does not list the %s key: %r" % (key, listed))
    press(page, Keys.SPACE)
    check(page.d.find_element(By.ID, "play").text == "play", "space did not pause")
    total = float(page.time_text().split("/")[1].split()[0])
    press(page, Keys.END)
    check(abs(page.shown_seconds() - total) < 1e-6, "End shows %s" % page.time_text())
    press(page, Keys.HOME)
    first = page.shown_seconds()
    check(first < 0.05, "Home shows %s" % page.time_text())
    press(page, Keys.ARROW_RIGHT, Keys.ARROW_RIGHT)
    check(page.shown_seconds() > first, "the right arrow did not step on: " + page.time_text())
    press(page, Keys.ARROW_LEFT, Keys.ARROW_LEFT)
    check(page.shown_seconds() == first, "the left arrow did not step back: " + page.time_text())
    zoom = lambda: page.js("return studio.camera ? studio.camera.zoom : null")
    before = zoom()
    press(page, "+")
    check(zoom() is not None and abs(zoom() - before * 1.25) < 1e-6,
          "+ did not zoom in (%r, was %r)" % (zoom(), before))
    press(page, "-", "-")
    check(abs(zoom() - before * 0.8) < 1e-6, "- did not zoom out: %r" % zoom())
    press(page, "f")
    check(zoom() == 1, "F did not fit: zoom %r" % zoom())
    # Keys typed into a field stay there.
    page.type_into(page.field("size"), "2")
    check(zoom() == 1 and page.d.find_element(By.ID, "play").text == "play", "a key typed into a field moved the view")


def ctrl_key(page, key, shift=False):
    until = keys_acted(page) + 1
    chain = ActionChains(page.d).key_down(Keys.CONTROL)
    if shift:
        chain = chain.key_down(Keys.SHIFT)
    chain = chain.send_keys(key)
    if shift:
        chain = chain.key_up(Keys.SHIFT)
    chain.key_up(Keys.CONTROL).perform()
    wait_for("the page to act on Ctrl+%s%s" % ("Shift+" if shift else "", key), lambda: keys_acted(page) >= until)


@scenario("history")
def test_undo_redo_and_unsaved_mark(page, ctx):
    """Ctrl+Z and Ctrl+Shift+Z go back and forth over every change, A/B included; the
    title marks unsaved values, and leaving asks first; a value resets to its default."""
    fresh(page, ctx.url)
    sets = lambda: page.js("return [studio.sets.A.size, studio.sets.B.size, studio.flight.speed, "
                           "document.getElementById('ab').checked]")
    check(not page.d.title.startswith("\u25cf"), "a fresh page is marked unsaved: " + page.d.title)
    start = sets()
    page.set_input(page.slider("size"), 40)
    page.set_input(page.slider("size"), 41)  # the same drag: one change
    check(page.d.title.startswith("\u25cf"), "the title does not mark the unsaved size: " + page.d.title)
    page.type_into("#f-speed", "150")
    page.settle()
    page.d.find_element(By.ID, "ab").click()
    page.d.find_element(By.CSS_SELECTOR, "input[name=edit][value=B]").click()
    page.set_input(page.slider("size"), 60)
    after = sets()
    check(after == ["41", "60", 150, True], "the changes did not take: %r" % after)
    page.d.find_element(By.TAG_NAME, "h1").click()
    states = [after]
    for _ in range(4):
        ctrl_key(page, "z")
        states.append(sets())
    expected = [["41", "60", 150, True], ["41", start[0], 150, True], ["41", start[0], 150, False],
                ["41", start[0], 100, False], [start[0], start[0], 100, False]]
    check(states == expected, "undo went through %r, expected %r" % (states, expected))
    check(not page.d.title.startswith("\u25cf"), "undone to the file's values and still marked: " + page.d.title)
    for _ in range(4):
        ctrl_key(page, "z", shift=True)
    check(sets() == after, "redo came back to %r, not %r" % (sets(), after))
    # Leaving with unsaved values asks first (the browser's own question).
    check(page.js("const e = new Event('beforeunload', {cancelable: true}); window.dispatchEvent(e);"
                  "return e.defaultPrevented"), "leaving with unsaved values does not ask")
    # Reset to the default, and the tooltips with range and default.
    page.d.find_element(By.ID, "ab").click()
    default = page.js("return document.querySelector('.reset[data-param=size]') ? "
                      "document.querySelector('.reset[data-param=size]').title : ''")
    check("8.00000" in default, "size has no reset to its default 8: %r" % default)
    page.d.find_element(By.CSS_SELECTOR, ".reset[data-param=size]").click()
    page.wait_applied("A", "size", "8.00000")
    check(page.d.find_element(By.ID, "p-size").get_attribute("value") == "8", "the size field does not show 8")
    tip = page.d.find_element(By.CSS_SELECTOR, 'label[for="p-size"]').get_attribute("title")
    check("0.5 to 100" in tip and "default 8.00000" in tip, "the size tooltip lacks its range and default: %r" % tip)


@scenario("playback")
def test_playback_speed_and_loop(page, ctx):
    """Playback at 0.1x to 2x, and a flight that stops at its end when loop is off."""
    fresh(page, ctx.url)
    options = page.js("return [...document.querySelectorAll('#speed option')].map((o) => Number(o.value))")
    check(min(options) == 0.1 and max(options) == 2, "the speeds offered are %r" % options)
    for speed in (0.25, 2):
        page.choose("#speed", str(speed))
        page.js("document.getElementById('play').textContent === 'pause' || document.getElementById('play').click()")
        press(page, Keys.HOME)
        page.play()
        # The page's own clock and the flight's, read together, until half a second's
        # worth of flight at this speed has played.
        clocks = "return [performance.now(), studio.clockMs()]"
        start = page.js(clocks)
        end = wait_for("the flight to play at %sx" % speed,
                       lambda: (lambda now: now if now[1] - start[1] >= 500 * speed else None)(page.js(clocks)))
        moved, took = (end[1] - start[1]) / 1000, (end[0] - start[0]) / 1000
        check(abs(moved / took - speed) < 0.25 * speed + 0.05,
              "at %sx the flight moved %.2f s in %.2f s" % (speed, moved, took))
    page.choose("#speed", "2")
    page.d.find_element(By.ID, "loop").click()
    wait_for("the flight to stop at its end", lambda: page.d.find_element(By.ID, "play").text == "play", timeout=5)
    total = float(page.time_text().split("/")[1].split()[0])
    check(abs(page.shown_seconds() - total) < 1e-6, "without loop the flight stopped at " + page.time_text())


@scenario("presets")
def test_presets(page, ctx):
    """The shipped examples as starting points: "new from magic" takes magic's values,
    and Ctrl+Z gives the earlier ones back."""
    fresh(page, ctx.url)
    names = page.js("return [...document.querySelectorAll('#preset option')].map((o) => o.value).filter((v) => v)")
    check(set(names) >= {"exhaust", "fade", "fire", "magic", "plume", "smoke"}, "the presets offered are %r" % names)
    before = page.js("return studio.sets.A.shader")
    page.choose("#preset", "magic")
    with open(os.path.join(os.path.dirname(ctx.example), "magic.trail")) as f:
        magic = dict(line.split(" = ", 1) for line in f.read().splitlines()
                     if " = " in line and not line.startswith("/"))
    page.wait_applied("A", "shader", magic["shader"])
    check(page.js("return studio.sets.A.size") == magic["size"], "magic's size did not come with it")
    page.d.find_element(By.TAG_NAME, "h1").click()
    ctrl_key(page, "z")
    check(page.js("return studio.sets.A.shader") == before, "undo did not bring the earlier values back")


def key_texts(page, name, set_name="A"):
    return page.js("return studio.sets[arguments[0]][arguments[1]]", set_name, name)


@scenario("gradient-editor")
def test_gradient_editor(page, ctx):
    """color_over_life's strip: a click adds a key, the colour fields colour the chosen
    key, a drag moves it, a double click deletes it; undo, reset, A/B and the tooltip
    hold, and the run draws what the strip says."""
    fresh(page, ctx.url)
    row = '#params .row[data-param="color_over_life"] '
    strip = page.d.find_element(By.CSS_SELECTOR, row + ".strip")
    check("click to add a key" in strip.get_attribute("title"), "the strip has no tooltip")
    width = strip.size["width"]
    at = lambda fraction: int((fraction - 0.5) * width)
    ActionChains(page.d).move_to_element_with_offset(strip, at(0.25), 0).click().perform()
    def keys():
        text = key_texts(page, "color_over_life")
        return [(float(k.split()[0]), k.split()[1]) for k in text.split(",")] if text else []

    wait_for("one key", lambda: len(keys()) == 1)
    check(abs(keys()[0][0] - 0.25) < 0.03 and keys()[0][1] == "FFFFFFFF", "the first key is %r" % keys())
    ActionChains(page.d).move_to_element_with_offset(strip, at(0.9), 0).click().perform()
    wait_for("two keys", lambda: len(key_texts(page, "color_over_life").split(",")) == 2)
    # The new key is chosen: make it blue, half transparent.
    page.set_input(row + ".key-fields input[type=color]", "#0000ff")
    page.set_input(row + ".key-fields input[type=range]", "128")
    text = key_texts(page, "color_over_life")
    check(len(keys()) == 2 and keys()[0][1] == "FFFFFFFF" and abs(keys()[1][0] - 0.9) < 0.03 and
          keys()[1][1] == "0000FF80", "the keys read %r" % text)
    page.wait_applied("A", "color_over_life", text)
    check(page.js("return document.getElementById('p-color_over_life').value") == text, "the text is not the strip's")
    # Dragged left, the blue key comes before the white one.
    marker = page.d.find_element(By.CSS_SELECTOR, row + '.key[data-key="1"]')
    ActionChains(page.d).drag_and_drop_by_offset(marker, -int(0.8 * width), 0).perform()
    wait_for("the blue key first", lambda: key_texts(page, "color_over_life").split(",")[0].endswith("0000FF80"))
    moved = key_texts(page, "color_over_life")
    # Double click deletes the key under the pointer; undo brings it back.
    marker = page.d.find_element(By.CSS_SELECTOR, row + '.key[data-key="0"]')
    ActionChains(page.d).double_click(marker).perform()
    wait_for("one key left", lambda: "," not in key_texts(page, "color_over_life"))
    page.d.find_element(By.TAG_NAME, "h1").click()
    ctrl_key(page, "z")
    wait_for("undo gives the deleted key back", lambda: key_texts(page, "color_over_life") == moved)
    check(len(page.d.find_elements(By.CSS_SELECTOR, row + ".key")) == 2, "the strip did not follow the undo")
    # B keeps its own keys; reset empties A's.
    page.d.find_element(By.ID, "ab").click()
    check(key_texts(page, "color_over_life", "B") in ("", moved), "B's keys are %r" % key_texts(page, "color_over_life", "B"))
    page.d.find_element(By.CSS_SELECTOR, '#params .reset[data-param="color_over_life"]').click()
    wait_for("reset to off", lambda: key_texts(page, "color_over_life") == "")
    check(len(page.d.find_elements(By.CSS_SELECTOR, row + ".key")) == 0, "the strip still shows keys after reset")
    # A text that is not keys says so and shows no keys.
    page.set_input("#p-color_over_life", "0 white")
    check("not keys" in page.d.find_element(By.CSS_SELECTOR, row + ".key-editor").text, "no note for a text that is not keys")


@scenario("curve-editor")
def test_curve_editor(page, ctx):
    """size_over_life's graph: a click adds a key where it is, a drag moves it, a double
    click deletes it; undo and the tooltip hold."""
    fresh(page, ctx.url)
    row = '#params .row[data-param="size_over_life"] '
    graph = page.d.find_element(By.CSS_SELECTOR, row + "svg.graph")
    check("click to add a key" in page.js("return arguments[0].querySelector('title').textContent", graph),
          "the graph has no tooltip")
    w, h = graph.size["width"], graph.size["height"]
    # The graph runs from 0 to 2 until a key is higher: a click a quarter of the way up is about 0.5.
    ActionChains(page.d).move_to_element_with_offset(graph, int(-0.3 * w), int(0.25 * h)).click().perform()
    wait_for("one key", lambda: key_texts(page, "size_over_life") != "")
    t, v = map(float, key_texts(page, "size_over_life").split())
    check(abs(t - 0.2) < 0.05 and abs(v - 0.5) < 0.1, "the key landed at %r %r" % (t, v))
    ActionChains(page.d).move_to_element_with_offset(graph, int(0.4 * w), 0).click().perform()
    wait_for("two keys", lambda: len(key_texts(page, "size_over_life").split(",")) == 2)
    before = key_texts(page, "size_over_life")
    dot = page.d.find_element(By.CSS_SELECTOR, row + 'circle.key[data-key="0"]')
    ActionChains(page.d).drag_and_drop_by_offset(dot, 0, -int(0.4 * h)).perform()
    wait_for("the first key higher", lambda: float(key_texts(page, "size_over_life").split(",")[0].split()[1]) > 1.0)
    page.wait_applied("A", "size_over_life", key_texts(page, "size_over_life"))
    dot = page.d.find_element(By.CSS_SELECTOR, row + 'circle.key[data-key="1"]')
    ActionChains(page.d).double_click(dot).perform()
    wait_for("one key left", lambda: "," not in key_texts(page, "size_over_life"))
    page.d.find_element(By.TAG_NAME, "h1").click()
    ctrl_key(page, "z")
    ctrl_key(page, "z")
    wait_for("two undos give the keys before the drag", lambda: key_texts(page, "size_over_life") == before)
    check(len(page.d.find_elements(By.CSS_SELECTOR, row + "circle.key")) == 2, "the graph did not follow the undo")


def submit_name(page, selector, text):
    """Types a name into a field of a small form and sends it with Enter."""
    page.type_into(selector, text).send_keys(Keys.ENTER)


@scenario("save-as")
def test_save_as(page, ctx):
    """Save as writes the set under a new name beside the opened file, with the file's
    notes, and the studio then edits the new file: the title names it, the next Save
    writes it and the first file keeps what it held. A name already taken, or one with
    a folder in it, is refused and nothing is written."""
    fresh(page, ctx.url)
    original = read_file(ctx.path)
    page.set_input(page.slider("size"), 33)
    page.wait_applied("A", "size", "33.00000")
    page.d.find_element(By.ID, "save-as").click()
    field = "#save-as-name"
    check(page.js("return document.querySelector(arguments[0]).value", field) == "fire-2.trail",
          "Save as does not offer the next name: %r" % page.js("return document.querySelector(arguments[0]).value", field))
    folder = os.path.dirname(ctx.path)
    before = sorted(os.listdir(folder))
    for name, why in [("fire", "already exists"), ("../fire-x", "without a folder")]:
        submit_name(page, field, name)
        wait_for("the refusal of " + name, lambda: page.status().startswith("save as:") and why in page.status())
        check(sorted(os.listdir(folder)) == before, "a refused Save as wrote %r" % sorted(os.listdir(folder)))
    check(read_file(ctx.path) == original, "a refused Save as changed the opened file")
    submit_name(page, field, "fire copy")
    wait_for("the Save as", lambda: page.status().startswith("saved as"))
    copy = os.path.join(folder, "fire copy.trail")
    text = read_file(copy)
    check("size = 33.00000\n" in text, "the new file lacks the size: %s" % text)
    check(text.splitlines()[:4] == original.splitlines()[:4], "the new file lost the notes:\n%s" % text)
    check(os.path.exists(copy + ".view"), "no view file beside the new file")
    check(read_file(ctx.path) == original, "Save as changed the file it was opened on")
    check(page.js("return document.title") == "trailview studio \u2014 fire copy",
          "the title does not name the new file: %r" % page.js("return document.title"))
    check(page.d.find_element(By.ID, "file").text == copy, "the page does not show the new file")
    check(page.js("return document.getElementById('save-as-form').hidden"), "the Save as form stayed open")
    page.set_input(page.slider("size"), 40)
    page.wait_applied("A", "size", "40.00000")
    check(page.js("return studio.unsaved()"), "a change after Save as is not marked unsaved")
    page.d.find_element(By.ID, "save").click()
    wait_saved(page)
    check("size = 40.00000\n" in read_file(copy), "Save after Save as did not write the new file")
    check(read_file(ctx.path) == original, "Save after Save as wrote the first file")
    if ctx.shots:
        page.d.save_screenshot(os.path.join(ctx.shots, "studio-save-as.png"))


@scenario("user-presets")
def test_user_presets(page, ctx):
    """"my presets" saves the set being edited as a preset of the user's own, in their
    folder (made 0700); it is listed in the presets list beside the shipped ones, marked
    "mine", and takes its values back into the set; renamed and deleted there, the file
    follows."""
    fresh(page, ctx.url)
    page.set_input(page.slider("size"), 41)
    page.wait_applied("A", "size", "41.00000")
    page.d.find_element(By.ID, "my-presets-toggle").click()
    for name, why in [("../escaped", "without a folder"), (".hidden", "start with a dot")]:
        submit_name(page, "#preset-name", name)
        wait_for("the refusal of " + name, lambda: page.status().startswith("presets:") and why in page.status())
    submit_name(page, "#preset-name", "embers")
    wait_for("the preset saved", lambda: page.status().startswith("saved the set as your preset embers"))
    check(sorted(os.listdir(ctx.presets)) == ["embers.trail"], "the folder holds %r" % os.listdir(ctx.presets))
    check(os.stat(ctx.presets).st_mode & 0o777 == 0o700, "the presets folder is not the user's alone")
    check("size = 41.00000\n" in read_file(os.path.join(ctx.presets, "embers.trail")), "the preset lacks the size")
    options = lambda: page.js("return [...document.querySelectorAll('#preset option')].map((o) => [o.value, o.textContent])")
    check(["user:embers", "mine: embers"] in options() and ["fire", "new from fire"] in options(),
          "the presets list offers %r" % options())
    page.set_input(page.slider("size"), 10)
    page.wait_applied("A", "size", "10.00000")
    page.choose("#preset", "user:embers")
    page.wait_applied("A", "size", "41.00000")
    if ctx.shots:
        page.d.save_screenshot(os.path.join(ctx.shots, "studio-my-presets.png"))

    row = '#my-presets-list li[data-preset="%s"]'
    page.d.find_element(By.CSS_SELECTOR, row % "embers" + " button.rename").click()
    submit_name(page, row % "embers" + " input.new-name", "hot embers")
    wait_for("the rename", lambda: page.status() == "renamed your preset embers to hot embers")
    check(sorted(os.listdir(ctx.presets)) == ["hot embers.trail"], "the folder holds %r" % os.listdir(ctx.presets))
    check(["user:hot embers", "mine: hot embers"] in options() and ["user:embers", "mine: embers"] not in options(),
          "after the rename the list offers %r" % options())
    delete = row % "hot embers" + " button.delete"
    page.d.find_element(By.CSS_SELECTOR, delete).click()
    check(os.listdir(ctx.presets) == ["hot embers.trail"], "one click deleted the preset")
    page.d.find_element(By.CSS_SELECTOR, delete).click()
    wait_for("the delete", lambda: page.status() == "deleted your preset hot embers")
    check(os.listdir(ctx.presets) == [], "the folder still holds %r" % os.listdir(ctx.presets))
    check(not any(v.startswith("user:") for v, _ in options()), "the deleted preset is still offered")
    check(["fire", "new from fire"] in options(), "the shipped presets went with it")


@scenario("tooltips")
def test_parameter_tooltips(page, ctx):
    """Each parameter's row tells its meaning, sensible range and the class's default,
    as the server's table gives them."""
    fresh(page, ctx.url)
    params = page.d.execute_async_script("""
        const done = arguments[arguments.length - 1];
        fetch('/api/state').then((r) => r.json()).then((s) => done(s.params));""")
    for p in params:
        tip = page.js("return document.querySelector('#params .row[data-param=\"' + arguments[0] + '\"]').title",
                      p["name"])
        check(p["info"]["meaning"] in tip, "%s's tooltip lacks its meaning: %r" % (p["name"], tip))
        check("default " + (p["default"] or "(empty)") in tip, "%s's tooltip lacks its default: %r" % (p["name"], tip))
        if "range" in p["info"]:
            check("sensible " + p["info"]["range"] in tip, "%s's tooltip lacks its range: %r" % (p["name"], tip))
    size = page.js("return document.querySelector('#params .row[data-param=size]').title")
    # The class's default, not the value the file holds (22).
    check("sensible 0.5 to 100 world units" in size and "default 8.00000" in size, "size's tooltip: %r" % size)




@scenario("shader-picker")
def test_shader_picker(page, ctx):
    """The picker shows a thumbnail of every texture the server offers, flipbooks as a
    strip of their frames, and a click on one sets the shader that plays."""
    fresh(page, ctx.url)
    page.d.find_element(By.ID, "shader-pick").click()
    wait_for("the picker", lambda: page.d.find_element(By.ID, "shader-picker").is_displayed())
    tiles = page.js("return [...document.querySelectorAll('#shader-picker .shader-tile')]"
                    ".map((t) => [t.dataset.text, t.querySelectorAll('img').length])")
    offered = [c["text"] for c in server_state(page)["shaders"]]
    check([t for t, _ in tiles] == offered, "the picker shows %r, the server offers %r" % (tiles, offered))
    strips = dict(tiles)
    check(strips["smoke"] == 1 and strips["'0'15'fire%d"] == 4 and strips["'1'8'spark%d"] == 4,
          "the thumbnails' strips: %r" % strips)
    wait_for("every thumbnail loaded", lambda: page.js(
        "return [...document.querySelectorAll('#shader-picker img')].every((i) => i.complete && i.naturalWidth > 0)"))
    # A flipbook's strip shows different frames: the fire's first (white-hot) and last (an ember).
    frames = page.js("""
        const imgs = document.querySelectorAll('#shader-picker .shader-tile[data-text="\\'0\\'15\\'fire%d"] img');
        return [...imgs].map((img) => {
          const c = document.createElement('canvas');
          c.width = c.height = 16;
          const g = c.getContext('2d');
          g.drawImage(img, 0, 0, 16, 16);
          return Array.from(g.getImageData(0, 0, 16, 16).data).reduce((a, b) => a + b, 0);
        });""")
    check(len(frames) == 4 and len(set(frames)) == 4, "the fire flipbook's frames look alike: %r" % frames)
    chosen = lambda: page.js("return [...document.querySelectorAll('#shader-picker .shader-tile[aria-pressed=true]')]"
                             ".map((t) => t.dataset.text)")
    check(chosen() == ["'0'15'fire%d"], "the file's shader is not the one marked: %r" % chosen())
    page.d.find_element(By.CSS_SELECTOR, '#shader-picker .shader-tile[data-text="smoke"]').click()
    page.wait_applied("A", "shader", "smoke")
    check(page.d.find_element(By.ID, "p-shader").get_attribute("value") == "smoke",
          "the shader field does not say smoke")
    check(chosen() == ["smoke"], "the picked tile is not the one marked: %r" % chosen())
    # A pick closes the picker; opened again, it marks the pick.
    check(not page.d.find_element(By.ID, "shader-picker").is_displayed(), "the picker stayed open after a pick")
    page.d.find_element(By.ID, "shader-pick").click()
    check(chosen() == ["smoke"], "the picker opened again marks %r" % chosen())
    if ctx.shots:
        page.js("document.getElementById('shader-picker').scrollIntoView({block: 'center'})")
        page.d.save_screenshot(os.path.join(ctx.shots, "studio-shader-picker.png"))
    page.d.find_element(By.CSS_SELECTOR, "#shader-picker .shader-tile[data-text=\"'0'15'fire%d\"]").click()
    page.wait_applied("A", "shader", "'0'15'fire%d")
    check(not page.d.find_element(By.ID, "shader-picker").is_displayed(), "the picker stayed open after a pick")


# ---- The working day's defects: each scenario is a function of (page, ctx) ----

def write_file(path, text):
    """The file rewritten from outside, a second later so its stamp changes on every file system."""
    with open(path, "w") as f:
        f.write(text)
    os.utime(path, (time.time() + 1, time.time() + 1))


def read_file(path):
    with open(path) as f:
        return f.read()


def wait_saved(page):
    wait_for("the save", lambda: page.status().startswith("saved"))


@scenario("save-keeps-notes")
def test_save_keeps_the_notes(page, ctx):
    """Save keeps the file's comment lines, blank lines and order; only the line of the value
    that changed is new, and saving the same values again changes no byte."""
    with open(ctx.example) as f:
        example = f.read()
    notes = example.replace("module = ", "\n// an artist's note, after a blank line\nmodule = ", 1)
    notes = notes.replace("size = 22.00000\n", "size = 18.00000\n")
    write_file(ctx.path, notes)
    fresh(page, ctx.url)
    check(page.js("return studio.sets.A.size") == "18.00000", "the page did not start from the file")
    page.set_input(page.slider("size"), 33)
    page.wait_applied("A", "size", "33.00000")
    page.d.find_element(By.ID, "save").click()
    wait_saved(page)
    expected = notes.replace("size = 18.00000\n", "size = 33.00000\n")
    saved = read_file(ctx.path)
    check(saved == expected, "Save changed more than the size line:\n%s" % saved)
    page.js("document.getElementById('status').textContent = ''")
    page.d.find_element(By.ID, "save").click()
    wait_saved(page)
    check(read_file(ctx.path) == expected, "saving the same values again changed the file")


def playing(page):
    return page.d.find_element(By.ID, "play").text == "pause"


@scenario("keys-after-click")
def test_keys_after_a_click(page, ctx):
    """After a click on a slider, the time line, a box or a button, the keys still act on the
    viewport: space plays or pauses once, and an arrow steps one frame, moving no slider."""
    fresh(page, ctx.url)
    size = page.js("return studio.sets.A.size")
    ActionChains(page.d).click(page.d.find_element(By.CSS_SELECTOR, page.slider("grow"))).perform()
    grow = page.js("return studio.sets.A.grow")
    was = playing(page)
    press(page, Keys.SPACE)
    check(playing(page) != was, "space after a click on a slider did not play or pause")
    if playing(page):
        press(page, Keys.SPACE)
    scrub = lambda: int(page.d.find_element(By.ID, "scrub").get_attribute("value"))
    before = scrub()
    press(page, Keys.ARROW_RIGHT)
    check(scrub() == before + 1, "the right arrow after a click on a slider went from frame %d to %d" % (before, scrub()))
    check(page.js("return [studio.sets.A.size, studio.sets.A.grow]") == [size, grow],
          "the right arrow moved a slider: %r" % page.js("return [studio.sets.A.size, studio.sets.A.grow]"))
    click_slider_at(page, "#scrub", 0.5)
    before = scrub()
    press(page, Keys.ARROW_RIGHT)
    check(scrub() == before + 1, "the right arrow after a click on the time line went from frame %d to %d"
          % (before, scrub()))
    press(page, Keys.SPACE)
    check(playing(page), "space after a click on the time line did not play")
    page.d.find_element(By.ID, "ov-grid").click()
    grid = page.d.find_element(By.ID, "ov-grid").is_selected()
    press(page, Keys.SPACE)
    check(not playing(page), "space after a click on a box did not pause")
    check(page.d.find_element(By.ID, "ov-grid").is_selected() == grid, "space toggled the box clicked last")
    page.d.find_element(By.ID, "play").click()
    check(playing(page), "the play button did not play")
    press(page, Keys.SPACE)
    check(not playing(page), "space after a click on the play button did not pause it once")


@scenario("narrow-sticky")
def test_narrow_keeps_the_preview_in_sight(page, ctx):
    """At 800 px the preview and Save stay in the window while the controls scroll under them,
    and a field brought into view is not hidden behind the preview."""
    page.d.set_window_size(800, 900)
    try:
        fresh(page, ctx.url)
        height = page.js("return window.innerHeight")
        for target in ("f-removeAt", "p-size", "p-shader"):
            page.js("document.getElementById(arguments[0]).scrollIntoView({block: 'start'})", target)
            check(target == "p-size" or page.js("return window.scrollY") > 100,
                  "the page did not scroll to %s" % target)
            canvas, save = rect(page, "#vp-A canvas"), rect(page, "#save")
            check(canvas[1] >= 0 and canvas[3] <= height, "scrolled to %s, the canvas %r is out of the window"
                  % (target, canvas))
            check(save[1] >= 0 and save[3] <= height, "scrolled to %s, Save %r is out of the window" % (target, save))
            hit = page.js("const r = document.getElementById(arguments[0]).getBoundingClientRect();"
                          "const e = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);"
                          "return e ? e.id : null", target)
            check(hit == target, "scrolled to %s, the field is hidden behind %r" % (target, hit))
        check(height - rect(page, ".stage")[3] >= 250, "the preview leaves the controls %d px of %d"
              % (height - rect(page, ".stage")[3], height))
        page.js("document.getElementById('p-size').scrollIntoView({block: 'start'})")
        page.type_into(page.field("size"), "30")
        page.wait_applied("A", "size", "30.00000")
        check(rect(page, "#vp-A canvas")[1] >= 0, "typing into a field scrolled the canvas away")
        if ctx.shots:
            page.pause_at_frame(120)
            page.js("window.scrollTo(0, 0)")
            page.d.save_screenshot(os.path.join(ctx.shots, "studio-narrow.png"))
    finally:
        page.d.set_window_size(1500, 1000)


@scenario("two-pages")
def test_two_pages_of_one_file(page, ctx):
    """A Save from one page tells every other page of the file, which offers to reload it."""
    fresh(page, ctx.url)
    first = page.d.current_window_handle
    page.d.switch_to.new_window("tab")
    try:
        fresh(page, ctx.url)
        page.set_input(page.slider("size"), 47)
        page.wait_applied("A", "size", "47.00000")
        page.d.find_element(By.ID, "save").click()
        wait_saved(page)
        check(not banner_shown(page), "the page that saved offers to reload its own save")
    finally:
        page.d.close()
        page.d.switch_to.window(first)
    wait_for("the other page's offer", lambda: banner_shown(page), timeout=3)
    check("another page" in page.d.find_element(By.ID, "reload-banner").text,
          "the offer does not say the file was saved from another page: %r"
          % page.d.find_element(By.ID, "reload-banner").text)
    page.d.find_element(By.ID, "reload").click()
    page.wait_applied("A", "size", "47.00000")


def refused(page, name):
    return "\u2716" in page.mark(name)


@scenario("refusal")
def test_a_refusal_blocks_nothing_else(page, ctx):
    """A refused value keeps its mark, and changes to other values run with the last good
    one; emptying the field takes its mark away. With A/B on, each refused flight value is
    marked, however many there are."""
    fresh(page, ctx.url)
    good = page.js("return studio.sets.A.size")
    page.type_into(page.field("size"), "1e39")
    wait_for("the refusal of size 1e39", lambda: refused(page, "size"))
    for grow in ("1.5", "2.5"):
        page.set_input(page.slider("grow"), grow)
        page.wait_applied("A", "grow", "%s0000" % grow)
        check(page.js("return studio.runs.A.applied.size") == good, "grow %s ran with size %s, not the good %s"
              % (grow, page.js("return studio.runs.A.applied.size"), good))
        check("size" not in page.status(), "the status still names size: %r" % page.status())
        check(refused(page, "size"), "the refused size lost its mark after grow %s" % grow)
    page.type_into(page.field("size"), "")
    check(not refused(page, "size"), "the emptied size field kept its mark: %r" % page.mark("size"))
    page.d.find_element(By.ID, "ab").click()
    bad = (("#f-duration", "100", "flight.duration"), ("#f-step", "5000", "flight.step"),
           ("#f-trails", "99", "flight.trails"))
    for selector, value, _ in bad:
        page.type_into(selector, value)
    wait_for("every refused flight value marked", lambda: all(refused(page, name) for _, _, name in bad))
    page.set_input(page.slider("grow"), 1)
    page.wait_applied("A", "grow", "1.00000")
    page.wait_applied("B", "grow", page.js("return studio.sets.B.grow"))
    check(page.js("return [studio.runs.A.flight.duration, studio.runs.A.flight.step, studio.runs.A.flight.trails]")
          == [3, 16, 1], "a change ran with a refused flight value")
    check(all(refused(page, name) for _, _, name in bad), "a refused flight value lost its mark")
    for selector, value, name in bad:
        page.type_into(selector, {"flight.duration": "3", "flight.step": "16", "flight.trails": "1"}[name])
    wait_for("the mended flight values unmarked", lambda: not any(refused(page, name) for _, _, name in bad))
    page.d.find_element(By.ID, "ab").click()


@scenario("text-field")
def test_text_field_runs_on_a_pause(page, ctx):
    """The shader field runs after a pause in the typing or on Enter, never for a word's
    first letters, and one word typed is one undo step."""
    fresh(page, ctx.url)
    before = page.js("return studio.sets.A.shader")
    page.count_runs()
    page.type_into(page.field("shader"), "spark")
    page.wait_applied("A", "shader", "spark")
    page.settle()
    asked = [r["params"]["shader"] for r in page.runs_asked()]
    check(asked == ["spark"], "typing spark asked for %r" % asked)
    page.d.find_element(By.TAG_NAME, "h1").click()  # leaving the field ends the word
    page.count_runs()
    page.type_into(page.field("shader"), "smoke" + Keys.ENTER)
    check([r["params"]["shader"] for r in page.runs_asked()] == ["smoke"],
          "Enter did not run smoke at once: %r" % page.runs_asked())
    page.wait_applied("A", "shader", "smoke")
    page.d.find_element(By.TAG_NAME, "h1").click()
    ctrl_key(page, "z")
    check(page.js("return studio.sets.A.shader") == "spark", "undo after smoke gave %r, not spark"
          % page.js("return studio.sets.A.shader"))
    ctrl_key(page, "z")
    check(page.js("return studio.sets.A.shader") == before, "undo after spark gave %r, not %r"
          % (page.js("return studio.sets.A.shader"), before))


DECODE_PNG = """
    const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
    const image = await createImageBitmap(new Blob([bytes], {type: 'image/png'}));
    const c = new OffscreenCanvas(image.width, image.height), g = c.getContext('2d');
    g.drawImage(image, 0, 0);
    const d = g.getImageData(0, 0, image.width, image.height).data;
    // Pixels of the label colour within a box at each given corner.
    const labels = arguments[1].map(([x0, y0]) => {
      let n = 0;
      for (let y = y0; y < y0 + 30; ++y)
        for (let x = x0; x < x0 + 30; ++x) {
          const i = (y * image.width + x) * 4;
          if (d[i] > 230 && d[i + 1] > 150 && d[i + 1] < 200 && d[i + 2] < 110) ++n;
        }
      return n;
    });
    return {w: image.width, h: image.height, labels};
"""


@scenario("export-ab")
def test_export_shows_what_the_screen_shows(page, ctx):
    """With A/B on, the frame export holds A and B side by side as the screen shows them,
    each labelled, and the status says so; the animated export says which set it took."""
    fresh(page, ctx.url)
    page.d.find_element(By.ID, "ab").click()
    page.d.find_element(By.CSS_SELECTOR, "input[name=edit][value=B]").click()
    page.set_input(page.slider("size"), 44)
    page.wait_applied("B", "size", "44.00000")
    pause(page)
    for name in os.listdir(ctx.downloads):
        os.remove(os.path.join(ctx.downloads, name))
    page.d.find_element(By.ID, "export-png").click()
    path = wait_download(ctx.downloads, ".png")
    a = page.js("const c = document.querySelector('#vp-A canvas'); return [c.width, c.height]")
    b = page.js("const c = document.querySelector('#vp-B canvas'); return [c.width, c.height]")
    with open(path, "rb") as f:
        data = f.read()
    os.remove(path)
    picture = page.js(DECODE_PNG, base64.b64encode(data).decode(), [[0, 0], [a[0] + 8, 0]])
    check([picture["w"], picture["h"]] == [a[0] + 8 + b[0], max(a[1], b[1])],
          "the frame export is %d x %d, the screen shows A %r and B %r side by side"
          % (picture["w"], picture["h"], a, b))
    check(all(n > 5 for n in picture["labels"]), "the export's panels are not labelled: %r" % picture["labels"])
    check("A and B" in page.status(), "the status does not say what the export holds: %r" % page.status())
    page.d.find_element(By.ID, "export-anim").click()
    wait_download(ctx.downloads, ".webp")
    wait_for("the export's status", lambda: "exported" in page.status())
    check("B's flight" in page.status(), "the animated export does not say which set it took: %r" % page.status())
    page.d.find_element(By.ID, "ab").click()


@scenario("small-ones")
def test_small_ones(page, ctx):
    """A negative size warns; a number too small for a float shows the 0 that plays; the
    missing-texture checker stays magenta whatever the colour; a slider drags from its
    value; A and B's canvases are as wide as each other."""
    fresh(page, ctx.url)
    page.type_into(page.field("size"), "-5")
    page.wait_applied("A", "size", "-5.00000")
    check("negative" in page.warning("size"), "a negative size has no warning: %r" % page.warning("size"))
    page.type_into(page.field("size"), "5e-50")
    page.wait_applied("A", "size", "0.00000")
    check(page.d.find_element(By.ID, "p-size").get_attribute("value") == "0",
          "5e-50 stays in the field while 0 plays: %r" % page.d.find_element(By.ID, "p-size").get_attribute("value"))
    page.type_into(page.field("size"), "30")
    page.wait_applied("A", "size", "30.00000")
    # The checker on a blue colour: still magenta.
    page.type_into(page.field("shader"), "nosuch" + Keys.ENTER)
    page.set_input("#p-color", "#0000ff")
    page.wait_applied("A", "color", page.js("return studio.sets.A.color"))
    page.pause_at_frame(120)
    magenta = page.js("""
        const c = document.querySelector('#vp-A canvas');
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        let n = 0;
        for (let i = 0; i < d.length; i += 4) if (d[i] > 150 && d[i + 1] < 80 && d[i + 2] > 150) ++n;
        return n;""")
    check(magenta > 100, "the missing-texture checker on a blue colour shows %d magenta pixels" % magenta)
    # A press on the track leaves the value; a drag moves it by the share of the track travelled.
    slider = page.d.find_element(By.CSS_SELECTOR, page.slider("size"))
    click_slider_at(page, page.slider("size"), 0.9)
    check(float(page.js("return studio.sets.A.size")) == 30, "a click on the slider jumped to %s"
          % page.js("return studio.sets.A.size"))
    width = slider.size["width"]
    ActionChains(page.d).move_to_element(slider).click_and_hold().move_by_offset(int(width * 0.1), 0) \
        .move_by_offset(int(width * 0.1), 0).release().perform()
    dragged = float(page.js("return studio.sets.A.size"))
    check(abs(dragged - (30 + 0.2 * 99.5)) < 4, "a drag of a fifth of the track took size from 30 to %s" % dragged)
    page.d.find_element(By.ID, "ab").click()
    try:
        for width in (1500, 1300, 1000, 800):
            page.d.set_window_size(width, 1000)
            widths = lambda: [rect(page, "#vp-%s canvas" % s)[2] - rect(page, "#vp-%s canvas" % s)[0] for s in "AB"]
            wait_for("the window at %d px" % width, lambda: page.js("return window.innerWidth") == width)
            try:
                wait_for("the canvases as wide as each other", lambda: abs(widths()[0] - widths()[1]) < 1, timeout=3)
            except Failure:
                raise Failure("at %d px the canvases are %r px wide" % (width, widths()))
    finally:
        page.d.set_window_size(1500, 1000)


def page_view(page):
    return page.js("""return {path: studio.flight.path, speed: studio.flight.speed, view: studio.camera.name,
                              follow: studio.camera.follow, background: studio.view.bg,
                              overlay: document.getElementById('ov-path').checked,
                              playback: document.getElementById('speed').value}""")


@scenario("view-file")
def test_view_saved_beside_the_file(page, ctx):
    """Save keeps the flight, the camera and the page's settings in NAME.trail.view beside
    the file: a page opened later, and a studio started again, start from them."""
    fresh(page, ctx.url)
    wanted = {"path": "arc", "speed": 150, "view": "side", "follow": True, "background": "#203040", "overlay": True,
              "playback": "0.5"}
    page.choose("#f-path", wanted["path"])
    page.type_into("#f-speed", str(wanted["speed"]) + Keys.ENTER)
    page.choose("#view", wanted["view"])
    page.d.find_element(By.ID, "follow").click()
    page.set_input("#background", wanted["background"])
    page.d.find_element(By.ID, "ov-path").click()
    page.choose("#speed", wanted["playback"])
    page.settle()
    page.d.find_element(By.ID, "save").click()
    wait_saved(page)
    with open(ctx.path + ".view") as f:
        saved = json.load(f)
    check(saved["flight"]["path"] == "arc" and saved["flight"]["speed"] == 150 and
          saved["view"]["name"] == "side" and saved["view"]["follow"] is True and
          saved["view"]["background"] == "#203040" and saved["page"]["overlays"]["path"] is True,
          "the view file holds %r" % saved)
    names = [line.split("=")[0].strip() for line in read_file(ctx.path).splitlines()
             if "=" in line and not line.startswith("//")]
    check(not set(names) & {"path", "speed", "view", "follow", "background"},
          "the flight or the view went into the module's file: %r" % names)
    fresh(page, ctx.url)
    check(page_view(page) == wanted, "a page opened after the Save shows %r, not %r" % (page_view(page), wanted))
    again = Studio(ctx.trailview, ctx.path)
    try:
        fresh(page, again.url)
        check(page_view(page) == wanted, "a studio started again shows %r, not %r" % (page_view(page), wanted))
    finally:
        page.d.get("about:blank")
        again.stop()


def history_list(page):
    return page.js("return [...document.querySelectorAll('#history-list li')]"
                   ".map((li) => (li.className === 'undone' ? '~' : '') + li.textContent)")


@scenario("history-list")
def test_history_list(page, ctx):
    """The last changes are listed, the newest first, with undo and redo buttons; a click
    on a change goes back to before it."""
    fresh(page, ctx.url)
    check(page.d.find_element(By.ID, "undo").get_attribute("disabled") is not None,
          "undo is offered on a fresh page")
    size, grow = page.js("return [studio.sets.A.size, studio.sets.A.grow]")
    page.set_input(page.slider("size"), 40)
    page.type_into("#f-speed", "150" + Keys.ENTER)
    page.set_input(page.slider("grow"), 1)
    check(history_list(page) == ["grow", "flight: speed", "size"], "the history lists %r" % history_list(page))
    page.d.find_element(By.ID, "undo").click()
    check(page.js("return studio.sets.A.grow") == grow, "the undo button did not take grow back")
    check(history_list(page) == ["~grow", "flight: speed", "size"], "after undo the history lists %r"
          % history_list(page))
    page.d.find_element(By.ID, "redo").click()
    check(page.js("return studio.sets.A.grow") == "1", "the redo button did not bring grow back")
    before = history_list(page)
    page.js("document.querySelector('#history-list li:last-child button').click()")
    check(page.js("return [studio.sets.A.size, studio.sets.A.grow, studio.flight.speed]") == [size, grow, 100],
          "a click on the oldest change of %r left %r, listing %r" % (before, page.js(
              "return [studio.sets.A.size, studio.sets.A.grow, studio.flight.speed]"), history_list(page)))
    check(history_list(page) == ["~grow", "~flight: speed", "~size"], "after going back to the start: %r"
          % history_list(page))
    check(page.d.find_element(By.ID, "redo").get_attribute("disabled") is None, "redo is not offered")


DECODE_ANIMATION = """
    const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
    const decoder = new ImageDecoder({data: bytes, type: 'image/webp'});
    await decoder.tracks.ready;
    const frames = decoder.tracks.selectedTrack.frameCount;
    const {image} = await decoder.decode({frameIndex: 0});
    return {frames, w: image.displayWidth, h: image.displayHeight, ms: image.duration / 1000};
"""


@scenario("export-choices")
def test_export_choices(page, ctx):
    """The animated export takes the size, the frames a second and the encoding chosen, and
    says so; the frame goes to the clipboard as a picture."""
    fresh(page, ctx.url)
    pause(page)
    page.choose("#export-size", "320x240")
    page.choose("#export-fps", "10")
    page.choose("#export-quality", "75")
    for name in os.listdir(ctx.downloads):
        os.remove(os.path.join(ctx.downloads, name))
    page.d.find_element(By.ID, "export-anim").click()
    path = wait_download(ctx.downloads, ".webp")
    wait_for("the export's status", lambda: "exported" in page.status())
    wait_for("the whole export on disk", lambda: whole_riff(path))
    with open(path, "rb") as f:
        data = f.read()
    os.remove(path)
    got = page.js(DECODE_ANIMATION, base64.b64encode(data).decode())
    check([got["frames"], got["w"], got["h"]] == [31, 320, 240],
          "at 320 x 240, 10 fps the 3 s flight exported %r" % got)
    check(abs(got["ms"] - 100) < 1, "a frame at 10 fps shows %r ms" % got["ms"])
    check(b"VP8 " in data and b"VP8L" not in data, "the lossy export is not lossy")
    check("320 \u00d7 240, 10 fps, lossy 75" in page.status(), "the status does not say the choices: %r"
          % page.status())
    for select in ("#export-size", "#export-fps", "#export-quality"):
        page.choose(select, "")
    page.d.execute_cdp_cmd("Browser.grantPermissions", {"origin": ctx.url.rstrip("/"),
                                                       "permissions": ["clipboardReadWrite",
                                                                       "clipboardSanitizedWrite"]})
    page.d.find_element(By.ID, "copy-frame").click()
    wait_for("the copy", lambda: "copied" in page.status() or "refused" in page.status())
    copied = page.d.execute_async_script("""
        const done = arguments[arguments.length - 1];
        navigator.clipboard.read().then(async (items) => {
          const blob = await items[0].getType('image/png');
          const image = await createImageBitmap(blob);
          done([image.width, image.height]);
        }).catch((e) => done(String(e)));""")
    size = page.js("const c = document.querySelector('#vp-A canvas'); return [c.width, c.height]")
    check(copied == size, "the clipboard holds %r, the canvas is %r" % (copied, size))


@scenario("module-cost")
def test_module_cost(page, ctx):
    """Beside the live sprites, the line under the viewport shows the plug-in's own update
    and render time of the frame on screen, and their means over the flight, as the
    server measured them in its run."""
    fresh(page, ctx.url)
    page.pause_at_frame(120)
    caption = page.d.find_element(By.CSS_SELECTOR, "#vp-A .figures").text
    number = r"(\d+(?:\.\d)?)"
    match = re.search(r"module %s \u00b5s update \+ %s \u00b5s render \(mean %s \u00b5s \+ %s \u00b5s\)"
                      % (number, number, number, number), caption)
    check(match, "the line under the viewport shows no module cost: %r" % caption)
    cost = page.js("return studio.runs.A.frames[120].cost")
    shown = lambda us: round(us, 1) if us < 10 else int(us + 0.5)  # as the page rounds
    check([float(match.group(1)), float(match.group(2))] == [shown(c * 1000) for c in cost],
          "the line shows %r, the server measured %r ms" % (match.groups()[:2], cost))
    measured = page.js("return studio.runs.A.frames.filter((f) => f.cost[0] > 0 && f.cost[1] > 0).length")
    check(measured > 0, "no frame of the run has an update and a render time")


def run(page, name, args, scratch):
    """One scenario or measurement on a studio of its own, editing a fresh copy of the example."""
    folder = tempfile.mkdtemp(prefix=name + "_", dir=scratch)
    downloads = os.path.join(scratch, "downloads")
    for old in os.listdir(downloads):
        os.remove(os.path.join(downloads, old))
    path = os.path.join(folder, os.path.basename(args.example))
    shutil.copyfile(args.example, path)
    presets = os.path.join(folder, "presets")
    studio = Studio(args.trailview, path, presets)
    try:
        ctx = argparse.Namespace(url=studio.url, path=path, presets=presets, trailview=args.trailview, downloads=downloads,
                                 shots=args.shots, example=args.example, changes=args.changes)
        started = time.monotonic()
        dict(SCENARIOS, **MEASUREMENTS)[name](page, ctx)
        print("studio browser test: %s passed in %.1f s" % (name, time.monotonic() - started))
    finally:
        if studio.process.poll() is None:
            page.d.get("about:blank")  # the page stops polling before its studio goes
        studio.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--trailview")
    parser.add_argument("--example", help="the fire example, copied to a scratch folder for each scenario")
    parser.add_argument("--shots", help="folder for the documentation's screenshots")
    parser.add_argument("--changes", type=int, default=30, help="changes the delay measurement times")
    parser.add_argument("--only", help="comma-separated names of the scenarios and measurements to run, and "
                        "nothing else (--list names them)")
    parser.add_argument("--list", action="store_true", help="the scenarios' names, one a line, and nothing run")
    args = parser.parse_args()
    if args.list:
        print("\n".join(SCENARIOS))
        return 0
    if not args.trailview or not args.example:
        parser.error("--trailview and --example are needed to run anything")
    names = args.only.split(",") if args.only else list(SCENARIOS) + list(MEASUREMENTS)
    unknown = [n for n in names if n not in SCENARIOS and n not in MEASUREMENTS]
    if unknown:
        parser.error("no scenario or measurement %s; the scenarios: %s; the measurements: %s"
                     % (", ".join(unknown), ", ".join(SCENARIOS), ", ".join(MEASUREMENTS)))
    skip_unless_installed()

    scratch = tempfile.mkdtemp(prefix="studio_browser_")
    downloads = os.path.join(scratch, "downloads")
    os.mkdir(downloads)
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    driver = None
    try:
        driver = open_browser(downloads)
        page = Page(driver)
        for name in names:
            print("studio browser test: " + name, flush=True)
            run(page, name, args, scratch)
    except Failure as e:
        print("studio browser test FAILED: " + str(e))
        if driver is not None:
            for entry in driver.get_log("browser"):
                print("  browser: " + str(entry))
        return 1
    finally:
        if driver is not None:
            driver.quit()
        shutil.rmtree(scratch, ignore_errors=True)
    print("studio browser test: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
