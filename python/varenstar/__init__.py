"""Varenstar astronomy cameras from Python.

    import varenstar
    with varenstar.Camera() as camera:
        image = camera.capture(1.0, bin=2, roi=(0, 0, 1024, 768))
        camera.save_fits("frame.fits")

Pure Python over the C library libvarenstar.so (found through VARENSTAR_LIBRARY, the
path recorded at installation, or the system's library search).
"""
from ._library import VarenstarError
from .camera import Camera, CameraInfo, Control, list_cameras

__all__ = ["Camera", "CameraInfo", "Control", "VarenstarError", "list_cameras"]
