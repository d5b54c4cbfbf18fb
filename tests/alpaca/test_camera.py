"""The server as the field's own network client sees it: discovery, the management
interface, exposures whose frames match the command-line client's pixel for pixel, and
the camera's settings, cooler, guiding and lifecycle."""
import json
import os
import socket
import time

import numpy as np
import pytest
import requests
from astropy.io import fits

from alpaca import management
from alpaca.camera import Camera, CameraStates, GuideDirections
from alpaca.exceptions import InvalidOperationException, InvalidValueException, NotConnectedException, \
    NotImplementedException

from conftest import vrs

MONO = "Merrow 455M PRO"
COLOUR = "Merrow 455C PRO"
GUIDER = "Kalmi 462M"


def wait_for(condition, what, seconds=120):
    """Polls until `condition()` holds; the bound only ends a run that would hang."""
    deadline = time.monotonic() + seconds
    while not condition():
        assert time.monotonic() < deadline, f"still waiting for {what}"
        time.sleep(0.02)


def expose(camera, seconds=1.0):
    camera.StartExposure(seconds, True)
    wait_for(lambda: camera.ImageReady, "the frame")


def test_discovery_answers_a_unicast_question_with_the_port(server):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.settimeout(60)
        # Anything but the question goes unanswered; the reply that comes is the question's.
        s.sendto(b"alpacadiscovery2", ("127.0.0.1", server.discovery_port))
        s.sendto(b"alpacadiscovery1", ("127.0.0.1", server.discovery_port))
        reply, sender = s.recvfrom(256)
    assert sender == ("127.0.0.1", server.discovery_port)
    assert json.loads(reply) == {"AlpacaPort": server.port}


def test_management_lists_every_attached_camera(server, cameras):
    assert management.apiversions(server.address) == [1]
    description = management.description(server.address)
    assert description["ServerName"] == "vrs-alpaca" and description["Manufacturer"] == "Varenstar"
    listed = management.configureddevices(server.address)
    assert sorted(d["DeviceName"] for d in listed) == sorted(cameras)
    assert all(d["DeviceType"] == "Camera" for d in listed)
    # Numbers follow the serials, and every camera has its own identity.
    by_serial = sorted(cameras.values())
    numbers = {d["DeviceName"]: d["DeviceNumber"] for d in listed}
    assert [numbers[m] for m in sorted(cameras, key=cameras.get)] == list(range(len(by_serial)))
    assert len({d["UniqueID"] for d in listed}) == len(listed)
    # The same again: a second look changes nothing.
    assert management.configureddevices(server.address) == listed


def imagebytes_and_json(server, camera):
    """The last frame by ImageBytes (through the client) and by JSON, as (height, width) arrays."""
    by_bytes = np.array(camera.ImageArray, dtype=np.int64)
    info = camera.ImageArrayInfo
    assert info.Rank == 2 and info.Dimension1 == by_bytes.shape[0] and info.Dimension2 == by_bytes.shape[1]
    r = requests.get(f"{server.url}/api/v1/camera/{camera.device_number}/imagearray",
                     params={"ClientTransactionID": 42, "ClientID": 7})
    assert r.headers["Content-Type"].startswith("application/json")
    body = r.json()
    assert body["ErrorNumber"] == 0 and body["Type"] == 2 and body["Rank"] == 2
    assert body["ClientTransactionID"] == 42
    by_json = np.array(body["Value"], dtype=np.int64)
    return by_bytes.T, by_json.T


@pytest.mark.parametrize("model,bin,roi", [
    (MONO, 1, (1000, 600, 320, 240)),
    (MONO, 2, (10, 20, 256, 160)),
    (COLOUR, 1, (2000, 1000, 320, 240)),
    (COLOUR, 2, (300, 200, 200, 128)),
])
def test_frames_equal_the_command_line_clients(server, camera_of, cameras, tmp_path, model, bin, roi):
    camera = camera_of(model)
    camera.BinX = bin
    assert camera.BinY == bin
    camera.StartX, camera.StartY, camera.NumX, camera.NumY = roi
    gain, offset = camera.GainMin + 100, camera.OffsetMin + 10
    camera.Gain, camera.Offset = gain, offset
    expose(camera)
    assert camera.PercentCompleted == 100
    assert camera.LastExposureDuration == 1.0
    by_bytes, by_json = imagebytes_and_json(server, camera)
    camera.Connected = False

    # The camera is free again for another program.
    out = tmp_path / "frame.fits"
    vrs("capture", cameras[model], "--exposure", "1", "--bin", str(bin), "--roi", ",".join(map(str, roi)),
        "--gain", str(gain), "--offset", str(offset), "--format", "raw16", "--out", str(out))
    reference = fits.getdata(out).astype(np.int64)
    assert by_bytes.shape == reference.shape == (roi[3], roi[2])
    assert np.array_equal(by_bytes, reference)
    assert np.array_equal(by_json, reference)
    # A frame with stars in it, not one of constant value that any region would match.
    assert reference.max() > 4 * np.median(reference)


def test_colour_sensor_is_described_as_its_mosaic(camera_of):
    colour, mono = camera_of(COLOUR), camera_of(MONO)
    assert colour.SensorType == 2 and (colour.BayerOffsetX, colour.BayerOffsetY) == (0, 0)
    assert mono.SensorType == 0
    with pytest.raises(NotImplementedException):
        mono.BayerOffsetX
    for c in (colour, mono):
        assert (c.CameraXSize, c.CameraYSize) == (9576, 6388)
        assert c.MaxADU == 65535 and c.PixelSizeX == c.PixelSizeY > 0
        assert c.ExposureMin < 1 < c.ExposureMax
        assert c.InterfaceVersion == 4 and c.SupportedActions == []


def test_settings_take_their_values_and_refuse_others(camera_of):
    camera = camera_of(MONO)
    for name, low, high in (("Gain", camera.GainMin, camera.GainMax), ("Offset", camera.OffsetMin, camera.OffsetMax)):
        assert low < high
        setattr(camera, name, high)
        assert getattr(camera, name) == high
        with pytest.raises(InvalidValueException):
            setattr(camera, name, high + 1)
        with pytest.raises(InvalidValueException):
            setattr(camera, name, low - 1)
        assert getattr(camera, name) == high
        setattr(camera, name, low)
        assert getattr(camera, name) == low

    modes = camera.ReadoutModes
    assert modes and modes[0] == "Normal"
    for i in reversed(range(len(modes))):
        camera.ReadoutMode = i
        assert camera.ReadoutMode == i
    with pytest.raises(InvalidValueException):
        camera.ReadoutMode = len(modes)

    assert camera.MaxBinX == camera.MaxBinY == 4
    camera.BinY = 3
    assert (camera.BinX, camera.BinY) == (3, 3)
    with pytest.raises(InvalidValueException):
        camera.BinX = 5
    camera.BinX = 1
    # A region off the sensor is refused when the exposure would start.
    camera.StartX, camera.NumX = camera.CameraXSize - 100, 200
    with pytest.raises(InvalidValueException):
        camera.StartExposure(0.01, True)
    assert camera.CameraState == CameraStates.cameraIdle
    with pytest.raises(InvalidValueException):
        camera.StartExposure(camera.ExposureMax * 2, True)


def test_abort_ends_an_exposure_and_the_next_one_runs(camera_of):
    camera = camera_of(MONO)
    camera.StartX, camera.StartY, camera.NumX, camera.NumY = 0, 0, 64, 64
    camera.StartExposure(600, True)
    assert camera.CameraState == CameraStates.cameraExposing
    with pytest.raises(InvalidOperationException):
        camera.StartExposure(1, True)
    assert camera.PercentCompleted < 100
    camera.AbortExposure()
    assert camera.CameraState == CameraStates.cameraIdle
    assert not camera.ImageReady
    with pytest.raises(InvalidOperationException):
        camera.ImageArray
    expose(camera, 0.1)
    assert np.array(camera.ImageArray).shape == (64, 64)


def test_cooler_pulls_the_sensor_towards_a_set_point(camera_of):
    camera = camera_of(MONO)
    assert camera.CanSetCCDTemperature and camera.CanGetCoolerPower
    start = camera.CCDTemperature
    target = round(start) - 5
    camera.SetCCDTemperature = target
    camera.CoolerOn = True
    assert camera.CoolerOn and camera.SetCCDTemperature == target
    wait_for(lambda: camera.CoolerPower > 0, "the cooler to draw power")
    # The cooler closes on the set point at its own pace; the sensor heading there is
    # what a test can wait for.
    wait_for(lambda: camera.CCDTemperature < start - 1, f"the sensor cooling towards {target} C", seconds=600)
    camera.CoolerOn = False
    assert not camera.CoolerOn
    wait_for(lambda: camera.CoolerPower == 0, "the cooler at rest")


def test_pulse_guide_switches_a_relay_for_its_time(camera_of):
    guider = camera_of(GUIDER)
    assert guider.CanPulseGuide
    guider.PulseGuide(GuideDirections.guideNorth, 60000)
    # The pulse runs on its own; the call does not wait for its end.
    assert guider.IsPulseGuiding
    # A pulse of no length on the axis ends the one running there.
    guider.PulseGuide(GuideDirections.guideSouth, 0)
    assert not guider.IsPulseGuiding
    guider.PulseGuide(GuideDirections.guideEast, 200)
    wait_for(lambda: not guider.IsPulseGuiding, "the pulse to end at its time")
    with pytest.raises(InvalidValueException):
        guider.PulseGuide(GuideDirections.guideWest, -1)
    mono = camera_of(MONO)
    assert not mono.CanPulseGuide
    with pytest.raises(NotImplementedException):
        mono.PulseGuide(GuideDirections.guideSouth, 100)


def test_disconnect_releases_the_camera(server, devices, cameras):
    camera = Camera(server.address, devices[GUIDER])
    camera.Connect()
    assert not camera.Connecting and camera.Connected
    camera.Disconnect()
    assert not camera.Connected
    with pytest.raises(NotConnectedException):
        camera.Gain
    # Released for good: another program can open it.
    assert "ST4 port" in vrs("info", cameras[GUIDER])
    camera.Connected = True
    assert camera.Gain >= camera.GainMin
    camera.Connected = False


def test_device_state_gives_the_operational_values(camera_of):
    camera = camera_of(MONO)
    state = {s["Name"]: s["Value"] for s in camera.DeviceState}
    assert state["CameraState"] == 0 and state["ImageReady"] is False and state["IsPulseGuiding"] is False
    assert isinstance(state["CCDTemperature"], float)
