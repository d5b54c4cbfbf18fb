"""The varenstar package on noiseless virtual cameras: listing; captures and regions held
against crops of the vrs tool's full frames; colour labels held against the frames'
sub-grids; headers held against the values each frame was taken with; video; one handle
per camera; and the named errors of bad inputs."""
import functools
import os
import re
import subprocess
import tempfile

import numpy as np
import pytest
from astropy.io import fits

import varenstar

VRS = os.environ["VRS_BIN"]


def vrs_capture(serial, path, *options):
    r = subprocess.run([VRS, "capture", serial, "--out", str(path), *options], capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    with fits.open(path) as f:
        return np.array(f[0].data)


@functools.lru_cache(maxsize=2)
def vrs_full_frame(serial, binning, vrs_format, gain):
    """The vrs tool's full frame of the noiseless sky at these settings: what every
    region the package captures must be a crop of."""
    with tempfile.TemporaryDirectory() as directory:
        image = vrs_capture(serial, os.path.join(directory, "full.fits"), "--exposure", "0.2", "--bin",
                            str(binning), "--format", vrs_format, "--gain", str(gain))
    image.setflags(write=False)
    return image


@pytest.fixture(scope="module")
def listed():
    r = subprocess.run([VRS, "list"], capture_output=True, text=True, check=True)
    return dict((serial, model) for model, serial in re.findall(r"^\s+\d+\s+(.+?)\s+serial\s+(\S+)", r.stdout, re.M))


def serial_of(listed, model):
    return next(s for s, m in listed.items() if m == model)


def test_list_cameras_agrees_with_the_vrs_tool(listed):
    cameras = varenstar.list_cameras()
    assert {c.serial: c.model for c in cameras} == listed
    colour = next(c for c in cameras if c.is_color)
    assert (colour.width, colour.height, colour.bayer_pattern) == (9576, 6388, "RGGB")
    assert colour.formats == ("raw8", "raw16", "rgb24", "mono8") and colour.bins == (1, 2, 3, 4)


# model, format, bin, roi (binned pixels), gain, and the vrs tool's format name
CAPTURES = [
    ("Merrow 455M PRO", "raw16", 1, (100, 60, 320, 200), 0, "raw16"),
    ("Merrow 455M PRO", "raw8", 2, (40, 20, 256, 128), 200, "raw8"),
    ("Merrow 455C PRO", "raw16", 2, (64, 32, 192, 96), 100, "raw16"),
    ("Merrow 455C PRO", "mono8", 1, (200, 100, 320, 200), 200, "mono8"),
]


@pytest.mark.parametrize("model,fmt,binning,roi,gain,vrs_format", CAPTURES)
def test_capture_equals_the_crop_of_the_vrs_tools_full_frame(listed, model, fmt, binning, roi, gain, vrs_format):
    serial = serial_of(listed, model)
    with varenstar.Camera(serial) as camera:
        camera["Gain"] = gain
        image = camera.capture(0.2, bin=binning, roi=roi, format=fmt)
    x, y, w, h = roi
    assert image.shape == (h, w)
    assert image.dtype == (np.uint16 if fmt == "raw16" else np.uint8)
    assert image.std() > 0
    np.testing.assert_array_equal(image, vrs_full_frame(serial, binning, vrs_format, gain)[y:y + h, x:x + w])


def test_rgb24_is_red_green_blue_of_the_cameras_colour_frame(listed, tmp_path):
    serial = serial_of(listed, "Merrow 455C PRO")
    with varenstar.Camera(serial) as camera:
        image = camera.capture(0.2, bin=1, roi=(0, 0, 96, 64), format="rgb24")
        camera.save_fits(tmp_path / "rgb.fits")
    assert image.shape == (64, 96, 3) and image.dtype == np.uint8
    with fits.open(tmp_path / "rgb.fits") as f:
        planes = np.array(f[0].data)
    np.testing.assert_array_equal(np.moveaxis(planes, 0, 2), image)
    expected = vrs_capture(serial, tmp_path / "vrs.fits", "--exposure", "0.2", "--roi", "0,0,96,64", "--format",
                           "rgb24")
    # The vrs tool writes colour as FITS planes red, green, blue.
    np.testing.assert_array_equal(np.moveaxis(expected, 0, 2), image)


def test_save_fits_keeps_the_frame_and_the_cameras_keys(listed, tmp_path):
    serial = serial_of(listed, "Merrow 455C PRO")
    with varenstar.Camera(serial) as camera:
        camera["Gain"] = 50
        image = camera.capture(0.3, bin=2, roi=(8, 4, 64, 32))
        camera.save_fits(tmp_path / "f.fits")
    with fits.open(tmp_path / "f.fits") as f:
        header, data = f[0].header, np.array(f[0].data)
    np.testing.assert_array_equal(data, image)
    assert (header["EXPTIME"], header["XBINNING"], header["GAIN"]) == (0.3, 2, 50)
    assert (header["XORGSUBF"], header["YORGSUBF"], header["BAYERPAT"]) == (8, 4, "RGGB")
    assert header["CAMSER"] == serial


def test_video_yields_frames_until_closed_and_the_camera_captures_again(listed):
    serial = serial_of(listed, "Merrow 455M PRO")
    with varenstar.Camera(serial) as camera:
        frames = list(camera.video(0.01, roi=(0, 0, 64, 48), count=5))
        assert len(frames) == 5 and all(f.shape == (48, 64) for f in frames)
        # Every frame is its own array, not a view of one buffer refilled.
        assert len({f.ctypes.data for f in frames}) == 5
        stream = camera.video(0.01, roi=(0, 0, 32, 32))
        next(stream)
        stream.close()
        assert camera.capture(0.05, roi=(0, 0, 32, 32)).shape == (32, 32)
        # A region the sensor cannot start at is cut from each frame as from a capture.
        unaligned = (1001, 803, 61, 37)
        frames = list(camera.video(0.01, roi=unaligned, count=2))
        still = camera.capture(0.01, roi=unaligned)
        assert still.shape == (37, 61)
        for frame in frames:
            np.testing.assert_array_equal(frame, still)
        assert camera.last_frame.x == 1001 and camera.last_frame.width == 61
        # Refused at the call, before any frame is asked for.
        with pytest.raises(varenstar.OutOfRange, match="reaches beyond the sensor"):
            camera.video(0.01, roi=(9000, 0, 1000, 10))


def test_controls_by_name(listed):
    with varenstar.Camera(serial_of(listed, "Merrow 455M PRO")) as camera:
        gain = camera.controls["Gain"]
        assert gain.kind is int and gain.writable and gain.minimum == 0
        camera.set("Gain", gain.maximum + 100, clamp=True)
        assert camera["Gain"] == gain.maximum
        camera.set("Gain", -5, clamp=True)
        assert camera["Gain"] == gain.minimum
        camera["Exp"] = 2  # a whole number is a number of seconds too
        assert camera["Exp"] == 2.0
        camera["Flip Hori"] = True
        assert (camera["Flip Hori"], camera["Flip None"]) == (True, False)
        assert isinstance(camera["Temperature"], float)
        assert camera.sensor_modes()[0] == camera.sensor_mode == "Normal"


def test_errors_carry_the_sdks_text(listed):
    with varenstar.Camera(serial_of(listed, "Merrow 455M PRO")) as camera:
        with pytest.raises(varenstar.VarenstarError, match="configure is not writable") as e:
            camera["Temperature"] = 0
        assert e.value.code == 13 and e.value.call == "VRSSetConfig"
        with pytest.raises(KeyError, match="Guide North"):
            camera["Guide North"] = True  # no ST4 port on this model
        with pytest.raises(ValueError, match="raw16"):
            camera.capture(0.1, format="jpeg")
    with pytest.raises(varenstar.VarenstarError, match="camera is not opened"):
        camera.capture(0.1)
    with pytest.raises(LookupError):
        varenstar.Camera("NO-SUCH-SERIAL").open()
    with pytest.raises(varenstar.CameraNotFound, match="no camera at position"):
        varenstar.Camera(len(listed)).open()


COLOUR = "Merrow 455C PRO"
# Regions in binned pixels, each read exactly as asked (bin, roi), or refused naming
# the sensor's size at that bin.
REGIONS = [
    ("aligned", 1, (96, 100, 1000, 766), None),
    ("unaligned origin", 1, (1001, 803, 1000, 700), None),
    ("unaligned size", 1, (96, 100, 1001, 767), None),
    ("binned, unaligned", 3, (101, 57, 333, 211), None),
    ("touching the far corner", 1, (9576 - 37, 6388 - 11, 37, 11), None),
    ("binned at the far corner", 2, (4788 - 5, 3194 - 3, 5, 3), None),
    ("one pixel", 4, (3, 5, 1, 1), None),
    ("partly beyond", 1, (9000, 6000, 2000, 2000), "at bin 1 is 9576x6388"),
    ("partly beyond when binned", 2, (4700, 0, 100, 10), "at bin 2 is 4788x3194"),
    ("wholly beyond", 1, (20000, 20000, 10, 10), "at bin 1 is 9576x6388"),
]


@pytest.mark.parametrize("binning,roi,refusal", [r[1:] for r in REGIONS], ids=[r[0] for r in REGIONS])
def test_capture_reads_exactly_the_region_asked_for_or_refuses_it(listed, tmp_path, binning, roi, refusal):
    serial = serial_of(listed, COLOUR)
    with varenstar.Camera(serial) as camera:
        if refusal:
            before = camera.geometry()
            with pytest.raises(varenstar.OutOfRange, match=re.escape(refusal)):
                camera.capture(0.2, bin=binning, roi=roi)
            assert camera.last_frame is None  # nothing was taken
            assert camera.geometry() == before  # nor anything changed
            return
        image = camera.capture(0.2, bin=binning, roi=roi)
        camera.save_fits(tmp_path / "region.fits")
    x, y, w, h = roi
    np.testing.assert_array_equal(image, vrs_full_frame(serial, binning, "raw16", 0)[y:y + h, x:x + w])
    with fits.open(tmp_path / "region.fits") as f:
        header = f[0].header
        np.testing.assert_array_equal(f[0].data, image)
    assert (header["XORGSUBF"], header["YORGSUBF"], header["NAXIS1"], header["NAXIS2"]) == (x, y, w, h)
    assert header["XBINNING"] == header["YBINNING"] == binning


def test_a_region_is_cut_from_a_mirrored_frame_where_the_mirror_put_it(listed):
    serial = serial_of(listed, COLOUR)
    x, y, w, h = 1001, 803, 61, 37
    with varenstar.Camera(serial) as camera:
        camera["Flip Both"] = True
        image = camera.capture(0.2, roi=(x, y, w, h))
    # The region's sensor pixels, turned as the camera turns the frame.
    expected = vrs_full_frame(serial, 1, "raw16", 0)[y:y + h, x:x + w][::-1, ::-1]
    np.testing.assert_array_equal(image, expected)


def sub_grid_medians(image):
    """Medians of the four cells of a 2x2 layout, as {(column, row): median}."""
    return {(dx, dy): float(np.median(image[dy::2, dx::2])) for dy in (0, 1) for dx in (0, 1)}


def colours_by_label(header):
    """The colour of each 2x2 cell of the image, as its header says: None without a label."""
    if "BAYERPAT" not in header:
        return None
    pattern, ox, oy = header["BAYERPAT"], header["XBAYROFF"], header["YBAYROFF"]
    return {(dx, dy): pattern[((dy + oy) % 2) * 2 + (dx + ox) % 2] for dy in (0, 1) for dx in (0, 1)}


# bin, settings, format, roi: colour frames whose labels the sub-grids must bear out.
MONO_BIN = {"Mono Bin": True}
COLOUR_FRAMES = [
    (1, {}, "raw16", (0, 0, 640, 480)),
    (1, {}, "raw16", (301, 201, 640, 480)),  # an odd origin shifts the layout
    (2, {}, "raw16", (0, 0, 640, 480)),
    (2, {}, "raw8", (33, 20, 320, 240)),
    (3, {}, "raw16", (10, 11, 320, 240)),
    (4, {}, "raw16", (0, 0, 320, 240)),
    (2, {"HardwareBin": True}, "raw16", (1, 0, 320, 240)),
    (1, {"Flip Hori": True}, "raw16", (0, 0, 400, 300)),  # the mirror puts column 399 first
    (1, {"Flip Both": True}, "raw16", (0, 0, 401, 301)),
    (1, MONO_BIN, "raw16", (0, 0, 640, 480)),  # grey binning needs a bin to do anything
    (2, MONO_BIN, "raw16", (0, 0, 640, 480)),
    (3, MONO_BIN, "raw16", (0, 0, 320, 240)),
    (4, MONO_BIN, "raw16", (1, 1, 320, 240)),
    (2, {}, "mono8", (0, 0, 320, 240)),
]


@pytest.mark.parametrize("binning,settings,fmt,roi", COLOUR_FRAMES)
def test_colour_labels_say_what_the_data_is(listed, tmp_path, binning, settings, fmt, roi):
    serial = serial_of(listed, COLOUR)
    with varenstar.Camera(serial) as camera:
        # The sensor's own colours, from an unbinned frame labelled at the sensor's origin.
        reference = camera.capture(0.2, bin=1, roi=(0, 0, 640, 480), format=fmt)
        try:
            for name, value in settings.items():
                camera[name] = value
            image = camera.capture(0.2, bin=binning, roi=roi, format=fmt)
            camera.save_fits(tmp_path / "colour.fits")
        finally:
            # Mono binning outlasts closing the camera; the flips do not, but are put back alike.
            for name in settings:
                camera[name] = camera.controls[name].default
            camera["Flip None"] = True
    with fits.open(tmp_path / "colour.fits") as f:
        header = f[0].header
    medians = sub_grid_medians(image)
    labels = colours_by_label(header)
    spread = (max(medians.values()) - min(medians.values())) / max(medians.values())
    grey = fmt == "mono8" or (settings is MONO_BIN and binning > 1)
    if labels is None:
        # No layout claimed: the data must have none, its four cells alike.
        assert grey and spread < 0.1, medians
        return
    assert not grey
    assert spread > 0.2, medians  # a mosaic the sub-grids show
    truth = {c: v for c, v in zip("RGGB", sub_grid_medians(reference).values())}  # RGGB at the origin
    for cell, colour in labels.items():
        # Sensor binning sums a little differently: within 5 %.
        assert medians[cell] == pytest.approx(truth[colour], rel=0.05), (cell, colour, medians, truth)


def header_of(camera, path, **options):
    camera.save_fits(path, **options)
    with fits.open(path) as f:
        return f[0].header


def test_headers_carry_the_values_the_frame_was_taken_with(listed, tmp_path):
    serial = serial_of(listed, COLOUR)
    with varenstar.Camera(serial) as camera:
        camera["Gain"] = 0
        camera["Offset"] = 20
        e_per_adu = camera["e/ADU"]
        camera.capture(0.3, bin=2, roi=(3, 5, 64, 32), frame_type="dark")
        taken = camera.last_frame
        # Changed after the frame: the file still tells of the frame.
        camera["Gain"] = 300
        camera["Offset"] = 50
        camera["Exp"] = 1.5
        header = header_of(camera, tmp_path / "dark.fits")
        assert camera["Gain"] == 300
    assert (header["GAIN"], header["OFFSET"], header["EXPTIME"]) == (0, 20, 0.3)
    assert header["EGAIN"] == pytest.approx(e_per_adu, abs=1e-6)
    assert (header["XBINNING"], header["XORGSUBF"], header["YORGSUBF"]) == (2, 3, 5)
    assert header["CCD-TEMP"] == taken.temperature
    assert header["IMAGETYP"] == "Dark Frame"
    assert header["PIXSIZE1"] == header["PIXSIZE2"] == header["XPIXSZ"] == pytest.approx(7.52)
    # The layout of the image's own first pixel: an odd column and row of the sensor's RGGB.
    assert (header["BAYERPAT"], header["XBAYROFF"], header["YBAYROFF"]) == ("BGGR", 0, 0)
    assert "SET-TEMP" not in header  # the cooler is off
    for key in ("DATE", "SWCREATE", "DATE-OBS", "INSTRUME", "ROWORDER"):
        assert header[key]


@pytest.mark.parametrize("given,clamp,used", [
    (0.25, False, 0.25),
    (1e-9, True, 1e-05),  # below the camera's shortest: its shortest, as the camera reports it
    (-1, True, 1e-05),
])
def test_exptime_is_the_exposure_the_camera_used(listed, tmp_path, given, clamp, used):
    with varenstar.Camera(serial_of(listed, "Merrow 455M PRO")) as camera:
        camera.capture(given, roi=(0, 0, 32, 32), clamp=clamp)
        header = header_of(camera, tmp_path / "e.fits")
    assert header["EXPTIME"] == pytest.approx(used, rel=1e-9)


def test_frame_type_of_save_fits_overrides_that_of_the_capture(listed, tmp_path):
    with varenstar.Camera(serial_of(listed, "Merrow 455M PRO")) as camera:
        camera.capture(0.01, roi=(0, 0, 32, 32))
        assert header_of(camera, tmp_path / "l.fits")["IMAGETYP"] == "Light Frame"
        assert header_of(camera, tmp_path / "f.fits", frame_type="flat")["IMAGETYP"] == "Flat Field"
        assert header_of(camera, tmp_path / "b.fits", frame_type="bias")["IMAGETYP"] == "Bias Frame"


MONO_HIGH_FLOOR = "Tevrin-M PRO"  # its sensor runs at gain 110 or more unless it bins by 2


@pytest.mark.parametrize("binning,gain,sensor_gain", [(1, 0, 110), (1, 60, 110), (1, 200, 200), (2, 0, 0)])
def test_gain_is_the_gain_the_sensor_ran_at(listed, tmp_path, binning, gain, sensor_gain):
    with varenstar.Camera(serial_of(listed, MONO_HIGH_FLOOR)) as camera:
        camera["Gain"] = sensor_gain
        at_sensor_gain = camera.capture(0.2, bin=binning, roi=(100, 100, 200, 100))
        expected_e_per_adu = camera["e/ADU"]  # the library's figure where asked for gain and sensor agree
        camera["Gain"] = gain
        image = camera.capture(0.2, bin=binning, roi=(100, 100, 200, 100))
        header = header_of(camera, tmp_path / "g.fits")
    # The pixels show the gain used: the same as at the gain the header names.
    np.testing.assert_array_equal(image, at_sensor_gain)
    assert header["GAIN"] == sensor_gain
    assert header["EGAIN"] == pytest.approx(expected_e_per_adu, abs=1e-6)


def test_camera_opens_the_first_listed_camera(listed):
    first = subprocess.run([VRS, "list"], capture_output=True, text=True, check=True).stdout
    first_serial = re.search(r"^\s+0\s+.+?\s+serial\s+(\S+)", first, re.M).group(1)
    with varenstar.Camera() as camera:
        assert camera.info.serial == varenstar.list_cameras()[0].serial == first_serial
        assert camera.info.model in repr(camera) and first_serial in repr(camera)
    assert "closed" in repr(camera)


def test_a_camera_open_through_one_handle_is_refused_to_another_which_cannot_break_it(listed):
    serial = serial_of(listed, "Merrow 455M PRO")
    with varenstar.Camera(serial) as first:
        second = varenstar.Camera(serial)
        with pytest.raises(varenstar.Busy, match="already open through another Camera"):
            second.open()
        second.close()
        del second
        assert first.capture(0.01, roi=(0, 0, 32, 32)).shape == (32, 32)
        # The same camera by its position is the same camera.
        position = [c.serial for c in varenstar.list_cameras()].index(serial)
        with pytest.raises(varenstar.Busy):
            varenstar.Camera(position).open()
        assert first.capture(0.01, roi=(0, 0, 32, 32)).shape == (32, 32)
    with varenstar.Camera(serial) as again:  # free once the first is closed
        assert again.capture(0.01, roi=(0, 0, 32, 32)).shape == (32, 32)


def test_a_handle_dropped_unclosed_frees_its_camera(listed):
    serial = serial_of(listed, "Merrow 455M PRO")
    varenstar.Camera(serial).open()  # never closed, at once unreachable
    with varenstar.Camera(serial) as camera:
        assert camera.capture(0.01, roi=(0, 0, 32, 32)).shape == (32, 32)


MONO = "Merrow 455M PRO"
# What is done with an open camera (or none), the exception, its built-in kind and
# the words its message must have.
BAD_INPUTS = [
    ("gain above the range", lambda c: c.set("Gain", 99999), varenstar.OutOfRange, ValueError,
     "Gain 99999 is outside the range 0 to 550"),
    ("gain below the range", lambda c: c.__setitem__("Gain", -1), varenstar.OutOfRange, ValueError,
     "Gain -1 is outside the range 0 to 550"),
    ("fractional gain", lambda c: c.set("Gain", 50.5), varenstar.WrongType, TypeError,
     "Gain takes a whole number, not 50.5 (float)"),
    ("gain as text", lambda c: c.set("Gain", "50"), varenstar.WrongType, TypeError,
     "Gain takes a whole number, not '50' (str)"),
    ("gain as bool", lambda c: c.set("Gain", True), varenstar.WrongType, TypeError, "not True (bool)"),
    ("exposure as text", lambda c: c.set("Exp", "1"), varenstar.WrongType, TypeError, "Exp takes a number"),
    ("exposure not finite", lambda c: c.set("Exp", float("nan")), varenstar.InvalidValue, ValueError,
     "finite"),
    ("flip as number", lambda c: c.set("Flip Hori", 1), varenstar.WrongType, TypeError,
     "Flip Hori takes True or False, not 1 (int)"),
    ("unknown control", lambda c: c.set("Nope", 1), varenstar.UnknownControl, KeyError,
     "no control 'Nope'"),
    ("unknown control read", lambda c: c["Guide North"], varenstar.UnknownControl, KeyError,
     "no control 'Guide North'"),
    ("negative exposure", lambda c: c.capture(-1), varenstar.OutOfRange, ValueError,
     "exposure -1 s is outside the range 1e-05 to 7200 s"),
    ("endless exposure", lambda c: c.capture(1e9), varenstar.OutOfRange, ValueError,
     "exposure 1e+09 s is outside the range 1e-05 to 7200 s"),
    ("exposure as text", lambda c: c.capture("1"), varenstar.WrongType, TypeError, "exposure takes a number"),
    ("bin not offered", lambda c: c.capture(0.1, bin=99), varenstar.OutOfRange, ValueError,
     "bin 99 is not a bin of the Merrow 455M PRO, which bins by 1, 2, 3, 4"),
    ("fractional bin", lambda c: c.capture(0.1, bin=2.0), varenstar.WrongType, TypeError,
     "bin takes a whole number"),
    ("short region", lambda c: c.capture(0.1, roi=(0, 0, 10)), varenstar.WrongType, TypeError,
     "roi takes (x, y, width, height)"),
    ("fractional region", lambda c: c.capture(0.1, roi=(0, 0, 10.5, 10)), varenstar.WrongType, TypeError,
     "roi width takes a whole number"),
    ("negative region", lambda c: c.capture(0.1, roi=(-2, 0, 10, 10)), varenstar.OutOfRange, ValueError,
     "negative"),
    ("empty region", lambda c: c.capture(0.1, roi=(0, 0, 0, 10)), varenstar.OutOfRange, ValueError,
     "at least 1"),
    ("unknown format", lambda c: c.capture(0.1, format="jpeg"), varenstar.InvalidValue, ValueError,
     "format must be one of raw8, raw16, rgb24, mono8, not 'jpeg'"),
    ("colour format on a grey camera", lambda c: c.capture(0.1, format="rgb24"), varenstar.InvalidValue,
     ValueError, "format rgb24 is not one of the Merrow 455M PRO's"),
    ("unknown frame type", lambda c: c.capture(0.1, frame_type="science"), varenstar.InvalidValue, ValueError,
     "frame_type must be one of light, dark, flat, bias"),
    ("no frame to save", lambda c: c.save_fits("never.fits"), varenstar.NoFrame, RuntimeError,
     "no frame has been captured"),
    ("unknown sensor mode", lambda c: setattr(c, "sensor_mode", "Fast"), varenstar.InvalidValue, ValueError,
     "sensor_mode must be one of Normal"),
    ("camera at no position", lambda c: varenstar.Camera(7).open(), varenstar.CameraNotFound, LookupError,
     "no camera at position 7"),
    ("unknown serial number", lambda c: varenstar.Camera("NOPE").open(), varenstar.CameraNotFound, LookupError,
     "no attached camera has the serial number 'NOPE'"),
    ("camera chosen by a float", lambda c: varenstar.Camera(1.0), varenstar.WrongType, TypeError,
     "Camera takes a position, a serial number or a CameraInfo"),
    ("double open", lambda c: varenstar.Camera(c.info.serial).open(), varenstar.Busy, varenstar.VarenstarError,
     "is already open through another Camera in this process"),
]


@pytest.mark.parametrize("action,error,builtin,words", [r[1:] for r in BAD_INPUTS], ids=[r[0] for r in BAD_INPUTS])
def test_bad_inputs_raise_their_named_errors_and_change_nothing(listed, action, error, builtin, words):
    with varenstar.Camera(serial_of(listed, MONO)) as camera:
        before = {name: camera[name] for name in ("Gain", "Exp", "Flip Hori")}, camera.geometry()
        with pytest.raises(error, match=re.escape(words)) as raised:
            action(camera)
        assert isinstance(raised.value, varenstar.VarenstarError) and isinstance(raised.value, builtin)
        assert words in str(raised.value)  # the message itself, not a quoted repr of it
        assert ({name: camera[name] for name in ("Gain", "Exp", "Flip Hori")}, camera.geometry()) == before


def test_a_closed_camera_says_so(listed):
    camera = varenstar.Camera(serial_of(listed, MONO))
    for action in (lambda: camera.capture(0.1), lambda: camera["Gain"], lambda: camera.geometry()):
        with pytest.raises(varenstar.CameraNotOpen, match="camera is not opened"):
            action()
    with camera:
        pass
    with pytest.raises(varenstar.CameraNotOpen):
        camera.capture(0.1)


def test_every_public_name_is_documented():
    undocumented = []
    for name in varenstar.__all__:
        thing = getattr(varenstar, name)
        members = vars(thing).items() if isinstance(thing, type) else ()
        public = [(name, thing)] + [(f"{name}.{m}", v) for m, v in members
                                    if not m.startswith("_") and (callable(v) or isinstance(v, property))]
        undocumented += [n for n, v in public if not (getattr(v, "__doc__", None) or "").strip()]
    assert not undocumented
