"""indi_varenstar_ccd end to end: Debian's indiserver runs it, Debian's INDI tools drive
it, and its frames are held against captures through the public calls (the vrs tool)."""
import subprocess

import numpy as np
import pytest
from astropy.io import fits

from conftest import vrs
from indi_client import TOOL_ENV


def read_fits(path):
    with fits.open(path) as f:
        return f[0].header, np.array(f[0].data)


def frame(server, device):
    return [int(server.number(f"{device}.CCD_FRAME.{e}")) for e in ("X", "Y", "WIDTH", "HEIGHT")]


def test_each_camera_is_a_device_named_by_model_and_serial(server, cameras):
    for camera in cameras.values():
        assert server.value(f"{camera.device}.DRIVER_INFO.DRIVER_EXEC") == "indi_varenstar_ccd"
    assert len(cameras) >= 2


def test_ccd_info_describes_the_sensor(server, mono):
    assert server.connect(mono.device)
    info = {k.rsplit(".", 1)[1]: float(v) for k, v in server.get(f"{mono.device}.CCD_INFO.*").items()}
    assert (info["CCD_MAX_X"], info["CCD_MAX_Y"]) == (9576, 6388)
    assert info["CCD_PIXEL_SIZE"] == pytest.approx(3.76)
    assert info["CCD_BITSPERPIXEL"] == 16


# bin, frame (x, y, width, height in unbinned pixels, as INDI's CCD_FRAME), gain, offset
REGIONS = [
    (1, (96, 200, 320, 240), 0, 20),
    (2, (64, 128, 512, 384), 120, 30),
    (3, (300, 150, 480, 288), 60, 10),
]


def test_frames_equal_captures_of_the_same_region_through_the_public_calls(server, mono, tmp_path):
    dev = mono.device
    assert server.connect(dev)
    taken = []
    for i, (binning, (x, y, w, h), gain, offset) in enumerate(REGIONS):
        server.set(f"{dev}.CCD_BINNING.HOR_BIN;VER_BIN={binning};{binning}")
        server.set(f"{dev}.CCD_FRAME.X;Y;WIDTH;HEIGHT={x};{y};{w};{h}")
        server.wait_for(lambda: frame(server, dev) == [x, y, w, h], f"frame {x},{y},{w},{h} at bin {binning}")
        server.set(f"{dev}.CCD_GAIN.GAIN={gain}")
        server.set(f"{dev}.CCD_OFFSET.OFFSET={offset}")
        server.wait_value(f"{dev}.CCD_OFFSET.OFFSET", str(offset))
        taken.append(server.expose(dev, 1, tmp_path, f"region{i}"))
    # The camera is the driver's while it is connected.
    server.disconnect(dev)

    for path, (binning, (x, y, w, h), gain, offset) in zip(taken, REGIONS):
        assert subprocess.run(["fitsverify", "-q", "-e", path], env=TOOL_ENV).returncode == 0, path
        header, pixels = read_fits(path)
        assert pixels.shape == (h // binning, w // binning)
        assert pixels.dtype == np.uint16
        assert (header["XBINNING"], header["YBINNING"]) == (binning, binning)
        assert (header["GAIN"], header["OFFSET"], header["EXPTIME"]) == (gain, offset, 1)
        assert header["INSTRUME"] == dev
        # The SDK's own capture from the sensor's corner, where no alignment moves it,
        # cut at the published frame.
        reference = tmp_path / f"reference-{binning}.fits"
        bx, by, bw, bh = x // binning, y // binning, w // binning, h // binning
        vrs("capture", mono.serial, "--exposure", "1", "--bin", str(binning), "--format", "raw16",
            "--roi", f"0,0,{-(-(bx + bw) // 4) * 4},{-(-(by + bh) // 2) * 2}", "--gain", str(gain),
            "--offset", str(offset), "--out", str(reference))
        expected = read_fits(reference)[1][by:by + bh, bx:bx + bw]
        assert pixels.std() > 0, "a flat frame says nothing"
        np.testing.assert_array_equal(pixels, expected)


def test_flip_and_eight_bit_format_reach_the_frame(server, mono, tmp_path):
    dev = mono.device
    assert server.connect(dev)
    server.set(f"{dev}.CCD_BINNING.HOR_BIN;VER_BIN=1;1")
    server.set(f"{dev}.CCD_FRAME.X;Y;WIDTH;HEIGHT=200;200;256;128")
    server.wait_for(lambda: frame(server, dev) == [200, 200, 256, 128], "a 256 x 128 frame")
    _, plain = read_fits(server.expose(dev, 1, tmp_path, "plain"))

    server.set(f"{dev}.CCD_FLIP.FLIP_HORIZONTAL;FLIP_VERTICAL=On;Off")
    server.wait_value(f"{dev}.CCD_FLIP._STATE", "Ok")
    header, flipped = read_fits(server.expose(dev, 1, tmp_path, "flipped"))
    assert header["FLIP"] == "HORIZONTAL"
    np.testing.assert_array_equal(flipped, plain[:, ::-1])
    server.set(f"{dev}.CCD_FLIP.FLIP_HORIZONTAL;FLIP_VERTICAL=Off;Off")
    server.wait_value(f"{dev}.CCD_FLIP._STATE", "Ok")

    server.set(f"{dev}.CCD_CAPTURE_FORMAT.RAW8=On")
    server.wait_value(f"{dev}.CCD_INFO.CCD_BITSPERPIXEL", "8")
    header, eight = read_fits(server.expose(dev, 1, tmp_path, "eight"))
    server.set(f"{dev}.CCD_CAPTURE_FORMAT.RAW16=On")
    server.wait_value(f"{dev}.CCD_INFO.CCD_BITSPERPIXEL", "16")
    assert header["BITPIX"] == 8 and eight.shape == plain.shape
    # Eight bits are the sixteen-bit values' high byte.
    np.testing.assert_allclose(eight.astype(int), plain.astype(int) >> 8, atol=1)


def test_an_aborted_exposure_leaves_the_camera_ready_for_the_next(server, mono, tmp_path):
    dev = mono.device
    assert server.connect(dev)
    server.set(f"{dev}.CCD_FRAME.X;Y;WIDTH;HEIGHT=0;0;128;128")
    server.set(f"{dev}.CCD_EXPOSURE.CCD_EXPOSURE_VALUE=600")
    server.wait_value(f"{dev}.CCD_EXPOSURE._STATE", "Busy")
    server.set(f"{dev}.CCD_ABORT_EXPOSURE.ABORT=On")
    server.wait_for(lambda: server.value(f"{dev}.CCD_EXPOSURE._STATE") in ("Idle", "Alert"), "the abort")
    header, pixels = read_fits(server.expose(dev, 1, tmp_path, "after"))
    assert header["EXPTIME"] == 1 and pixels.std() > 0


def test_presets_set_gain_and_offset(server, mono):
    dev = mono.device
    assert server.connect(dev)
    assert len(mono.presets) == 4
    for preset, (gain, offset) in mono.presets.items():
        server.set(f"{dev}.CCD_GAIN_PRESET.{preset}=On")
        server.wait_for(lambda: (server.number(f"{dev}.CCD_GAIN.GAIN"), server.number(f"{dev}.CCD_OFFSET.OFFSET"))
                        == (gain, offset), f"preset {preset}: gain {gain}, offset {offset}")


def test_cooler_takes_the_set_point_and_pulls_the_sensor_towards_it(server, mono, tmp_path):
    dev = mono.device
    assert mono.has_cooler
    assert server.connect(dev)
    temperature = f"{dev}.CCD_TEMPERATURE.CCD_TEMPERATURE_VALUE"
    ambient = server.number(temperature)

    # A set point where the sensor already is: CCD_TEMPERATURE turns Ok, and whenever it
    # says Ok, the reading it carries is within half a degree of the set point.
    held = round(ambient)
    server.set(f"{temperature}={held}")

    def at_set_point():
        snapshot = server.get(temperature, f"{dev}.CCD_TEMPERATURE._STATE")
        return snapshot if snapshot.get(f"{dev}.CCD_TEMPERATURE._STATE") == "Ok" else None

    snapshot = server.wait_for(at_set_point, f"CCD_TEMPERATURE Ok at {held} C")
    assert abs(float(snapshot[temperature]) - held) <= 0.5

    target = int(ambient) - 20
    server.set(f"{temperature}={target}")
    server.wait_value(f"{dev}.CCD_COOLER.COOLER_ON", "On")
    server.wait_for(lambda: server.number(f"{dev}.CCD_COOLER_POWER.CCD_COOLER_VALUE") > 0,
                    "the cooler drawing power towards the set point")
    # The regulation closes on the set point over minutes; that it pulls the sensor down
    # and CCD_TEMPERATURE follows is what a test can wait for.
    server.wait_for(lambda: server.number(temperature) < ambient - 1, "the sensor cooling")
    assert server.value(f"{dev}.CCD_TEMPERATURE._STATE") == "Busy"
    server.set(f"{dev}.CCD_FRAME.X;Y;WIDTH;HEIGHT=0;0;64;64")
    header, _ = read_fits(server.expose(dev, 1, tmp_path, "cooled"))
    assert header["SET-TEMP"] == target and header["CCD-TEMP"] < ambient - 0.5

    cooled = server.number(temperature)
    server.set(f"{dev}.CCD_COOLER.COOLER_OFF=On")
    server.wait_value(f"{dev}.CCD_COOLER.COOLER_ON", "Off")
    server.wait_for(lambda: server.number(f"{dev}.CCD_COOLER_POWER.CCD_COOLER_VALUE") == 0, "the cooler at rest")
    # No regulation, no set point to be at or on the way to.
    server.wait_value(f"{dev}.CCD_TEMPERATURE._STATE", "Idle")
    server.wait_for(lambda: server.number(temperature) > cooled + 0.5, "the sensor warming again")


def test_camera_settings_read_back_as_the_camera_keeps_them(server, mono):
    dev = mono.device
    assert server.connect(dev)
    for prop, element, value in (("CCD_FAN", "FAN_POWER", 40), ("CCD_LENS_HEATER", "HEATER_POWER", 25),
                                 ("CCD_USB_BANDWIDTH", "BANDWIDTH", 60)):
        server.set(f"{dev}.{prop}.{element}={value}")
        server.wait_value(f"{dev}.{prop}._STATE", "Ok")
        assert server.number(f"{dev}.{prop}.{element}") == value
    server.set(f"{dev}.CCD_SENSOR_MODE.MODE_1=On")
    server.wait_value(f"{dev}.CCD_SENSOR_MODE._STATE", "Ok")
    assert server.value(f"{dev}.CCD_SENSOR_MODE.MODE_1") == "On"
    server.set(f"{dev}.CCD_SENSOR_MODE.MODE_0=On")
    server.wait_value(f"{dev}.CCD_SENSOR_MODE._STATE", "Ok")


def test_two_cameras_expose_at_once_as_two_devices(server, mono, colour, tmp_path):
    for camera in (mono, colour):
        assert server.connect(camera.device)
        server.set(f"{camera.device}.CCD_BINNING.HOR_BIN;VER_BIN=1;1")
        server.set(f"{camera.device}.CCD_FRAME.X;Y;WIDTH;HEIGHT=0;0;128;96")
    paths = {c.device: server.start_exposure(c.device, 1, tmp_path, c.serial) for c in (mono, colour)}
    for device, path in paths.items():
        header, pixels = read_fits(server.finish_exposure(device, path))
        assert header["INSTRUME"] == device and pixels.shape == (96, 128)
    assert server.value(f"{colour.device}.CCD_CFA.CFA_TYPE") == "RGGB"
    assert read_fits(paths[colour.device])[0]["BAYERPAT"] == "RGGB"
    assert "BAYERPAT" not in read_fits(paths[mono.device])[0]


def test_a_camera_without_st4_port_offers_no_guiding(server, mono):
    assert not mono.has_st4
    assert server.connect(mono.device)
    assert server.get(f"{mono.device}.TELESCOPE_TIMED_GUIDE_NS.*") == {}


def test_guide_pulses_reach_the_st4_port(server, guider):
    dev = guider.device
    if not guider.initialises:
        pytest.skip(f"the {guider.model}'s sensor driver does not initialise the camera yet")
    assert guider.has_st4
    assert server.connect(dev)
    # The ST4_PORT lights show what the camera reports of its outputs. A long pulse is
    # seen running, then replaced by a short one on the same axis that ends at once.
    for axis, long_one, short_one in (("NS", "NORTH", "SOUTH"), ("WE", "WEST", "EAST")):
        prop = f"{dev}.TELESCOPE_TIMED_GUIDE_{axis}"
        server.set(f"{prop}.TIMED_GUIDE_{long_one[0]}=60000")
        server.wait_value(f"{dev}.CCD_ST4_PORT.{long_one}", "Ok")
        assert server.value(f"{prop}._STATE") == "Busy"
        server.set(f"{prop}.TIMED_GUIDE_{short_one[0]}=1")
        # INDI's guider interface leaves a completed pulse's property Idle.
        server.wait_value(f"{prop}._STATE", "Idle")
        server.wait_value(f"{dev}.CCD_ST4_PORT.{long_one}", "Idle")
        assert server.value(f"{dev}.CCD_ST4_PORT.{short_one}") == "Idle"


SER_HEADER = 178


def read_ser(path):
    """The frames of a SER file as an array (frames, height, width); none until the
    recorder has closed the file and written the count."""
    raw = open(path, "rb").read()
    if len(raw) < SER_HEADER:
        return np.zeros((0, 0, 0))
    width, height, depth, count = np.frombuffer(raw[26:42], dtype="<i4")
    dtype = np.dtype("<u2") if depth > 8 else np.dtype("u1")
    frames = np.frombuffer(raw[SER_HEADER:SER_HEADER + count * width * height * dtype.itemsize], dtype=dtype)
    return frames.reshape(count, height, width)


def test_video_stream_records_frames_of_the_region(server, mono, tmp_path):
    dev = mono.device
    assert server.connect(dev)
    server.set(f"{dev}.CCD_BINNING.HOR_BIN;VER_BIN=1;1")
    server.set(f"{dev}.CCD_FRAME.X;Y;WIDTH;HEIGHT=200;200;256;128")
    server.wait_for(lambda: frame(server, dev) == [200, 200, 256, 128], "a 256 x 128 frame")
    server.set(f"{dev}.CCD_GAIN_PRESET.HIGHEST_DR=On")
    server.wait_value(f"{dev}.CCD_GAIN_PRESET._STATE", "Ok")
    _, still = read_fits(server.expose(dev, 0.1, tmp_path, "still"))
    assert still.std() > 0

    server.set(f"{dev}.STREAMING_EXPOSURE.STREAMING_EXPOSURE_VALUE=0.1")
    frame_bytes = still.size * still.itemsize

    # A recording the client ends: the frames are on disk before it says stop, the
    # recorder writes the count into the header when it closes the file.
    server.set(f"{dev}.RECORD_FILE.RECORD_FILE_DIR;RECORD_FILE_NAME={tmp_path};until-stopped")
    server.set(f"{dev}.RECORD_STREAM.RECORD_ON=On")
    ser = tmp_path / "until-stopped.ser"
    server.wait_for(lambda: ser.exists() and ser.stat().st_size >= SER_HEADER + 5 * frame_bytes,
                    "five frames written")
    server.set(f"{dev}.RECORD_STREAM.RECORD_OFF=On")
    server.wait_for(lambda: read_ser(ser).shape[0] >= 5, "the file closed with its frames")
    for f in read_ser(ser):
        np.testing.assert_array_equal(f, still)

    # A recording of so many frames ends the stream by itself, from the thread that
    # hands the frames on. INDI 1.9's recorder closes the file as soon as its writer has
    # taken the last frame off the queue, and on a busy machine sometimes before that
    # frame is written: the file holds the count or one less.
    server.set(f"{dev}.RECORD_FILE.RECORD_FILE_DIR;RECORD_FILE_NAME={tmp_path};counted")
    server.set(f"{dev}.RECORD_OPTIONS.RECORD_FRAME_TOTAL=5")
    server.set(f"{dev}.RECORD_STREAM.RECORD_FRAME_ON=On")
    ser = tmp_path / "counted.ser"
    server.wait_for(lambda: ser.exists() and read_ser(ser).shape[0] in (4, 5), "four or five recorded frames")
    server.wait_value(f"{dev}.RECORD_STREAM.RECORD_OFF", "On")
    for f in read_ser(ser):
        np.testing.assert_array_equal(f, still)

    # Streaming started and stopped by a client leaves the camera free for exposures.
    server.set(f"{dev}.CCD_VIDEO_STREAM.STREAM_ON=On")
    server.wait_value(f"{dev}.CCD_VIDEO_STREAM._STATE", "Busy")
    server.set(f"{dev}.CCD_VIDEO_STREAM.STREAM_OFF=On")
    server.wait_value(f"{dev}.CCD_VIDEO_STREAM._STATE", "Idle")
    _, after = read_fits(server.expose(dev, 0.1, tmp_path, "after"))
    np.testing.assert_array_equal(after, still)
