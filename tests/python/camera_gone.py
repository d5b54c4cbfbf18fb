"""The varenstar package on a virtual camera that leaves the bus during its first
frame: the frame and every later call raise CameraGone, the handle still closes, and
the camera cannot be opened again."""
import pytest

import varenstar


def test_a_camera_that_leaves_the_bus_raises_camera_gone_until_closed():
    camera = varenstar.Camera().open()
    with pytest.raises(varenstar.CameraGone, match="the camera left the bus|the camera has left the bus") as e:
        camera.capture(0.01, roi=(0, 0, 64, 64))
    assert isinstance(e.value, varenstar.VarenstarError)
    for action in (lambda: camera.set("Gain", 5), lambda: camera["Gain"], lambda: camera.capture(0.01)):
        with pytest.raises(varenstar.CameraGone, match="has left the bus"):
            action()
    serial = camera.info.serial
    camera.close()  # closing a gone camera is no error
    # The bus may still be dropping the device as this lists it: gone or not found, never opened.
    with pytest.raises((varenstar.CameraNotFound, varenstar.CameraGone)):
        varenstar.Camera(serial).open()
