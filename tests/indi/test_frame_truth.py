"""What the driver says about a frame is what the frame is: CCD_FRAME names the pixels
in the file, or the request is refused; the header carries the gain the sensor ran at,
the temperature, and a colour label the pixels bear out."""
import os
import subprocess
import xml.etree.ElementTree as ElementTree

import numpy as np
import pytest

from conftest import vrs
from test_driver import frame, read_fits

# bin, CCD_FRAME asked for (unbinned pixels), what is published, or None: refused.
REGIONS = [
    ("aligned", 1, (96, 200, 320, 240), (96, 200, 320, 240)),
    ("unaligned origin", 1, (1001, 803, 320, 240), (1001, 803, 320, 240)),
    ("unaligned size", 1, (96, 200, 321, 241), (96, 200, 321, 241)),
    ("binned", 3, (1001, 803, 1000, 700), (999, 801, 999, 699)),
    ("partly beyond the sensor", 1, (9000, 6000, 2000, 2000), None),
    ("wholly beyond the sensor", 1, (9600, 0, 100, 100), None),
]
# Reference frames from the sensor's corner, where no alignment moves them, large
# enough for every region above (binned pixels).
REFERENCE = {1: (1400, 1100), 3: (704, 512)}
GAIN, OFFSET = 100, 20


def set_frame(server, dev, binning, region):
    x, y, w, h = region
    server.set(f"{dev}.CCD_BINNING.HOR_BIN;VER_BIN={binning};{binning}")
    server.wait_for(lambda: server.number(f"{dev}.CCD_BINNING.HOR_BIN") == binning, f"bin {binning}")
    server.set(f"{dev}.CCD_FRAME.X;Y;WIDTH;HEIGHT={x};{y};{w};{h}")


def test_frames_are_the_region_published_or_refused(server, mono, tmp_path):
    dev = mono.device
    assert server.connect(dev)
    server.set(f"{dev}.CCD_GAIN.GAIN={GAIN}")
    server.set(f"{dev}.CCD_OFFSET.OFFSET={OFFSET}")
    server.wait_value(f"{dev}.CCD_OFFSET.OFFSET", str(OFFSET))
    taken = []
    for i, (name, binning, asked, published) in enumerate(REGIONS):
        # A known frame first: a refusal must leave it in place.
        set_frame(server, dev, 1, (0, 0, 64, 64))
        server.wait_for(lambda: frame(server, dev) == [0, 0, 64, 64], "the frame before")
        set_frame(server, dev, binning, asked)
        if published is None:
            server.wait_value(f"{dev}.CCD_FRAME._STATE", "Alert")
            assert frame(server, dev) == [0, 0, 64, 64], name
            continue
        server.wait_for(lambda: frame(server, dev) == list(published), f"{name}: CCD_FRAME {published}")
        taken.append((name, binning, published, server.expose(dev, 0.01, tmp_path, f"region{i}")))
    server.disconnect(dev)

    references = {}
    for binning, (w, h) in REFERENCE.items():
        path = tmp_path / f"reference-{binning}.fits"
        vrs("capture", mono.serial, "--exposure", "0.01", "--bin", str(binning), "--format", "raw16", "--roi",
            f"0,0,{w},{h}", "--gain", str(GAIN), "--offset", str(OFFSET), "--out", str(path))
        references[binning] = read_fits(path)[1]
    for name, binning, (x, y, w, h), path in taken:
        header, pixels = read_fits(path)
        b = binning
        assert pixels.shape == (h // b, w // b), name
        assert (header["XORGSUBF"], header["YORGSUBF"]) == (x // b, y // b), name
        expected = references[b][y // b:y // b + h // b, x // b:x // b + w // b]
        assert pixels.std() > 0, name
        np.testing.assert_array_equal(pixels, expected, err_msg=name)


def sub_grid_medians(pixels):
    return [float(np.median(pixels[dy::2, dx::2])) for dy in (0, 1) for dx in (0, 1)]


def check_label(label, medians):
    """The virtual sky answers at 0.7 of green in red and 0.5 in blue."""
    if label is None:
        assert max(medians) <= 1.03 * min(medians), f"a mosaic without a label: {medians}"
        return
    greens = [m for c, m in zip(label, medians) if c == "G"]
    red = next(m for c, m in zip(label, medians) if c == "R")
    blue = next(m for c, m in zip(label, medians) if c == "B")
    assert len(greens) == 2 and abs(greens[0] - greens[1]) <= 0.03 * max(greens), (label, medians)
    assert greens[0] > 1.05 * red > 1.05 * 1.05 * blue, (label, medians)


def test_colour_frames_are_labelled_with_the_pattern_they_keep(server, colour, tmp_path):
    dev = colour.device
    assert server.connect(dev)
    cases = [(1, (0, 0, 192, 128)), (1, (1001, 803, 192, 128)), (2, (0, 0, 384, 256)), (3, (0, 0, 576, 384)),
             (4, (0, 0, 768, 512)), (2, (6, 2, 384, 256))]
    for i, (binning, region) in enumerate(cases):
        set_frame(server, dev, binning, region)
        server.wait_for(lambda: frame(server, dev) == list(region), f"frame {region} at bin {binning}")
        header, pixels = read_fits(server.expose(dev, 1, tmp_path, f"colour{i}"))
        label = header.get("BAYERPAT")
        assert label is not None, "the camera bins per colour: the mosaic stays"
        assert (header.get("XBAYROFF", 0), header.get("YBAYROFF", 0)) == (0, 0)
        check_label(label, sub_grid_medians(pixels.astype(float)))
        assert server.value(f"{dev}.CCD_CFA.CFA_TYPE") == label
    server.set(f"{dev}.CCD_BINNING.HOR_BIN;VER_BIN=1;1")


def test_the_header_carries_the_gain_the_sensor_ran_at(server, cameras, tmp_path):
    camera = cameras["Tevrin-M PRO"]
    dev = camera.device
    assert server.connect(dev)
    # Unbinned, the IMX492 runs at no less than gain 110: 1.28 e/ADU, not gain 0's 4.549.
    for binning, gain, header_gain, electrons in ((1, 0, 110, 1.282), (2, 0, 0, 4.549)):
        set_frame(server, dev, binning, (0, 0, 128, 64))
        server.wait_for(lambda: frame(server, dev) == [0, 0, 128, 64], "a small frame")
        server.set(f"{dev}.CCD_GAIN.GAIN={gain}")
        server.wait_value(f"{dev}.CCD_GAIN.GAIN", str(gain))
        header, _ = read_fits(server.expose(dev, 0.01, tmp_path, f"imx492-{binning}"))
        assert header["GAIN"] == header_gain
        assert header["EGAIN"] == pytest.approx(electrons, abs=0.002)
        assert header["XBINNING"] == binning and header["EXPTIME"] == pytest.approx(0.01)
    server.disconnect(dev)


def test_binning_beyond_the_camera_is_refused(server, mono):
    dev = mono.device
    assert server.connect(dev)
    server.set(f"{dev}.CCD_BINNING.HOR_BIN;VER_BIN=2;2")
    server.wait_for(lambda: server.number(f"{dev}.CCD_BINNING.HOR_BIN") == 2, "bin 2")
    server.set(f"{dev}.CCD_BINNING.HOR_BIN;VER_BIN=99;99")
    server.wait_value(f"{dev}.CCD_BINNING._STATE", "Alert")
    assert server.number(f"{dev}.CCD_BINNING.HOR_BIN") == 2
    server.set(f"{dev}.CCD_BINNING.HOR_BIN;VER_BIN=1;1")
    server.wait_value(f"{dev}.CCD_BINNING._STATE", "Ok")


def test_an_uncooled_camera_reports_its_temperature(server, guider, mono, tmp_path):
    dev = guider.device
    if not guider.initialises:
        pytest.skip(f"the {guider.model}'s sensor driver does not initialise the camera yet")
    assert not guider.has_cooler
    assert server.connect(dev)
    temperature = server.number(f"{dev}.CCD_TEMPERATURE.CCD_TEMPERATURE_VALUE")
    assert temperature is not None and -40 < temperature < 80
    assert server.get(f"{dev}.CCD_COOLER.*") == {}
    server.set(f"{dev}.CCD_FRAME.X;Y;WIDTH;HEIGHT=0;0;64;64")
    header, _ = read_fits(server.expose(dev, 0.01, tmp_path, "uncooled"))
    assert header["CCD-TEMP"] == pytest.approx(temperature, abs=2)
    assert "SET-TEMP" not in header

    # A cooled camera with its cooler off has no set point to tell either.
    assert server.connect(mono.device)
    server.set(f"{mono.device}.CCD_COOLER.COOLER_OFF=On")
    server.wait_value(f"{mono.device}.CCD_COOLER.COOLER_ON", "Off")
    server.set(f"{mono.device}.CCD_BINNING.HOR_BIN;VER_BIN=1;1")
    server.set(f"{mono.device}.CCD_FRAME.X;Y;WIDTH;HEIGHT=0;0;64;64")
    header, _ = read_fits(server.expose(mono.device, 0.01, tmp_path, "cooler-off"))
    assert "CCD-TEMP" in header and "SET-TEMP" not in header


def test_the_driver_xml_names_the_driver_in_the_ccd_group(server, mono, tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", os.environ["VRS_BUILD_DIR"], "--component", "indi", "--prefix",
                    str(prefix)], check=True, capture_output=True)
    path = prefix / "share" / "indi" / "indi_varenstar.xml"
    root = ElementTree.parse(path).getroot()
    assert root.tag == "driversList"
    groups = root.findall("devGroup")
    assert [g.get("group") for g in groups] == ["CCDs"]
    devices = groups[0].findall("device")
    assert len(devices) == 1
    driver = devices[0].find("driver")
    assert driver.text == "indi_varenstar_ccd"
    assert (prefix / "bin" / driver.text).exists(), "the program the file names is installed beside it"
    # The same driver the server runs: its name and version.
    assert server.value(f"{mono.device}.DRIVER_INFO.DRIVER_EXEC") == driver.text
    assert server.value(f"{mono.device}.DRIVER_INFO.DRIVER_VERSION") == devices[0].find("version").text
    assert devices[0].get("manufacturer") == "Varenstar" and devices[0].get("label")
