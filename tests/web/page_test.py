#!/usr/bin/python3
"""The page in a real browser: Debian's chromium, headless, driven through
chromium-driver, opens tolvex.html from file:// and does what a user does
(choosing and dropping files, clicking, pressing keys, downloading). Every
image or file it downloads must equal, byte for byte, what the native program
gives for the command line the page showed; the logo previews' pixels must be
orbm2tiff's TIFF of the same module; nothing may be requested from outside
the file. Screenshots at a phone's width and a desktop's are kept.

page_test.py PAGE TOLVEX ORBM2TIFF MAKE_TWIN SOURCE_DIR ARTEFACT_DIR
"""
import base64
import functools
import http.server
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

PAGE, TOLVEX, ORBM2TIFF, MAKE_TWIN, SOURCE, ARTEFACTS = sys.argv[1:7]
# Twins of census images with every picture form the census has: text
# cells, two 16-colour bitmaps, the emblem alone, a form no reader knows.
PICTURE_TWINS = ["image-002", "image-010", "image-107", "image-035"]
SAMPLE = os.path.join(SOURCE, "samples", "sample.bin")
LOGO_BMP = os.path.join(SOURCE, "samples", "logo.bmp")
UPDATES = os.path.join(SOURCE, "samples", "updates.bin")
DESKTOP = (1280, 1000)
PHONE = (390, 844)
WAIT_S = 60


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def native(args, files, image=None):
    """Runs the native tolvex on a scratch directory holding files
    ({name: bytes}); gives (status, printed, {name: bytes} afterwards)."""
    with tempfile.TemporaryDirectory() as scratch:
        for name, data in files.items():
            write(os.path.join(scratch, name), data)
        done = subprocess.run([TOLVEX] + args, cwd=scratch, stdin=subprocess.DEVNULL,
                              capture_output=True, env={"PATH": os.environ["PATH"]})
        after = {}
        for root, _, names in os.walk(scratch):
            for name in names:
                full = os.path.join(root, name)
                after[os.path.relpath(full, scratch)] = read(full)
        return done.returncode, (done.stdout + done.stderr).decode("latin1"), after


def start_browser(downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    options.add_argument("--headless=new")
    options.add_argument("--window-size=%d,%d" % DESKTOP)
    # Chromium's sandbox refuses to run as root; a user keeps it.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.execute_cdp_cmd("Browser.grantPermissions",
                           {"permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
    driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": downloads})
    return driver


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp()
        cls.downloads = os.path.join(cls.scratch, "downloads")
        os.makedirs(cls.downloads)
        os.makedirs(ARTEFACTS, exist_ok=True)
        cls.driver = start_browser(cls.downloads)
        cls.requests = []
        started = time.monotonic()
        cls.driver.get("file://" + os.path.abspath(PAGE))
        cls.wait_until("return document.body.dataset.ready === '1'")
        cls.ready_s = time.monotonic() - started

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.scratch)

    # ---- helpers --------------------------------------------------------

    @classmethod
    def wait_until(cls, script, timeout=WAIT_S):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if cls.driver.execute_script(script):
                return
            time.sleep(0.05)
        raise AssertionError("the page never got to: " + script)

    def idle(self):
        """Waits until every action the page started has ended."""
        time.sleep(0.1)
        self.wait_until("return (document.body.dataset.busy || '0') === '0'")

    def el(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def choose(self, input_id, *paths):
        self.el("#" + input_id).send_keys("\n".join(paths))
        self.idle()

    def click(self, css):
        self.el(css).click()
        self.idle()

    def last_run(self):
        """The command line and the printed text of the newest run shown."""
        item = self.el("#runs li:first-child")
        line = item.find_element(By.CSS_SELECTOR, "code.command").text
        printed = item.find_elements(By.CSS_SELECTOR, "pre")
        status = item.find_element(By.CSS_SELECTOR, ".run-head span:last-child").text
        return line, (printed[0].get_attribute("textContent") if printed else ""), status

    def page_image(self):
        data = self.driver.execute_script(
            "return Array.from(state.bytes, (b) => String.fromCharCode(b)).join('')")
        return data.encode("latin1")

    def downloaded(self, name):
        path = os.path.join(self.downloads, name)
        deadline = time.monotonic() + WAIT_S
        while time.monotonic() < deadline:
            if os.path.exists(path) and not os.path.exists(path + ".crdownload"):
                time.sleep(0.1)
                data = read(path)
                os.remove(path)
                return data
            time.sleep(0.05)
        raise AssertionError("no download " + name)

    def same_as_native(self, files):
        """The newest run's command line, run natively on files, prints what
        the page printed and ends as it did; gives the native result."""
        line, printed, status = self.last_run()
        words = shlex.split(line)
        self.assertEqual(words[0], "tolvex")
        code, native_printed, after = native(words[1:], files)
        self.assertEqual(printed, native_printed, line)
        self.assertEqual(status, "exit status %d" % code, line)
        return words, after

    def open_sample(self):
        self.choose("image-file", SAMPLE)
        self.assertIn("Opened sample.bin", self.el("#status").text)

    def screenshot(self, name, size, dark=False):
        """The whole page at that width, as a phone or a desktop shows it;
        at any width the page itself never scrolls sideways."""
        width, height = size
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 600})
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": [
            {"name": "prefers-color-scheme", "value": "dark" if dark else "light"}]})
        time.sleep(0.3)
        wide = self.driver.execute_script("""
            const w = document.documentElement.clientWidth;
            return [...document.querySelectorAll('body *')].filter((e) => {
              const r = e.getBoundingClientRect();
              const p = e.parentElement.getBoundingClientRect();
              const spills = e.scrollWidth > e.clientWidth && getComputedStyle(e).overflowX === 'visible';
              return (r.right > w + 1 && p.right <= w + 1) || (spills && r.right + e.scrollWidth - e.clientWidth > w + 1);
            }).map((e) => e.tagName + '#' + e.id + '.' + e.className).slice(0, 8);""")
        self.assertLessEqual(self.driver.execute_script(
            "return document.documentElement.scrollWidth"), width,
            name + ": sideways scroll from " + ", ".join(wide))
        full = self.driver.execute_script("return document.documentElement.scrollHeight")
        shot = self.driver.execute_cdp_cmd("Page.captureScreenshot", {
            "captureBeyondViewport": True,
            "clip": {"x": 0, "y": 0, "width": width, "height": full, "scale": 1}})
        write(os.path.join(ARTEFACTS, name), base64.b64decode(shot["data"]))
        self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})

    # ---- the actions of a session ---------------------------------------

    def test_a_whole_session(self):
        self.assertLess(self.ready_s, 5, "the page took %.2f s to be ready" % self.ready_s)
        sample = read(SAMPLE)
        self.open_sample()

        # The listing: the table is the program's --json, the /D run its text.
        self.assertEqual(self.el("#display-command code").text, "tolvex sample.bin /D")
        printed = self.el("#display").get_attribute("textContent")
        self.assertEqual(printed, native(["sample.bin", "/D"], {"sample.bin": sample})[1])
        self.assertNotIn("\x1b", printed)
        listing = json.loads(subprocess.run([TOLVEX, "--json", SAMPLE], check=True,
                                            capture_output=True).stdout)
        rows = self.driver.find_elements(By.CSS_SELECTOR, "#modules tbody tr")
        self.assertEqual([r.find_elements(By.TAG_NAME, "td")[2].text for r in rows],
                         [m["stored_name"] for m in listing["modules"]])
        self.assertIn("Verify: 0 fault(s), 1 notice(s): sound", self.el("#verdict").text)
        self.assertIn("LANBOOT.ROM", self.el("#roms").text)
        space = listing["space"]
        self.assertIn("used %05Xh" % space["used"], self.el("#space").text)
        self.assertIn("free %05Xh" % space["remaining"], self.el("#space").text)
        self.screenshot("page-desktop.png", DESKTOP)
        self.screenshot("page-phone.png", PHONE)
        self.screenshot("page-desktop-dark.png", DESKTOP, dark=True)
        self.screenshot("page-phone-dark.png", PHONE, dark=True)

        self.check_logo_previews(sample)
        self.check_extract_and_release(sample)
        self.check_undo_and_redo(sample)
        self.check_rom_add_and_refusal()
        self.check_logo_replacement()
        self.check_photo_logo()
        self.check_microcode()
        self.check_diff_checksums_and_save(sample)
        self.check_package_dropped_on_microcode()
        self.check_any_command()
        self.check_drop_and_keyboard(sample)
        self.screenshot("session-end-desktop.png", DESKTOP)
        self.screenshot("session-end-phone-dark.png", PHONE, dark=True)
        self.check_no_request_left_the_file()

    def check_logo_previews(self, sample):
        figure = self.el("#picture-list figure")
        self.assertIn("LOGO BitMap: 16-colour bitmap", figure.text)
        self.pictures_are_orbm2tiffs(sample)
        self.screenshot("pictures-desktop.png", DESKTOP)

    def test_every_picture_form_of_the_census(self):
        for twin in PICTURE_TWINS:
            path = os.path.join(self.scratch, twin + ".bin")
            subprocess.run([MAKE_TWIN, twin, path], check=True)
            self.choose("image-file", path)
            self.pictures_are_orbm2tiffs(read(path), twin + ".bin")
            self.el("#pictures").screenshot(os.path.join(ARTEFACTS, "pictures-%s.png" % twin))
            if twin == "image-002":
                self.check_system_bios(read(path), twin + ".bin")

    def check_system_bios(self, image, name):
        # The System BIOS out as a download, a new BIOS ID in, and the
        # extracted one back in its place.
        self.click("#system-bios-extract")
        words, after = self.same_as_native({name: image})
        self.assertEqual(words, ["tolvex", "--system-bios-extract", "SYSBIOS.BIN", name])
        self.assertEqual(self.downloaded("SYSBIOS.BIN"), after["SYSBIOS.BIN"])
        system_bios = os.path.join(self.scratch, "SYSBIOS.BIN")
        write(system_bios, after["SYSBIOS.BIN"])
        field = self.el("#bios-id")
        self.assertTrue(field.get_attribute("value"))
        field.clear()
        field.send_keys("TEST BOARD 1.0")
        self.click("#bios-id-form button[type=submit]")
        words, after = self.same_as_native({name: image})
        self.assertEqual(words, ["tolvex", "--set-bios-id", "TEST BOARD 1.0", name])
        self.assertEqual(self.page_image(), after[name])
        self.assertIn("BIOS TEST BOARD 1.0", self.el("#identity").text)
        renamed = after[name]
        self.choose("system-bios-file", system_bios)
        self.click("#system-bios-form button[type=submit]")
        words, after = self.same_as_native({name: renamed, "bios/SYSBIOS.BIN": read(system_bios)})
        self.assertEqual(words, ["tolvex", "--system-bios-replace", "bios/SYSBIOS.BIN", name])
        self.assertEqual(self.page_image(), after[name])
        self.assertNotEqual(after[name], renamed)

    def test_served_from_a_static_host(self):
        # The same file from a web server (on this machine's loopback):
        # ready, lists an image, and asks the server for nothing but itself.
        asked = []

        class Logged(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                asked.append(self.path)

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(
            Logged, directory=os.path.dirname(os.path.abspath(PAGE))))
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        try:
            self.driver.get("http://127.0.0.1:%d/%s" % (server.server_port, os.path.basename(PAGE)))
            self.wait_until("return document.body.dataset.ready === '1'")
            self.open_sample()
            self.assertIn("LANBOOT.ROM", self.el("#modules").text)
            self.assertIn("Verify: 0 fault(s), 1 notice(s): sound", self.el("#verdict").text)
        finally:
            self.driver.get("file://" + os.path.abspath(PAGE))
            self.wait_until("return document.body.dataset.ready === '1'")
            server.shutdown()
            server.server_close()
        self.assertEqual(asked, ["/" + os.path.basename(PAGE)])

    def pictures_are_orbm2tiffs(self, image, name="sample.bin"):
        """Every picture module's figure: drawn as orbm2tiff converts the
        module the program extracts, or saying why it cannot be."""
        _, _, after = native(["--extract-all", "modules", name], {name: image})
        figures = self.driver.find_elements(By.CSS_SELECTOR, "#picture-list figure")
        self.assertTrue(figures, name)
        for figure in figures:
            index = int(figure.get_attribute("data-module"))
            module = [n for n in after if n.startswith("modules/%02d_" % index)][0]
            logo = os.path.join(self.scratch, "logo.orbm")
            tiff = os.path.join(self.scratch, "logo.tiff")
            write(logo, after[module])
            converted = subprocess.run([ORBM2TIFF, logo, tiff], capture_output=True, text=True)
            canvases = figure.find_elements(By.CSS_SELECTOR, "canvas.real")
            if converted.returncode != 0:
                self.assertFalse(canvases, module)
                problem = converted.stderr.strip().split(": ")[-1]
                self.assertIn(problem, figure.text, module)
                continue
            self.check_preview(figure, tiff, module)

    def check_preview(self, figure, tiff, what):
        width, height, pixels = self.canvas_pixels(figure.find_element(By.CSS_SELECTOR, "canvas.real"))
        # ImageMagick reads the TIFF's 16-bit colours; a canvas holds 8 bits,
        # each the nearest to its 16-bit value.
        wide = subprocess.run(["convert", tiff, "-depth", "16", "-endian", "LSB", "rgba:-"],
                              check=True, capture_output=True).stdout
        expected = bytes((int.from_bytes(wide[i:i + 2], "little") + 128) // 257
                         for i in range(0, len(wide), 2))
        size = subprocess.run(["identify", "-format", "%w %h", tiff], check=True,
                              capture_output=True, text=True).stdout.split()
        self.assertEqual((width, height), (int(size[0]), int(size[1])), what)
        self.assertEqual(pixels, expected, what + ": the preview's pixels are not orbm2tiff's TIFF")

    def canvas_pixels(self, canvas):
        got = self.driver.execute_script("""
            const c = arguments[0];
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            return [c.width, c.height, Array.from(d, (b) => String.fromCharCode(b)).join('')];
        """, canvas)
        return got[0], got[1], got[2].encode("latin1")

    def row_button(self, stored_name, label):
        for row in self.driver.find_elements(By.CSS_SELECTOR, "#modules tbody tr"):
            if row.find_elements(By.TAG_NAME, "td")[2].text == stored_name:
                for b in row.find_elements(By.TAG_NAME, "button"):
                    if b.text == label:
                        return b
        raise AssertionError("no %s button for %s" % (label, stored_name))

    def check_extract_and_release(self, sample):
        self.row_button("LANBOOT.ROM", "Extract").click()
        self.idle()
        words, after = self.same_as_native({"sample.bin": sample})
        self.assertEqual(words, ["tolvex", "--slot", "A", "--output", "LANBOOT.ROM", "sample.bin",
                                 "/pci", "extract"])
        self.assertEqual(self.downloaded("LANBOOT.ROM"), after["LANBOOT.ROM"])
        write(os.path.join(self.scratch, "LANBOOT.ROM"), after["LANBOOT.ROM"])

        self.row_button("VIDEO.ROM", "Release").click()
        self.idle()
        words, after = self.same_as_native({"sample.bin": sample})
        self.assertEqual(self.page_image(), after["sample.bin"])
        self.assertNotEqual(after["sample.bin"], sample)
        self.assertNotIn("VIDEO.ROM", self.el("#modules").text)
        self.released = after["sample.bin"]

    def check_undo_and_redo(self, sample):
        self.click("#undo")
        self.assertEqual(self.page_image(), sample)
        self.assertIn("VIDEO.ROM", self.el("#modules").text)
        self.click("#redo")
        self.assertEqual(self.page_image(), self.released)

    def check_rom_add_and_refusal(self):
        before = self.page_image()
        # A file that is no option ROM, as a VGA ROM: the program refuses,
        # the page shows its words, and the image stays as it was.
        junk = os.path.join(self.scratch, "notes.txt")
        write(junk, b"not a ROM\n" * 50)
        self.driver.execute_script("document.getElementById('rom-kind').value = '/vga'")
        self.choose("rom-file", junk)
        self.click("#rom-form button[type=submit]:not([name])")
        words, after = self.same_as_native({"sample.bin": before, "roms/notes.txt": read(junk)})
        self.assertEqual(words, ["tolvex", "sample.bin", "/vga", "roms/notes.txt", "/err"])
        self.assertEqual(self.page_image(), before)
        self.assertEqual(after["sample.bin"], before)
        self.assertIn("refused", self.el("#status").text)

        self.driver.execute_script("document.getElementById('rom-kind').value = '/vga'")
        rom = os.path.join(self.scratch, "LANBOOT.ROM")
        self.choose("rom-file", rom)
        self.click("#rom-form button[name=dry]")
        words, after = self.same_as_native({"sample.bin": before, "roms/LANBOOT.ROM": read(rom)})
        self.assertEqual(words[1], "--dry-run")
        self.assertEqual(self.page_image(), before)
        self.driver.execute_script("document.getElementById('rom-kind').value = '/pci'")
        self.click("#rom-form button[type=submit]:not([name])")
        words, after = self.same_as_native({"sample.bin": before, "roms/LANBOOT.ROM": read(rom)})
        self.assertEqual(words, ["tolvex", "sample.bin", "/pci", "roms/LANBOOT.ROM", "/err"])
        self.assertEqual(self.page_image(), after["sample.bin"])

    def check_logo_replacement(self):
        # A PNG of the sample's picture (16 colours): the page hands the
        # program the same pixels as a BMP, shows the result, then writes it.
        png = os.path.join(self.scratch, "splash.png")
        subprocess.run(["convert", LOGO_BMP, png], check=True)
        before = self.page_image()
        self.driver.execute_script("document.getElementById('logo-word').value = '/logo'")
        self.choose("logo-file", png)
        self.click("#logo-form button[type=submit]")
        self.assertFalse(self.el("#logo-proposal").get_attribute("hidden"),
                         self.el("#status").text + "\n" + self.last_run()[1])
        self.assertEqual(self.page_image(), before, "a proposal is not written yet")
        self.screenshot("logo-proposal-phone.png", PHONE)
        self.el("#pictures").screenshot(os.path.join(ARTEFACTS, "logo-proposal.png"))
        # Going back leaves the image; then the same again, accepted.
        self.click("#logo-back")
        self.assertEqual(self.page_image(), before)
        self.click("#logo-form button[type=submit]")
        line = self.driver.find_elements(By.CSS_SELECTOR, "#runs li code.command")[1].text
        words = shlex.split(line)
        self.assertEqual(words, ["tolvex", "--fit", "sample.bin", "/logo", "pictures/splash.bmp", "/err"])
        bmp = self.driver.execute_script(
            "return Array.from(proposal.picture['pictures/splash.bmp'], (b) => String.fromCharCode(b)).join('')"
        ).encode("latin1")
        # The BMP the page made holds the PNG's pixels exactly.
        bmp_path = os.path.join(self.scratch, "splash.bmp")
        write(bmp_path, bmp)
        def pixels(path):
            return subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                                  capture_output=True).stdout
        self.assertEqual(pixels(bmp_path), pixels(png))
        # Shown as orbm2tiff draws the logo the native run writes.
        _, _, after = native(words[1:], {"sample.bin": before, "pictures/splash.bmp": bmp})
        _, _, written = native(["--output", "logo.bin", "sample.bin", "/logo", "extract"],
                               {"sample.bin": after["sample.bin"]})
        logo, tiff = os.path.join(self.scratch, "new.orbm"), os.path.join(self.scratch, "new.tiff")
        write(logo, written["logo.bin"])
        subprocess.run([ORBM2TIFF, logo, tiff], check=True)
        self.check_preview(self.el("#logo-proposal-picture figure"), tiff, "the proposed logo")
        self.assertIn(line, self.el("#logo-proposal-text").text)
        self.click("#logo-accept")
        self.assertEqual(self.page_image(), after["sample.bin"])
        self.assertNotEqual(after["sample.bin"], before)

    def check_photo_logo(self):
        # Pictures of thousands of colours go to the program as 24-bit BMPs
        # of the same pixels; the program fits and dithers them.
        for picture, fmt in (("photo.png", "PNG"), ("photo.jpg", "JPEG")):
            path = os.path.join(self.scratch, picture)
            subprocess.run(["convert", "-size", "300x200", "gradient:orange-navy",
                            "-swirl", "90", "-depth", "8", fmt + ":" + path], check=True)
            before = self.page_image()
            self.choose("logo-file", path)
            self.driver.execute_script("document.getElementById('logo-dither').checked = true")
            self.click("#logo-form button[type=submit]")
            self.assertFalse(self.el("#logo-proposal").get_attribute("hidden"),
                             picture + ": " + self.el("#status").text)
            line = self.last_run()[0]
            words = shlex.split(line)
            self.assertEqual(words, ["tolvex", "--fit", "--dither", "sample.bin", "/logo",
                                     "pictures/photo.bmp", "/err"])
            bmp = self.driver.execute_script(
                "return Array.from(proposal.picture['pictures/photo.bmp'], (b) => String.fromCharCode(b)).join('')"
            ).encode("latin1")
            self.assertEqual(int.from_bytes(bmp[28:30], "little"), 24)
            self.el("#logo-proposal").screenshot(os.path.join(ARTEFACTS, "logo-proposal-%s.png" % fmt))
            if fmt == "PNG":
                bmp_path = os.path.join(self.scratch, "photo.bmp")
                write(bmp_path, bmp)
                rgb = lambda p: subprocess.run(["convert", p, "-depth", "8", "rgb:-"], check=True,
                                               capture_output=True).stdout
                self.assertEqual(rgb(bmp_path), rgb(path))
            self.click("#logo-accept")
            _, _, after = native(words[1:], {"sample.bin": before, "pictures/photo.bmp": bmp})
            self.assertEqual(self.page_image(), after["sample.bin"])
            self.assertNotEqual(after["sample.bin"], before)
            self.driver.execute_script("document.getElementById('logo-dither').checked = false")

    def check_microcode(self):
        before = self.page_image()
        rows = self.driver.find_elements(By.CSS_SELECTOR, "#updates tbody tr")
        module_rows = [r for r in rows if r.find_elements(By.TAG_NAME, "td")[0].text == "module"]
        self.assertTrue(module_rows)
        updates = json.loads(native(["--json", "--microcode-list", "sample.bin"],
                                    {"sample.bin": before})[1])["updates"]
        first = [u for u in updates if u["source"] == "module" and u["update"]][0]
        self.assertEqual(module_rows[0].find_elements(By.TAG_NAME, "td")[1].text, first["cpuid"])
        extract = [b for b in module_rows[0].find_elements(By.TAG_NAME, "button") if b.text == "Extract"][0]
        extract.click()
        self.idle()
        words, after = self.same_as_native({"sample.bin": before})
        self.assertEqual(words, ["tolvex", "--microcode-extract", "microcode", "sample.bin"])
        name = first["file_name"]
        self.assertEqual(self.downloaded(name), after["microcode/" + name])
        update = os.path.join(self.scratch, name)
        write(update, after["microcode/" + name])
        got = [name]

        remove = [b for b in module_rows[0].find_elements(By.TAG_NAME, "button") if b.text == "Remove"][0]
        remove.click()
        self.idle()
        words, after = self.same_as_native({"sample.bin": before})
        self.assertEqual(words[1], "--microcode-remove")
        self.assertEqual(self.page_image(), after["sample.bin"])
        removed = after["sample.bin"]

        self.choose("microcode-file", update)
        self.click("#microcode-form button[type=submit]")
        words, after = self.same_as_native({"sample.bin": removed, "updates/" + name: read(update)})
        self.assertEqual(words[1:3], ["--microcode-add", "updates/" + got[0]])
        self.assertEqual(self.page_image(), after["sample.bin"])

    def check_diff_checksums_and_save(self, sample):
        now = self.page_image()
        self.choose("diff-file", SAMPLE)
        words, _ = self.same_as_native({"sample.bin": now, "other/sample.bin": sample})
        self.assertEqual(words, ["tolvex", "--diff", "sample.bin", "other/sample.bin"])

        self.click("#checksums")
        words, after = self.same_as_native({"sample.bin": now})
        self.assertEqual(words, ["tolvex", "--rewrite-checksums", "sample.bin"])
        self.assertEqual(self.page_image(), after["sample.bin"])
        # The command line beside the result copies as shown.
        self.click("#runs li:first-child .run-head button")
        self.assertEqual(self.driver.execute_async_script(
            "const done = arguments[0]; navigator.clipboard.readText().then(done, (e) => done(String(e)))"),
            "tolvex --rewrite-checksums sample.bin")

        field = self.el("#save-name")
        field.clear()
        field.send_keys("modded.bin")
        self.click("#save")
        self.same_as_native({"sample.bin": self.page_image(), "opened/sample.bin": sample})
        self.assertEqual(self.downloaded("modded.bin"), self.page_image())

    def drop_file(self, path, target_css):
        self.driver.execute_script("""
            let input = document.getElementById('dropped');
            if (!input) { input = document.createElement('input'); input.type = 'file';
              input.id = 'dropped'; input.hidden = true; document.body.append(input); }
            input.value = '';""")
        self.el("#dropped").send_keys(path)
        self.driver.execute_script("""
            const file = document.getElementById('dropped').files[0];
            const data = new DataTransfer(); data.items.add(file);
            document.querySelector(arguments[0]).dispatchEvent(
              new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));""",
            target_css)
        self.idle()

    def check_package_dropped_on_microcode(self):
        # A package of updates dropped on the microcode table adds its updates.
        before = self.page_image()
        self.drop_file(UPDATES, "#updates")
        words, after = self.same_as_native({"sample.bin": before, "updates/updates.bin": read(UPDATES)})
        self.assertEqual(words, ["tolvex", "--microcode-add", "updates/updates.bin", "sample.bin"])
        self.assertEqual(self.page_image(), after["sample.bin"])
        self.assertNotEqual(after["sample.bin"], before)

    def check_any_command(self):
        # What has no button runs as typed: a MIB text added with /mib, and
        # an --extract-all whose files are offered as downloads.
        before = self.page_image()
        notes = os.path.join(self.scratch, "notes.txt")
        write(notes, b"Board notes\r\nline two\r\n")
        self.choose("command-files", notes)
        field = self.el("#command-args")
        field.send_keys("sample.bin /mib notes.txt /err")
        self.click("#command-form button[type=submit]")
        words, after = self.same_as_native({"sample.bin": before, "notes.txt": read(notes)})
        self.assertEqual(words, ["tolvex", "sample.bin", "/mib", "notes.txt", "/err"])
        self.assertEqual(self.page_image(), after["sample.bin"])
        self.assertNotEqual(after["sample.bin"], before)
        now = self.page_image()
        field.clear()
        field.send_keys("--extract-all 'all modules' sample.bin")
        self.click("#command-form button[type=submit]")
        words, after = self.same_as_native({"sample.bin": now, "notes.txt": read(notes)})
        self.assertEqual(words[:3], ["tolvex", "--extract-all", "all modules"])
        offered = [b.text for b in self.driver.find_elements(By.CSS_SELECTOR, "#command-outputs button")]
        expected = sorted("Download " + n for n in after if n.startswith("all modules/"))
        self.assertEqual(sorted(offered), expected)
        first = self.el("#command-outputs button")
        name = first.text[len("Download all modules/"):]
        first.click()
        self.assertEqual(self.downloaded(name), after["all modules/" + name])

    def check_drop_and_keyboard(self, sample):
        # A file dropped on the page opens as the image.
        self.driver.execute_script("""
            const input = document.createElement('input');
            input.type = 'file'; input.id = 'dropped'; input.hidden = true;
            document.body.append(input);""")
        self.el("#dropped").send_keys(SAMPLE)
        self.driver.execute_script("""
            const file = document.getElementById('dropped').files[0];
            const data = new DataTransfer(); data.items.add(file);
            document.getElementById('drop').dispatchEvent(
              new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));""")
        self.idle()
        self.assertEqual(self.page_image(), sample)
        self.assertTrue(self.el("#undo").get_attribute("disabled"))
        # With the keyboard alone: tab to a release button, press Enter, then
        # to Undo.
        keys = lambda *k: ActionChains(self.driver).send_keys(*k).perform()
        self.driver.execute_script("document.activeElement.blur(); window.scrollTo(0, 0)")
        for _ in range(80):
            active = self.driver.switch_to.active_element
            if (active.get_attribute("aria-label") or "").startswith("Release module 5"):
                break
            keys(Keys.TAB)
        else:
            self.fail("Tab never reached the release button of module 5")
        self.assertIn("outline", self.driver.execute_script(
            "const s = getComputedStyle(document.activeElement); return s.outlineStyle !== 'none' ? 'outline' : ''"))
        keys(Keys.ENTER)
        self.idle()
        self.same_as_native({"sample.bin": sample})
        self.assertNotIn("LANBOOT.ROM", self.el("#modules").text)
        self.driver.execute_script("document.getElementById('save-name').focus()")
        ActionChains(self.driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
        self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), "undo")
        keys(Keys.ENTER)
        self.idle()
        self.assertEqual(self.page_image(), sample)

    def check_no_request_left_the_file(self):
        page_url = "file://" + os.path.abspath(PAGE)
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] != "Network.requestWillBeSent":
                continue
            url = message["params"]["request"]["url"]
            self.assertTrue(url == page_url or url.startswith(("blob:", "data:")), url)
        # The worker's own attempts would show as refusals of the policy.
        for entry in self.driver.get_log("browser"):
            self.assertNotIn("Content Security Policy", entry["message"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
