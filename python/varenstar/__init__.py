"""Varenstar astronomy cameras from Python.

    import varenstar
    with varenstar.Camera() as camera:
        image = camera.capture(1.0, bin=2, roi=(0, 0, 1024, 768))
        camera.save_fits("frame.fits")

Pure Python over the C library libvarenstar.so (found through VARENSTAR_LIBRARY, the
path recorded at installation, or the system's library search). Every error it raises
is a VarenstarError (see varenstar.errors).
"""
from .camera import Camera, CameraInfo, Control, list_cameras
from .frame import Frame
from .errors import (AccessDenied, Busy, CameraGone, CameraNotFound, CameraNotOpen, InvalidValue, NoFrame,
                     OutOfRange, Timeout, UnknownControl, VarenstarError, WrongType)

__all__ = [
    "AccessDenied", "Busy", "Camera", "CameraGone", "CameraInfo", "CameraNotFound", "CameraNotOpen", "Control",
    "Frame", "InvalidValue", "NoFrame", "OutOfRange", "Timeout", "UnknownControl", "VarenstarError", "WrongType",
    "list_cameras",
]
