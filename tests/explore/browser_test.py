"""The explorer's page in headless Chromium: the controls are the module's panel, the preview
follows them, the focal-length line is the module's, and a saved camera loads back.

Exits with 77 (skipped) when Chromium, its driver or Python's selenium is missing."""

import argparse
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from explorer_process import Explorer  # noqa: E402

SKIPPED = 77
CHROMIUM = shutil.which("chromium")
CHROMEDRIVER = shutil.which("chromedriver")
try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    webdriver = None

ZOOM, FOCAL_LINE, H_SHIFT, V_SHIFT, DISTORTION, VIGNETTING = (0x8001, 0x8002, 0x8003, 0x8004, 0x8005, 0x8006)

# The module's panel as a host receives it: groups in the order of its hints, each field's label
# and the limits its hints give (percent fields in percent). None: no limit given.
EXPECTED_GROUPS = [
    [("Zoom Factor", "0", None), ("", None, None), ("Focal length (mm)", "0", None)],
    [("Distortion", "-100", "100"), ("Vignetting", "0", "100")],
    [("Horizontal Shift", "-1000", "1000"), ("Vertical Shift", "-1000", "1000")],
]

# Luminance of the picture as the page shows it, one number per pixel, rows from the top.
PICTURE_LUMINANCE = """
const image = document.getElementById('preview');
const canvas = document.createElement('canvas');
canvas.width = image.naturalWidth;
canvas.height = image.naturalHeight;
const context = canvas.getContext('2d');
context.drawImage(image, 0, 0);
const rgba = context.getImageData(0, 0, canvas.width, canvas.height).data;
const luminance = new Array(canvas.width * canvas.height);
for (let i = 0; i < luminance.length; ++i) {
  luminance[i] = Math.round(0.2126 * rgba[4 * i] + 0.7152 * rgba[4 * i + 1] + 0.0722 * rgba[4 * i + 2]);
}
return [canvas.width, canvas.height, luminance];
"""


def trace_bend(picture, start_row):
    """Follows the dark grid line nearest start_row from the picture's centre to its left edge and
    gives how far it moved vertically, in pixels: 0 for a straight horizontal line."""
    width, height, luminance = picture

    def darkest(x, around, reach):
        rows = range(max(0, around - reach), min(height, around + reach + 1))
        values = [luminance[y * width + x] for y in rows]
        if max(values) - min(values) < 40:
            return around  # on a vertical line, or blurred away: nothing to follow here
        return min(rows, key=lambda y: luminance[y * width + x])

    x = width // 2 + 20  # between the vertical lines next to the centre
    start = darkest(x, start_row, 12)
    y = start
    while x > 8:
        x -= 2
        y = darkest(x, y, 2)
    return y - start


def sharpness(picture, centre, reach, cell=3):
    """Mean luminance step between neighbouring cells of cell × cell pixels in a square around a
    point of the picture (fractions across and down): high where edges are crisp, low where they
    are blurred. Averaging over cells keeps the sampling noise out of it."""
    width, height, luminance = picture
    cx, cy = round(centre[0] * width), round(centre[1] * height)

    def mean(x, y):
        return sum(luminance[(y + j) * width + x + i] for i in range(cell) for j in range(cell)) / cell ** 2

    steps = [abs(mean(x + cell, y) - mean(x, y)) + abs(mean(x, y + cell) - mean(x, y))
             for y in range(cy - reach, cy + reach, cell) for x in range(cx - reach, cx + reach, cell)]
    return sum(steps) / len(steps)


# Where the chart's spheres appear, as fractions of the picture across and down.
NEAR_SPHERE = (0.233, 0.766)  # 2 m from the camera
FAR_SPHERE = (0.741, 0.78)  # 4 m


class ExplorerPage(unittest.TestCase):
    program = None
    scene = None
    # The trace of the bent grid line is measured in the pixels of this width.
    arguments = ["--preview-width=480"]

    @classmethod
    def setUpClass(cls):
        cls.downloads = tempfile.mkdtemp(prefix="explore-downloads-")
        cls.profile = tempfile.mkdtemp(prefix="explore-chromium-")
        cls.explorer = Explorer(cls.program, *([cls.scene] if cls.scene else []), "--quiet",
                                *cls.arguments)
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                         "--no-first-run", "--disable-background-networking",
                         "--disable-component-update", "--disable-sync",
                         "--window-size=1000,860", f"--user-data-dir={cls.profile}"):
            options.add_argument(argument)
        options.add_experimental_option("prefs", {
            "download.default_directory": cls.downloads,
            "download.prompt_for_download": False,
        })
        cls.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        cls.driver.execute_cdp_cmd("Page.setDownloadBehavior",
                                   {"behavior": "allow", "downloadPath": cls.downloads})
        cls.driver.get(cls.explorer.page)
        cls.wait(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "true")

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.explorer.stop()
        shutil.rmtree(cls.downloads, ignore_errors=True)
        shutil.rmtree(cls.profile, ignore_errors=True)

    @classmethod
    def wait(cls, condition, timeout=60):
        return WebDriverWait(cls.driver, timeout).until(condition)

    def box(self, field):
        return self.driver.find_element(By.CSS_SELECTOR, f'input[type=number][data-key="panel/{field}"]')

    def type_into(self, field, value):
        box = self.box(field)
        box.send_keys(Keys.CONTROL, "a")
        box.send_keys(str(value), Keys.TAB)
        self.wait(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-sending") != "true")

    def generation(self):
        return self.driver.find_element(By.TAG_NAME, "body").get_attribute("data-generation")

    def scene_box(self, name):
        return self.driver.find_element(By.CSS_SELECTOR, f'input[type=number][data-key="scene/{name}"]')

    def slider(self, key):
        return self.driver.find_element(By.CSS_SELECTOR, f'input[type=range][data-key="{key}"]')

    def click_preview_at(self, x, y):
        """Clicks the preview at a point given as fractions across and down."""
        image = self.driver.find_element(By.ID, "preview")
        size = image.size
        ActionChains(self.driver).move_to_element_with_offset(
            image, round((x - 0.5) * size["width"]), round((y - 0.5) * size["height"])).click().perform()

    def focal_line(self):
        return self.driver.find_element(By.ID, f"info-{FOCAL_LINE}").text

    def settled_picture(self):
        """The preview of the newest change, once it has all the scene's samples."""
        def settled(driver):
            image = driver.find_element(By.ID, "preview")
            wanted = driver.find_element(By.TAG_NAME, "body").get_attribute("data-generation")
            return (image.get_attribute("data-generation") == wanted
                    and int(image.get_attribute("data-samples") or 0) >= 8)
        self.wait(settled)
        return self.driver.execute_script(PICTURE_LUMINANCE)

    def test_controls_carry_the_labels_groups_and_limits_of_the_modules_panel(self):
        groups = []
        for fieldset in self.driver.find_elements(By.CSS_SELECTOR, "#module-controls fieldset"):
            fields = []
            for row in fieldset.find_elements(By.CSS_SELECTOR, ".field"):
                labels = row.find_elements(By.TAG_NAME, "label")
                boxes = row.find_elements(By.CSS_SELECTOR, "input[type=number]")
                limits = (boxes[0].get_dom_attribute("min"), boxes[0].get_dom_attribute("max")) if boxes else (None, None)
                fields.append((labels[0].text if labels else "", *limits))
            groups.append(fields)
        self.assertEqual(groups, EXPECTED_GROUPS)
        sliders = self.driver.find_elements(By.CSS_SELECTOR, f'input[type=range][data-key="panel/{DISTORTION}"]')
        self.assertEqual([(s.get_dom_attribute("min"), s.get_dom_attribute("max")) for s in sliders], [("-100", "100")])

    def test_moving_the_distortion_control_bends_the_grid_in_the_preview(self):
        self.type_into(DISTORTION, 0)
        straight = self.settled_picture()
        slider = self.driver.find_element(By.CSS_SELECTOR, f'input[type=range][data-key="panel/{DISTORTION}"]')
        generation = self.generation()
        slider.send_keys(Keys.END)  # the slider's far end: +100 %
        self.wait(lambda d: float(self.box(DISTORTION).get_attribute("value")) == 100)
        self.wait(lambda d: self.generation() != generation)  # the server took it
        bent = self.settled_picture()

        changed = sum(abs(a - b) for a, b in zip(straight[2], bent[2])) / len(bent[2])
        self.assertGreater(changed, 5, "the preview did not change")
        # A grid line about a metre above the axis: straight at 0 %, curved at 100 %.
        row = straight[1] // 2 - 100
        self.assertLessEqual(abs(trace_bend(straight, row)), 1)
        self.assertGreaterEqual(abs(trace_bend(bent, row)), 4)

    def test_before_shows_the_lens_without_distortion_and_after_brings_it_back(self):
        self.type_into(DISTORTION, 100)
        self.wait(lambda d: float(self.box(DISTORTION).get_attribute("value")) == 100)
        row = self.settled_picture()[1] // 2 - 100
        self.assertGreaterEqual(abs(trace_bend(self.settled_picture(), row)), 4)
        # The undistorted frame's outline leaves the frame's corners where distortion bends it.
        self.driver.find_element(By.ID, "show-outline").click()
        outline = self.wait(lambda d: d.find_elements(By.ID, "undistorted-outline"))[0]
        corner = [float(v) for v in outline.get_attribute("points").split()[0].split(",")]
        self.assertGreater(min(corner[0], self.settled_picture()[1] - corner[1]), 5)
        self.driver.find_element(By.ID, "show-outline").click()
        toggle = self.driver.find_element(By.ID, "lens-effects-off")
        toggle.click()
        self.wait(lambda d: float(self.box(DISTORTION).get_attribute("value")) == 0)
        self.assertFalse(self.box(DISTORTION).is_enabled())
        self.assertLessEqual(abs(trace_bend(self.settled_picture(), row)), 1)
        toggle.click()
        self.wait(lambda d: float(self.box(DISTORTION).get_attribute("value")) == 100)
        self.assertTrue(self.box(DISTORTION).is_enabled())
        self.assertGreaterEqual(abs(trace_bend(self.settled_picture(), row)), 4)

    def test_zoom_factor_four_on_a_24_mm_film_shows_a_48_mm_focal_length(self):
        self.type_into(ZOOM, 4)
        self.wait(lambda d: self.focal_line() == "Focal Length 48.0mm")
        focal = self.driver.find_element(By.CSS_SELECTOR, f'input[data-focal="{FOCAL_LINE}"]')
        self.assertEqual(float(focal.get_attribute("value")), 48)
        focal.send_keys(Keys.CONTROL, "a")
        focal.send_keys("38.4", Keys.TAB)  # the length in mm sets the zoom factor
        self.wait(lambda d: self.focal_line() == "Focal Length 38.4mm")
        self.assertAlmostEqual(float(self.box(ZOOM).get_attribute("value")), 3.2, places=4)
        # Zoom 0 is accepted but makes no picture: a warning stands in for the black frame.
        warning = self.driver.find_element(By.ID, "no-picture")
        self.type_into(ZOOM, 0)
        self.wait(lambda d: warning.is_displayed())
        self.type_into(ZOOM, 3.2)
        self.wait(lambda d: not warning.is_displayed())

    def test_a_refused_value_leaves_the_control_and_says_why(self):
        self.type_into(VIGNETTING, 30)
        self.wait(lambda d: float(self.box(VIGNETTING).get_attribute("value")) == 30)
        self.type_into(VIGNETTING, 250)
        message = self.wait(lambda d: d.find_element(By.ID, "message").text)
        self.assertIn("Vignetting must be between 0 and 100", message)
        self.wait(lambda d: float(self.box(VIGNETTING).get_attribute("value")) == 30)

    def test_saving_and_loading_a_camera_restores_the_controls(self):
        saved = {ZOOM: 2.5, H_SHIFT: 10, V_SHIFT: -5, DISTORTION: 25, VIGNETTING: 40}
        for field, value in saved.items():
            self.type_into(field, value)
        self.wait(lambda d: float(self.box(VIGNETTING).get_attribute("value")) == 40)
        self.driver.find_element(By.ID, "save-camera").click()
        path = os.path.join(self.downloads, "camera.vcam")
        self.wait(lambda d: os.path.exists(path) and os.path.getsize(path) > 0)

        for field, value in {ZOOM: 5, H_SHIFT: 0, V_SHIFT: 0, DISTORTION: -50, VIGNETTING: 0}.items():
            self.type_into(field, value)
        self.wait(lambda d: float(self.box(VIGNETTING).get_attribute("value")) == 0)

        self.driver.find_element(By.ID, "load-camera").send_keys(path)
        self.wait(lambda d: "loaded" in d.find_element(By.ID, "message").text)
        for field, value in saved.items():
            self.assertAlmostEqual(float(self.box(field).get_attribute("value")), value, places=4)
        self.assertEqual(self.focal_line(), "Focal Length 30.0mm")

    def test_a_click_on_the_preview_focuses_on_the_sphere_under_it(self):
        box = self.scene_box("f_stop")
        box.send_keys(Keys.CONTROL, "a")
        box.send_keys("0.5", Keys.TAB)  # wide open: little depth of field
        self.click_preview_at(*FAR_SPHERE)
        self.wait(lambda d: abs(float(self.scene_box("focus_distance").get_attribute("value")) - 3.78) < 0.1)
        blurred = sharpness(self.settled_picture(), NEAR_SPHERE, 16)
        self.click_preview_at(*NEAR_SPHERE)
        self.wait(lambda d: abs(float(self.scene_box("focus_distance").get_attribute("value")) - 1.86) < 0.1)
        sharp = sharpness(self.settled_picture(), NEAR_SPHERE, 16)
        print(f"near sphere's sharpness: {blurred:.1f} focused on the far one, {sharp:.1f} on itself")
        self.assertGreater(sharp, 1.5 * blurred)
        box = self.scene_box("f_stop")
        box.send_keys(Keys.CONTROL, "a")
        box.send_keys("16", Keys.TAB)

    def test_sliders_cover_the_useful_range_and_the_boxes_the_whole_one(self):
        cases = [
            # (control, slider's min and max, box's min and max)
            ("scene/focus_distance", (-1, 2), (0.05, 1000)),  # 0.1 to 100 m, logarithmic
            ("scene/f_stop", (0, 8.92), (0.5, 64)),  # f/1 to f/22 in stops
            (f"panel/{H_SHIFT}", (-50, 50), (-1000, 1000)),
            (f"panel/{DISTORTION}", (-100, 100), (-100, 100)),
        ]
        for key, slider_range, box_range in cases:
            with self.subTest(key):
                slider = self.slider(key)
                box = self.driver.find_element(By.CSS_SELECTOR, f'input[type=number][data-key="{key}"]')
                for got, wanted in zip((slider.get_attribute("min"), slider.get_attribute("max"),
                                        box.get_attribute("min"), box.get_attribute("max")),
                                       (*slider_range, *box_range)):
                    self.assertAlmostEqual(float(got), wanted, places=2)
        # Half way along the focus slider is √10 m; Shift and an arrow step ten times as far.
        self.driver.execute_script(
            "const s = arguments[0]; s.value = 0.5; s.dispatchEvent(new Event('input'));",
            self.slider("scene/focus_distance"))
        self.wait(lambda d: self.scene_box("focus_distance").get_attribute("value") == "3.16")
        before = float(self.box(DISTORTION).get_attribute("value"))
        self.slider(f"panel/{DISTORTION}").send_keys(Keys.SHIFT, Keys.ARROW_LEFT)
        self.wait(lambda d: abs(float(self.box(DISTORTION).get_attribute("value")) - (before - 1)) < 1e-6)

    def test_the_preview_fills_the_window_with_the_films_aspect_and_the_page_fits(self):
        measure = """
            const picture = document.getElementById('picture').getBoundingClientRect();
            return [picture.width, picture.height, document.documentElement.scrollWidth,
                    document.documentElement.clientWidth];"""
        try:
            for window, least_width in ((800, 600), 300), ((1920, 1080), 480):
                with self.subTest(window=window):
                    self.driver.set_window_size(*window)
                    width, height, scroll_width, client_width = self.driver.execute_script(measure)
                    self.assertLessEqual(scroll_width, client_width, "the page scrolls sideways")
                    self.assertAlmostEqual(width / height, 1.5, delta=0.02)
                    self.assertGreaterEqual(width, least_width)
                    self.assertLessEqual(width, 480)  # never past the picture's own width
            # Under the default cap a 1920 × 1080 window shows the preview at least half as wide.
            self.driver.execute_script(
                "document.getElementById('picture').style.setProperty('--preview-width', '1280px')")
            width, _, _, _ = self.driver.execute_script(measure)
            self.assertGreaterEqual(width, 960)
        finally:
            self.driver.execute_script(
                "document.getElementById('picture').style.setProperty('--preview-width', '480px')")
            self.driver.set_window_size(1000, 860)

    def test_the_page_follows_a_restarted_server_and_says_when_its_token_is_gone(self):
        token_file = os.path.join(self.downloads, "token")
        with open(token_file, "w") as file:
            file.write("pinned-token-for-the-restart-test\n")
        pinned = ["--quiet", "--preview-width=96", f"--token-file={token_file}"]
        explorer = Explorer(self.program, *([self.scene] if self.scene else []), *pinned)
        port = explorer.url.rstrip("/").rsplit(":", 1)[1]
        connection = lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-connection")
        try:
            self.driver.get(explorer.page)
            self.wait(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "true")
            self.wait(lambda d: d.find_element(By.ID, "preview").get_attribute("data-sequence"))
            explorer.stop()
            self.wait(lambda d: connection(d) == "lost", 20)
            self.assertFalse(self.box(ZOOM).is_enabled())

            explorer = Explorer(self.program, *([self.scene] if self.scene else []), *pinned, f"--port={port}")
            self.wait(lambda d: connection(d) == "ok", 20)
            self.type_into(ZOOM, 4)  # the new server takes changes, and its pictures show
            self.wait(lambda d: self.focal_line() == "Focal Length 48.0mm")
            wanted = self.driver.find_element(By.TAG_NAME, "body").get_attribute("data-generation")
            self.wait(lambda d: d.find_element(By.ID, "preview").get_attribute("data-generation") == wanted)

            explorer.stop()
            explorer = Explorer(self.program, *([self.scene] if self.scene else []), "--quiet",
                                "--preview-width=96", f"--port={port}")
            self.wait(lambda d: "open the address" in d.find_element(By.ID, "connection").text, 20)
        finally:
            explorer.stop()
            self.driver.get(self.explorer.page)
            self.wait(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "true")


def screenshot(path):
    """The page with every overlay on and the preview finished, for the documentation."""
    page = ExplorerPage
    output = tempfile.mkdtemp(prefix="explore-output-")
    page.arguments = [f"--output={output}"]  # so that the page offers every action
    page.setUpClass()
    try:
        for overlay in ("show-axis", "show-circle", "show-outline"):
            page.driver.find_element(By.ID, overlay).click()
        page.wait(lambda d: d.find_element(By.ID, "preview").get_attribute("data-final") == "1", 120)
        page.driver.save_screenshot(path)
    finally:
        page.tearDownClass()
        shutil.rmtree(output, ignore_errors=True)
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--explorer", required=True)
    parser.add_argument("--scene", help="scene file (default: the explorer's own scene)")
    parser.add_argument("--screenshot", help="only save a screenshot of the page to this file")
    arguments, rest = parser.parse_known_args()
    if webdriver is None or not CHROMIUM or not CHROMEDRIVER:
        print("skipped: needs chromium, chromedriver and python3-selenium")
        return SKIPPED
    ExplorerPage.program = arguments.explorer
    ExplorerPage.scene = arguments.scene
    if arguments.screenshot:
        return screenshot(arguments.screenshot)
    result = unittest.main(argv=[sys.argv[0], *rest], exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
