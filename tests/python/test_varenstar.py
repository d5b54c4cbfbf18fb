"""The varenstar package on virtual cameras: listing, captures held against the vrs
tool's FITS files of the same region, video, FITS output and errors."""
import os
import re
import subprocess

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
def test_capture_equals_the_vrs_tools_capture(listed, tmp_path, model, fmt, binning, roi, gain, vrs_format):
    serial = serial_of(listed, model)
    with varenstar.Camera(serial) as camera:
        camera["Gain"] = gain
        image = camera.capture(0.2, bin=binning, roi=roi, format=fmt)
    x, y, w, h = roi
    assert image.shape == (h, w)
    assert image.dtype == (np.uint16 if fmt == "raw16" else np.uint8)
    expected = vrs_capture(serial, tmp_path / "vrs.fits", "--exposure", "0.2", "--bin", str(binning), "--roi",
                           f"{x},{y},{w},{h}", "--format", vrs_format, "--gain", str(gain))
    assert image.std() > 0
    np.testing.assert_array_equal(image, expected)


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


def test_controls_by_name(listed):
    with varenstar.Camera(serial_of(listed, "Merrow 455M PRO")) as camera:
        gain = camera.controls["Gain"]
        assert gain.kind is int and gain.writable and gain.minimum == 0
        camera["Gain"] = gain.maximum + 100  # the camera clamps rather than refuses
        assert camera["Gain"] == gain.maximum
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
