"""The live view in headless Chromium: the page loads from the server alone, shows
frames as they come, follows the camera when its settings change what it sees, and
reads out a region dragged on the picture. Its screenshot is kept for the docs."""
import os
import shutil
import time

import pytest

from conftest import Server

selenium = pytest.importorskip("selenium", reason="python3-selenium is not installed")
from selenium import webdriver  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

CHROMEDRIVER = shutil.which("chromedriver")


def wait_for(condition, what, seconds=180):
    """Polls until `condition()` gives something true; the bound only ends a run that would hang."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        assert time.monotonic() < deadline, f"still waiting for {what}"
        time.sleep(0.05)


@pytest.fixture(scope="module")
def browser():
    if not CHROMEDRIVER or not shutil.which("chromium"):
        pytest.skip("chromium and chromium-driver are not installed")
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1280,800",
              "--disable-dev-shm-usage", "--no-first-run"):
        options.add_argument(a)
    # The browser has no business with the virtual bus: it runs without its preload, which
    # intercepts calls that Chromium's helper processes make.
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "UMOCKDEV_DIR")}
    service = Service(executable_path=CHROMEDRIVER, env=env)
    driver = webdriver.Chrome(service=service, options=options)
    driver.set_page_load_timeout(120)
    yield driver
    driver.quit()


@pytest.fixture(scope="module")
def live_server():
    s = Server("--no-discovery")
    yield s
    s.stop()


def state(browser):
    return browser.execute_script("return {sequence: live.sequence, drawn: live.drawn, checksum: live.checksum,"
                                  " mean: live.mean, frame: live.header && live.header.frame};")


def test_the_page_shows_frames_that_follow_the_sky(browser, live_server, tmp_path):
    browser.get(live_server.url + "/")
    assert browser.title == "Varenstar live view"
    # The page names no resource of anyone else's: it works with no network but ours.
    sources = browser.execute_script(
        "return [...document.querySelectorAll('[src],[href]')].map(e => e.src || e.href);")
    assert all(s.startswith(live_server.url) or s.endswith("#") for s in sources), sources

    wait_for(lambda: browser.find_element(By.ID, "camera").get_attribute("value") != "", "the camera list")
    browser.find_element(By.ID, "exposure").clear()
    browser.find_element(By.ID, "exposure").send_keys("0.2\n")
    browser.find_element(By.ID, "run").click()
    first = wait_for(lambda: (s := state(browser))["drawn"] >= 2 and s, "two frames drawn")
    assert first["frame"][2:] == [3856, 2180]
    hfr = wait_for(lambda: browser.find_element(By.ID, "hfr").text not in ("", "–") and
                   browser.find_element(By.ID, "hfr").text, "a focus figure")
    assert 0.5 < float(hfr) < 10
    wait_for(lambda: browser.find_element(By.ID, "temperature").text not in ("", "–"), "the sensor temperature")

    # More gain, a brighter sky: a later frame shows it.
    gain = browser.find_element(By.ID, "gain")
    gain.clear()
    gain.send_keys("300\n")
    at_change = state(browser)["sequence"]
    brighter = wait_for(lambda: (s := state(browser))["sequence"] > at_change + 1 and s, "a frame at the new gain")
    assert brighter["mean"] > first["mean"] * 1.2
    assert brighter["checksum"] != first["checksum"]

    # The cooler from the page: on, towards a set point below the sensor, and plotted.
    setpoint = browser.find_element(By.ID, "setpoint")
    setpoint.clear()
    setpoint.send_keys("10\n")
    browser.find_element(By.ID, "cooler").click()
    wait_for(lambda: browser.find_element(By.ID, "power").text not in ("", "–", "0"), "the cooler drawing power")
    points = browser.execute_script("return live.cooling.length;")
    wait_for(lambda: browser.execute_script("return live.cooling.length;") >= points + 5, "a few points plotted")

    os.makedirs(os.environ.get("VRS_SCREENSHOT_DIR", str(tmp_path)), exist_ok=True)
    browser.save_screenshot(os.path.join(os.environ.get("VRS_SCREENSHOT_DIR", str(tmp_path)), "alpaca-live-view.png"))

    # A region dragged across the middle of the picture is what the camera reads next.
    overlay = browser.find_element(By.ID, "overlay")
    size = overlay.size
    ActionChains(browser).move_to_element_with_offset(overlay, -size["width"] // 8, -size["height"] // 8) \
        .click_and_hold().move_by_offset(size["width"] // 4, size["height"] // 4).release().perform()
    region = wait_for(lambda: (s := state(browser))["frame"][2] < 3856 and s, "a frame of the dragged region")
    x, y, w, h = region["frame"]
    assert 0 < x < 3856 // 2 < x + w < 3856 and 0 < y < 2180 // 2 < y + h < 2180
    assert region["checksum"] != brighter["checksum"]

    browser.find_element(By.ID, "fullframe").click()
    wait_for(lambda: state(browser)["frame"][2] == 3856, "the whole sensor again")
    browser.find_element(By.ID, "run").click()


def test_the_last_frame_saves_as_fits(browser, live_server):
    import requests
    from astropy.io import fits
    import io
    r = requests.get(live_server.url + "/live/0/frame.fits")
    assert r.status_code == 200 and "attachment" in r.headers["Content-Disposition"]
    with fits.open(io.BytesIO(r.content)) as f:
        assert f[0].header["NAXIS1"] == 3856 and f[0].header["INSTRUME"] == "Fennic-C PRO"
        assert f[0].header["BAYERPAT"] == "RGGB"
