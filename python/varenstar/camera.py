"""Cameras: listing, the Camera context manager, controls by name, captures and video."""
import ctypes
import datetime
from dataclasses import dataclass

import numpy as np

from . import _library as L
from ._library import call, lib
from .errors import CameraNotFound, CameraNotOpen, UnknownControl, VarenstarError

_FORMATS = {"raw8": L.RAW8, "raw16": L.RAW16, "rgb24": L.RGB24, "mono8": L.MONO8}
_FORMAT_NAMES = {v: k for k, v in _FORMATS.items()}
_BAYER = {-1: None, 0: "RGGB", 1: "BGGR", 2: "GRBG", 3: "GBRG"}
_READ_TIMEOUT_MS = 500


def _text(raw):
    return raw.split(b"\0", 1)[0].decode(errors="replace")


@dataclass(frozen=True)
class CameraInfo:
    camera_id: int
    model: str
    serial: str
    sensor: str
    width: int
    height: int
    bit_depth: int
    pixel_size: float
    is_color: bool
    bayer_pattern: str | None
    has_cooler: bool
    has_st4: bool
    usb3: bool
    bins: tuple
    formats: tuple

    @staticmethod
    def _of(p):
        formats = []
        for f in p.imageFormats:
            if f == L.FORMAT_END:
                break
            formats.append(_FORMAT_NAMES.get(f, str(f)))
        return CameraInfo(camera_id=p.cameraID, model=_text(p.modelName), serial=_text(p.serialNumber),
                          sensor=_text(p.sensorName), width=p.maxWidth, height=p.maxHeight, bit_depth=p.bitDepth,
                          pixel_size=p.pixelSize, is_color=p.isColor == L.TRUE,
                          bayer_pattern=_BAYER.get(p.bayerPattern) if p.isColor == L.TRUE else None,
                          has_cooler=p.hasCooler == L.TRUE, has_st4=p.hasST4Port == L.TRUE,
                          usb3=p.isUSB3 == L.TRUE, bins=tuple(b for b in p.bins if b), formats=tuple(formats))


@dataclass(frozen=True)
class Control:
    name: str
    description: str
    config_id: int
    kind: type
    minimum: object
    maximum: object
    default: object
    writable: bool
    auto_supported: bool


def _value_of(value, value_type):
    if value_type == L.VALUE_INT:
        return int(value.intValue)
    if value_type == L.VALUE_DOUBLE:
        return float(value.floatValue)
    return value.boolValue == L.TRUE


def list_cameras():
    """The attached cameras, listed afresh."""
    cameras = []
    for index in range(lib.VRSGetCameraCount()):
        p = L.CameraProperties()
        call("VRSGetCameraProperties", index, ctypes.byref(p))
        cameras.append(CameraInfo._of(p))
    return cameras


class Camera:
    """One camera, opened and initialised on entering a with-block (or by open()) and
    closed on leaving it. `camera` is a position in list_cameras(), a serial number or
    a CameraInfo."""

    def __init__(self, camera=0):
        self._wanted = camera
        self._id = None
        self.info = None
        self._controls = {}
        self._last = None

    # Connection.
    def open(self):
        listed = list_cameras()
        wanted = self._wanted
        if isinstance(wanted, CameraInfo):
            wanted = wanted.serial
        if isinstance(wanted, int):
            if not 0 <= wanted < len(listed):
                raise CameraNotFound(f"no camera at position {wanted}: {len(listed)} attached")
            info = listed[wanted]
        else:
            matches = [c for c in listed if c.serial == wanted]
            if not matches:
                raise CameraNotFound(f"no attached camera has the serial number {wanted!r}")
            info = matches[0]
        call("VRSOpenCamera", info.camera_id)
        try:
            call("VRSInitCamera", info.camera_id)
        except VarenstarError:
            lib.VRSCloseCamera(info.camera_id)
            raise
        self._id = info.camera_id
        self.info = info
        self._controls = self._read_controls()
        return self

    def close(self):
        if self._id is None:
            return
        state = ctypes.c_int()
        if lib.VRSGetCameraState(self._id, ctypes.byref(state)) == L.OK and state.value == L.STATE_EXPOSING:
            lib.VRSStopExposure(self._id)
        lib.VRSCloseCamera(self._id)
        self._id = None

    def __enter__(self):
        return self.open()

    def __exit__(self, *exc):
        self.close()

    @property
    def camera_id(self):
        if self._id is None:
            raise CameraNotOpen("camera is not opened")
        return self._id

    # Controls.
    def _read_controls(self):
        count = ctypes.c_int()
        call("VRSGetConfigsCount", self._id, ctypes.byref(count))
        controls = {}
        kinds = {L.VALUE_INT: int, L.VALUE_DOUBLE: float, L.VALUE_BOOL: bool}
        for index in range(count.value):
            a = L.ConfigAttributes()
            call("VRSGetConfigAttributes", self._id, index, ctypes.byref(a))
            controls[_text(a.name)] = Control(
                name=_text(a.name), description=_text(a.description), config_id=a.configID,
                kind=kinds[a.valueType], minimum=_value_of(a.minValue, a.valueType),
                maximum=_value_of(a.maxValue, a.valueType), default=_value_of(a.defaultValue, a.valueType),
                writable=a.isWritable == L.TRUE, auto_supported=a.isAutoSupported == L.TRUE)
        return controls

    @property
    def controls(self):
        """The camera's controls by name ("Gain", "Offset", "TargetTemp", ...)."""
        return dict(self._controls)

    def _control(self, name):
        if name not in self._controls:
            raise UnknownControl(f"the camera has no control {name!r}; it has {', '.join(self._controls)}")
        return self._controls[name]

    def get(self, name):
        c = self._control(name)
        value = L.ConfigValue()
        call("VRSGetConfig", self.camera_id, c.config_id, ctypes.byref(value), None)
        return _value_of(value, {int: L.VALUE_INT, float: L.VALUE_DOUBLE, bool: L.VALUE_BOOL}[c.kind])

    def set(self, name, value, auto=False):
        c = self._control(name)
        v = L.ConfigValue()
        if c.kind is bool:
            v.boolValue = L.TRUE if value else L.FALSE
        elif c.kind is float:
            v.floatValue = float(value)
        else:
            v.intValue = int(value)
        call("VRSSetConfig", self.camera_id, c.config_id, v, L.TRUE if auto else L.FALSE)

    def __getitem__(self, name):
        return self.get(name)

    def __setitem__(self, name, value):
        self.set(name, value)

    # Geometry and format.
    def _configure(self, exposure, bin, roi, format):
        if format not in _FORMATS:
            raise ValueError(f"format must be one of {', '.join(_FORMATS)}, not {format!r}")
        cid = self.camera_id
        call("VRSSetImageFormat", cid, _FORMATS[format])
        if bin is not None:
            call("VRSSetImageBin", cid, int(bin))
        if roi is not None:
            x, y, w, h = (int(v) for v in roi)
            call("VRSSetImageSize", cid, w, h)
            call("VRSSetImageStartPos", cid, x, y)
        if exposure is not None:
            self.set("Exp", float(exposure))

    def geometry(self):
        """(x, y, width, height, bin) as the camera keeps them, in binned pixels."""
        x, y, w, h, b = (ctypes.c_int() for _ in range(5))
        call("VRSGetImageStartPos", self.camera_id, ctypes.byref(x), ctypes.byref(y))
        call("VRSGetImageSize", self.camera_id, ctypes.byref(w), ctypes.byref(h))
        call("VRSGetImageBin", self.camera_id, ctypes.byref(b))
        return x.value, y.value, w.value, h.value, b.value

    def _new_frame(self):
        _, _, w, h, _ = self.geometry()
        f = ctypes.c_int()
        call("VRSGetImageFormat", self.camera_id, ctypes.byref(f))
        if f.value == L.RAW16:
            return np.empty((h, w), dtype=np.uint16), f.value
        if f.value == L.RGB24:
            return np.empty((h, w, 3), dtype=np.uint8), f.value
        return np.empty((h, w), dtype=np.uint8), f.value

    def _read(self, frame, fmt, timeout_ms):
        call("VRSGetImageData", self.camera_id, frame.ctypes.data, frame.nbytes, timeout_ms)
        # The camera delivers colour as blue, green, red.
        return frame[:, :, ::-1].copy() if fmt == L.RGB24 else frame

    # Capturing.
    def capture(self, exposure, bin=None, roi=None, format="raw16"):
        """One exposure of `exposure` seconds; roi is (x, y, width, height) in binned pixels.
        Returns a (height, width) array, uint16 for raw16, uint8 for raw8 and mono8, or
        (height, width, 3) uint8 in red, green, blue for rgb24."""
        self._configure(exposure, bin, roi, format)
        frame, fmt = self._new_frame()
        started = datetime.datetime.now(datetime.timezone.utc)
        call("VRSStartExposure", self.camera_id, L.TRUE)
        try:
            # A wait as long as the exposure itself and a generous allowance for the readout.
            image = self._read(frame, fmt, int(float(exposure) * 1000) + 30000)
        finally:
            lib.VRSStopExposure(self.camera_id)
        self._last = (image, float(exposure), started, fmt)
        return image

    def video(self, exposure=None, bin=None, roi=None, format="raw16", count=None, timeout=None):
        """Frames of a continuous capture, each a fresh array, until `count` frames or until
        the iterator is closed; the capture stops then."""
        self._configure(exposure, bin, roi, format)
        seconds = self.get("Exp")
        timeout_ms = int((timeout if timeout is not None else seconds + 30) * 1000)
        frame, fmt = self._new_frame()
        call("VRSStartExposure", self.camera_id, L.FALSE)
        try:
            n = 0
            while count is None or n < count:
                started = datetime.datetime.now(datetime.timezone.utc)
                image = self._read(np.empty_like(frame), fmt, timeout_ms)
                self._last = (image, seconds, started, fmt)
                n += 1
                yield image
        finally:
            lib.VRSStopExposure(self.camera_id)

    def save_fits(self, path, overwrite=False):
        """Writes the last frame captured to a FITS file with the camera's keys."""
        if self._last is None:
            raise RuntimeError("no frame has been captured yet")
        from astropy.io import fits

        image, exposure, started, fmt = self._last
        x, y, _, _, b = self.geometry()
        header = fits.Header()
        header["EXPTIME"] = (exposure, "exposure time (s)")
        header["DATE-OBS"] = (started.strftime("%Y-%m-%dT%H:%M:%S.%f")[:-3], "UTC start of the exposure")
        header["INSTRUME"] = (self.info.model, "camera model")
        header["CAMSER"] = (self.info.serial, "camera serial number")
        header["XBINNING"] = header["YBINNING"] = b
        header["XPIXSZ"] = header["YPIXSZ"] = self.info.pixel_size * b
        header["XORGSUBF"], header["YORGSUBF"] = x, y
        for key, control in (("GAIN", "Gain"), ("OFFSET", "Offset"), ("CCD-TEMP", "Temperature")):
            if control in self._controls:
                header[key] = self.get(control)
        data = image
        if image.ndim == 3:  # FITS keeps colour planes as the first axis
            data = np.moveaxis(image, 2, 0)
        elif self.info.is_color and fmt in (L.RAW8, L.RAW16):
            header["BAYERPAT"] = (self.info.bayer_pattern, "colour filter of the top-left pixels")
            header["ROWORDER"] = "TOP-DOWN"
        fits.PrimaryHDU(data=data, header=header).writeto(path, overwrite=overwrite)

    # Sensor modes.
    def sensor_modes(self):
        count = ctypes.c_int()
        call("VRSGetSensorModeCount", self.camera_id, ctypes.byref(count))
        names = []
        for i in range(count.value):
            info = L.SensorModeInfo()
            call("VRSGetSensorModeInfo", self.camera_id, i, ctypes.byref(info))
            names.append(_text(info.name))
        return names

    @property
    def sensor_mode(self):
        index = ctypes.c_int()
        call("VRSGetSensorMode", self.camera_id, ctypes.byref(index))
        return self.sensor_modes()[index.value]

    @sensor_mode.setter
    def sensor_mode(self, name):
        call("VRSSetSensorMode", self.camera_id, self.sensor_modes().index(name))
