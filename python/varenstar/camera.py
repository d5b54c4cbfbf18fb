"""Cameras: listing, the Camera context manager, controls by name, captures and video."""
from __future__ import annotations

import ctypes
import datetime
import os
import threading
import weakref
from collections.abc import Iterator, Sequence
from dataclasses import dataclass
from types import TracebackType
from typing import Union

import numpy as np
import numpy.typing as npt

from . import _checks, _fits
from . import _library as L
from ._library import call, lib
from .errors import (Busy, CameraGone, CameraNotFound, CameraNotOpen, InvalidValue, NoFrame, OutOfRange, UnknownControl,
                     VarenstarError, WrongType)
from .frame import FRAME_TYPES, Frame

_FORMATS = {"raw8": L.RAW8, "raw16": L.RAW16, "rgb24": L.RGB24, "mono8": L.MONO8}
_FORMAT_NAMES = {v: k for k, v in _FORMATS.items()}
_BAYER = {-1: None, 0: "RGGB", 1: "BGGR", 2: "GRBG", 3: "GBRG"}
_NOT_CONNECTED = 6

Image = Union[npt.NDArray[np.uint8], npt.NDArray[np.uint16]]
ControlValue = Union[int, float, bool]


def _text(raw: bytes) -> str:
    return raw.split(b"\0", 1)[0].decode(errors="replace")


@dataclass(frozen=True)
class CameraInfo:
    """An attached camera as listed: identity, sensor geometry and what it offers.

    `width` and `height` are the sensor's in pixels, `pixel_size` in micrometres;
    `bayer_pattern` is the colour filter layout of a colour sensor's top-left cell.
    """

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
    bins: tuple[int, ...]
    formats: tuple[str, ...]

    @staticmethod
    def _of(p: L.CameraProperties) -> CameraInfo:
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
    """One of a camera's controls: its name, the type of its values (int, float or
    bool), its range and default, and whether it can be set and set to automatic."""

    name: str
    description: str
    config_id: int
    kind: type
    minimum: ControlValue
    maximum: ControlValue
    default: ControlValue
    writable: bool
    auto_supported: bool


def _value_of(value: L.ConfigValue, value_type: int) -> ControlValue:
    if value_type == L.VALUE_INT:
        return int(value.intValue)
    if value_type == L.VALUE_DOUBLE:
        return float(value.floatValue)
    return bool(value.boolValue == L.TRUE)


def list_cameras() -> list[CameraInfo]:
    """The attached cameras, listed afresh from the bus, in the library's order."""
    cameras = []
    for index in range(int(lib.VRSGetCameraCount())):
        p = L.CameraProperties()
        call("VRSGetCameraProperties", index, ctypes.byref(p))
        cameras.append(CameraInfo._of(p))
    return cameras


# The camera identifiers open in this process, with the handle holding each: the
# library has one open state per camera, so a second handle closing it would close
# the first handle's camera under it.
_open_lock = threading.Lock()
_open: dict[int, weakref.ref[Camera]] = {}


def _release(camera_id: int) -> None:
    state = ctypes.c_int()
    if lib.VRSGetCameraState(camera_id, ctypes.byref(state)) == L.OK and state.value == L.STATE_EXPOSING:
        lib.VRSStopExposure(camera_id)
    lib.VRSCloseCamera(camera_id)
    with _open_lock:
        _open.pop(camera_id, None)


class Camera:
    """One camera, opened and initialised on entering a with-block (or by open()) and
    closed on leaving it (or by close(), or when the handle is collected).

    `camera` chooses it: a position in list_cameras() (0, the default, is the first
    listed), a serial number, or a CameraInfo. A camera is open through one handle at
    a time in a process; opening it through a second raises Busy.
    """

    def __init__(self, camera: int | str | CameraInfo = 0) -> None:
        if isinstance(camera, bool) or not isinstance(camera, (int, str, CameraInfo)):
            raise WrongType(f"Camera takes a position, a serial number or a CameraInfo, not {camera!r} "
                                    f"({type(camera).__name__})")
        self._wanted = camera
        self._id: int | None = None
        self._finalizer: weakref.finalize | None = None
        self.info: CameraInfo | None = None
        self._controls: dict[str, Control] = {}
        self._last: Frame | None = None

    def __repr__(self) -> str:
        if self.info is None:
            return f"<varenstar.Camera {self._wanted!r} (not opened)>"
        state = "open" if self._id is not None else "closed"
        return (f"<varenstar.Camera {self.info.model} serial {self.info.serial} ({self.info.sensor}, "
                f"{self.info.width}x{self.info.height}) {state}>")

    # Connection.
    def _find(self) -> CameraInfo:
        listed = list_cameras()
        wanted = self._wanted
        if isinstance(wanted, CameraInfo):
            wanted = wanted.serial
        if isinstance(wanted, int):
            if not listed:
                raise CameraNotFound(f"no camera at position {wanted}: no camera is attached")
            if not 0 <= wanted < len(listed):
                raise CameraNotFound(f"no camera at position {wanted}: {len(listed)} attached, "
                                     f"at positions 0 to {len(listed) - 1}")
            return listed[wanted]
        matches = [c for c in listed if c.serial == wanted]
        if not matches:
            serials = ", ".join(c.serial for c in listed) or "none"
            raise CameraNotFound(f"no attached camera has the serial number {wanted!r} (attached: {serials})")
        return matches[0]

    def open(self) -> Camera:
        """Opens and initialises the camera; returns the handle. Opening an open handle does nothing."""
        if self._id is not None:
            return self
        info = self._find()
        with _open_lock:
            holder = _open.get(info.camera_id)
            if holder is not None and holder() is not None:
                raise Busy(f"the {info.model} serial {info.serial} is already open through another Camera "
                           "in this process: use that handle, or close it first")
            _open[info.camera_id] = weakref.ref(self)
        try:
            call("VRSOpenCamera", info.camera_id)
            try:
                call("VRSInitCamera", info.camera_id)
            except VarenstarError:
                lib.VRSCloseCamera(info.camera_id)
                raise
        except BaseException:
            with _open_lock:
                _open.pop(info.camera_id, None)
            raise
        self._id = info.camera_id
        self.info = info
        self._finalizer = weakref.finalize(self, _release, info.camera_id)
        self._controls = self._read_controls()
        return self

    def close(self) -> None:
        """Stops a running exposure and closes the camera; closing a closed handle does nothing.
        Closing works on a camera that has left the bus, too."""
        if self._id is None:
            return
        self._id = None
        if self._finalizer is not None:
            self._finalizer()

    def __enter__(self) -> Camera:
        return self.open()

    def __exit__(self, kind: type[BaseException] | None, error: BaseException | None,
                 trace: TracebackType | None) -> None:
        self.close()

    @property
    def camera_id(self) -> int:
        """The library's identifier of the open camera."""
        if self._id is None:
            raise CameraNotOpen("camera is not opened")
        return self._id

    def _info(self) -> CameraInfo:
        if self.info is None or self._id is None:
            raise CameraNotOpen("camera is not opened")
        return self.info

    # Controls.
    def _read_controls(self) -> dict[str, Control]:
        count = ctypes.c_int()
        call("VRSGetConfigsCount", self.camera_id, ctypes.byref(count))
        controls = {}
        kinds: dict[int, type] = {L.VALUE_INT: int, L.VALUE_DOUBLE: float, L.VALUE_BOOL: bool}
        for index in range(count.value):
            a = L.ConfigAttributes()
            call("VRSGetConfigAttributes", self.camera_id, index, ctypes.byref(a))
            controls[_text(a.name)] = Control(
                name=_text(a.name), description=_text(a.description), config_id=a.configID,
                kind=kinds[a.valueType], minimum=_value_of(a.minValue, a.valueType),
                maximum=_value_of(a.maxValue, a.valueType), default=_value_of(a.defaultValue, a.valueType),
                writable=a.isWritable == L.TRUE, auto_supported=a.isAutoSupported == L.TRUE)
        return controls

    @property
    def controls(self) -> dict[str, Control]:
        """The camera's controls by name ("Gain", "Offset", "TargetTemp", ...)."""
        return dict(self._controls)

    def _control(self, name: object) -> Control:
        if not isinstance(name, str):
            raise WrongType(f"controls are named by text, not {name!r} ({type(name).__name__})")
        if self._id is None:
            raise CameraNotOpen("camera is not opened")
        if name not in self._controls:
            raise UnknownControl(f"the camera has no control {name!r}; it has {', '.join(self._controls)}")
        return self._controls[name]

    def get(self, name: str) -> ControlValue:
        """The control's present value, as an int, float or bool after its kind."""
        c = self._control(name)
        value = L.ConfigValue()
        call("VRSGetConfig", self.camera_id, c.config_id, ctypes.byref(value), None)
        return _value_of(value, {int: L.VALUE_INT, float: L.VALUE_DOUBLE, bool: L.VALUE_BOOL}[c.kind])

    def set(self, name: str, value: ControlValue, auto: bool = False, clamp: bool = False) -> None:
        """Sets the control to `value`, and to automatic when `auto`.

        Integer controls take whole numbers, float controls numbers, boolean controls
        True or False; anything else raises WrongType (a TypeError). A number outside
        the control's range raises OutOfRange (a ValueError) naming the range, unless
        `clamp` is true: the nearest end of the range is set then.
        """
        c = self._control(name)
        auto = _checks.truth("auto", auto)
        clamp = _checks.truth("clamp", clamp)
        v = L.ConfigValue()
        if c.kind is bool:
            v.boolValue = L.TRUE if _checks.truth(name, value) else L.FALSE
        elif c.kind is float:
            number = _checks.real(name, value)
            v.floatValue = _checks.within(name, number, float(c.minimum), float(c.maximum), clamp)
        else:
            whole = _checks.whole(name, value)
            v.intValue = int(_checks.within(name, whole, int(c.minimum), int(c.maximum), clamp))
        call("VRSSetConfig", self.camera_id, c.config_id, v, L.TRUE if auto else L.FALSE)

    def __getitem__(self, name: str) -> ControlValue:
        """camera["Gain"] is camera.get("Gain")."""
        return self.get(name)

    def __setitem__(self, name: str, value: ControlValue) -> None:
        """camera["Gain"] = 120 is camera.set("Gain", 120): out-of-range values raise."""
        self.set(name, value)

    def _optional(self, name: str) -> ControlValue | None:
        return self.get(name) if name in self._controls else None

    # Geometry and format.
    def _format_of(self, format: object) -> str:
        info = self._info()
        name = _checks.choice("format", format, tuple(_FORMATS))
        if name not in info.formats:
            raise InvalidValue(f"format {name} is not one of the {info.model}'s: {', '.join(info.formats)}")
        return name

    def _bin_of(self, bin: object) -> int:
        info = self._info()
        b = _checks.whole("bin", bin)
        if b not in info.bins:
            raise OutOfRange(f"bin {b} is not a bin of the {info.model}, which bins by "
                             f"{', '.join(str(x) for x in info.bins)}")
        return b

    def _region(self) -> tuple[int, int, int, int]:
        x, y, w, h = (ctypes.c_int() for _ in range(4))
        call("VRSGetImageStartPos", self.camera_id, ctypes.byref(x), ctypes.byref(y))
        call("VRSGetImageSize", self.camera_id, ctypes.byref(w), ctypes.byref(h))
        return x.value, y.value, w.value, h.value

    def _place(self, roi: object, margin: int) -> tuple[int, int, int, int]:
        """Has the camera read the smallest region it can that contains `roi` and
        `margin` pixels around it where the sensor has them; returns the region as the
        caller asked for it, to be cut from what the camera reads."""
        info = self._info()
        asked = _checks.region(roi)
        x, y, w, h = asked
        cid = self.camera_id
        b = ctypes.c_int()
        call("VRSGetImageBin", cid, ctypes.byref(b))
        # The largest region the sensor reads at this bin bounds every request.
        call("VRSSetImageSize", cid, info.width, info.height)
        _, _, full_w, full_h = self._region()
        if x + w > full_w or y + h > full_h:
            raise OutOfRange(
                f"roi {x},{y},{w},{h} reaches beyond the sensor, which at bin {b.value} is {full_w}x{full_h} "
                f"(x + width at most {full_w}, y + height at most {full_h})")
        # Colour interpolation computes a pixel from its neighbours, and the frame's own
        # edge from the pixel beside it: the asked-for edge must have its neighbours.
        x, y = max(0, x - margin), max(0, y - margin)
        w = min(full_w, asked[0] + asked[2] + margin) - x
        h = min(full_h, asked[1] + asked[3] + margin) - y
        want_w, want_h = w, h
        # The camera rounds the start down to its alignment and the size to its steps;
        # each round widens the request by what the last one fell short.
        for _ in range(8):
            ask_w = min(full_w, -(-want_w // 4) * 4)
            ask_h = min(full_h, -(-want_h // 2) * 2)
            call("VRSSetImageSize", cid, ask_w, ask_h)  # a size change recentres: the start comes second
            call("VRSSetImageStartPos", cid, x, y)
            rx, ry, rw, rh = self._region()
            if rx <= x and ry <= y and rx + rw >= x + w and ry + rh >= y + h:
                return asked
            want_w = max(want_w, rw) + max(0, x + w - (rx + rw)) + max(0, rx - x)
            want_h = max(want_h, rh) + max(0, y + h - (ry + rh)) + max(0, ry - y)
        raise VarenstarError(f"the camera read no region containing roi {','.join(map(str, asked))}: "
                             f"it last read {rx},{ry},{rw},{rh}")

    def geometry(self) -> tuple[int, int, int, int, int]:
        """(x, y, width, height, bin) of the region the camera reads, in binned pixels."""
        x, y, w, h = self._region()
        b = ctypes.c_int()
        call("VRSGetImageBin", self.camera_id, ctypes.byref(b))
        return x, y, w, h, b.value

    def _fit_exposure(self, exposure: object, clamp: bool) -> float:
        seconds = _checks.real("exposure", exposure)
        c = self._control("Exp")
        return _checks.within("exposure", seconds, float(c.minimum), float(c.maximum), clamp, " s")

    def _configure(self, exposure: object, bin: object, roi: object, format: object, clamp: object
                   ) -> tuple[int, tuple[int, int, int, int] | None]:
        info = self._info()
        clamp = _checks.truth("clamp", clamp)
        seconds = None if exposure is None else self._fit_exposure(exposure, clamp)
        fmt = _FORMATS[self._format_of(format)]
        if bin is not None:
            self._bin_of(bin)
        if roi is not None:
            _checks.region(roi)
        before = ctypes.c_int(), self.geometry()
        call("VRSGetImageFormat", self.camera_id, ctypes.byref(before[0]))
        try:
            call("VRSSetImageFormat", self.camera_id, fmt)
            if bin is not None:
                call("VRSSetImageBin", self.camera_id, self._bin_of(bin))
            interpolated = info.is_color and fmt in (L.RGB24, L.MONO8)
            wanted = None if roi is None else self._place(roi, 1 if interpolated else 0)
        except InvalidValue:
            # A region refused once the bin was known: the camera reads what it read before.
            x, y, w, h, b = before[1]
            call("VRSSetImageFormat", self.camera_id, before[0].value)
            call("VRSSetImageBin", self.camera_id, b)
            call("VRSSetImageSize", self.camera_id, w, h)
            call("VRSSetImageStartPos", self.camera_id, x, y)
            raise
        if seconds is not None:
            self.set("Exp", seconds)
        return fmt, wanted

    def _flips(self) -> tuple[bool, bool]:
        both = bool(self._optional("Flip Both"))
        return both or bool(self._optional("Flip Hori")), both or bool(self._optional("Flip Vert"))

    def _sensor_gain(self) -> int:
        # Some sensors run above the gain asked for (never below a floor unless they bin).
        used = ctypes.c_int()
        call("VRSGetEffectiveGain", self.camera_id, ctypes.byref(used))
        return used.value

    def _layout(self, info: CameraInfo, fmt: int, read: tuple[int, int, int, int],
                cut: tuple[int, int, int, int]) -> str | None:
        """The colour filter layout of the image's top-left 2x2 cell, or None for data without a mosaic."""
        if not info.is_color or fmt not in (L.RAW8, L.RAW16):
            return None
        pattern = ctypes.c_int()
        # The layout of the frames as delivered: after the start's parity, binning and mirroring.
        call("VRSGetImageBayerPattern", self.camera_id, ctypes.byref(pattern))
        delivered = _BAYER.get(pattern.value)
        if delivered is None:
            return None  # binned to grey across the colours
        left, top = _cut_origin(read, cut, self._flips())
        return _shifted(delivered, left, top)

    def _record(self, fmt: int, wanted: tuple[int, int, int, int] | None, frame_type: str
                ) -> tuple[Frame, tuple[int, int, int, int], tuple[int, int, int, int]]:
        """The values the camera is about to take a frame with, read back from it."""
        info = self._info()
        rx, ry, rw, rh, b = self.geometry()
        read = rx, ry, rw, rh
        cut = wanted if wanted is not None else read
        sensor_gain = self._sensor_gain() if "Gain" in self._controls else None
        e_per_adu = self._optional("e/ADU")  # the library's figure follows the gain the sensor runs at
        offset = self._optional("Offset")
        cooling = bool(self._optional("CoolerOn"))
        target = self._optional("TargetTemp") if cooling else None
        temperature = self._optional("Temperature")
        record = Frame(
            image=np.empty((0, 0), dtype=np.uint16), format=_FORMAT_NAMES[fmt], exposure=float(self.get("Exp")),
            started=datetime.datetime.now(datetime.timezone.utc), frame_type=frame_type, bin=b, x=cut[0],
            y=cut[1], width=cut[2], height=cut[3], gain=sensor_gain,
            electrons_per_adu=None if e_per_adu is None else float(e_per_adu),
            offset=None if offset is None else int(offset),
            temperature=None if temperature is None else float(temperature),
            set_temperature=None if target is None else float(target),
            bayer_pattern=self._layout(info, fmt, read, cut))
        return record, read, cut

    def _new_image(self, fmt: int, width: int, height: int) -> Image:
        if fmt == L.RAW16:
            return np.empty((height, width), dtype=np.uint16)
        if fmt == L.RGB24:
            return np.empty((height, width, 3), dtype=np.uint8)
        return np.empty((height, width), dtype=np.uint8)

    def _gone(self) -> bool:
        state = ctypes.c_int()
        return int(lib.VRSGetCameraState(self.camera_id, ctypes.byref(state))) == _NOT_CONNECTED

    def _read(self, image: Image, fmt: int, timeout_ms: int) -> Image:
        try:
            call("VRSGetImageData", self.camera_id, image.ctypes.data, image.nbytes, timeout_ms)
        except CameraGone:
            raise
        except VarenstarError as e:
            if self._gone():
                raise CameraGone(f"the camera left the bus during the frame ({e})", call=e.call,
                                 code=_NOT_CONNECTED) from e
            raise
        # The camera delivers colour as blue, green, red.
        return image[:, :, ::-1] if fmt == L.RGB24 else image

    @staticmethod
    def _cut(image: Image, read: tuple[int, int, int, int], wanted: tuple[int, int, int, int],
             flips: tuple[bool, bool]) -> Image:
        left, top = _cut_origin(read, wanted, flips)
        return np.ascontiguousarray(image[top:top + wanted[3], left:left + wanted[2]])

    # Capturing.
    def capture(self, exposure: float, bin: int | None = None, roi: Sequence[int] | None = None,
                format: str = "raw16", *, frame_type: str = "light", clamp: bool = False) -> Image:
        """One exposure of `exposure` seconds, returned as an array: (height, width)
        uint16 for raw16, uint8 for raw8 and mono8, or (height, width, 3) uint8 in red,
        green, blue for rgb24.

        `roi` is (x, y, width, height) in binned pixels: the image is exactly that
        region, whatever alignment the sensor reads with; a region beyond the sensor
        raises OutOfRange naming its size. Without `roi` the camera's present region is
        read. An exposure outside the camera's range raises OutOfRange, or with `clamp`
        is taken at the nearest end. `frame_type` ("light", "dark", "flat", "bias") is
        recorded for save_fits. The values used are kept in `last_frame`.
        """
        kind = _checks.choice("frame_type", frame_type, tuple(FRAME_TYPES))
        fmt, wanted = self._configure(exposure, bin, roi, format, clamp)
        record, read, cut = self._record(fmt, wanted, kind)
        flips = self._flips()
        buffer = self._new_image(fmt, read[2], read[3])
        call("VRSStartExposure", self.camera_id, L.TRUE)
        try:
            # A wait as long as the exposure itself and a generous allowance for the readout.
            image = self._read(buffer, fmt, int(record.exposure * 1000) + 30000)
        finally:
            lib.VRSStopExposure(self.camera_id)
        image = self._cut(image, read, cut, flips)
        self._last = _with_image(record, image)
        return image

    def video(self, exposure: float | None = None, bin: int | None = None, roi: Sequence[int] | None = None,
              format: str = "raw16", count: int | None = None, timeout: float | None = None, *,
              clamp: bool = False) -> Iterator[Image]:
        """Frames of a continuous capture, each a fresh array cut to `roi` as capture()
        does, until `count` frames or until the iterator is closed; the capture starts with
        the first frame asked for and stops then. Bad arguments raise here, at the call."""
        if count is not None:
            count = _checks.whole("count", count)
        wait = None if timeout is None else _checks.real("timeout", timeout)
        fmt, wanted = self._configure(exposure, bin, roi, format, clamp)
        record, read, cut = self._record(fmt, wanted, "light")
        timeout_ms = int((wait if wait is not None else record.exposure + 30) * 1000)
        return self._stream(record, fmt, read, cut, count, timeout_ms)

    def _stream(self, record: Frame, fmt: int, read: tuple[int, int, int, int], cut: tuple[int, int, int, int],
                count: int | None, timeout_ms: int) -> Iterator[Image]:
        flips = self._flips()
        call("VRSStartExposure", self.camera_id, L.FALSE)
        try:
            n = 0
            while count is None or n < count:
                started = datetime.datetime.now(datetime.timezone.utc)
                image = self._read(self._new_image(fmt, read[2], read[3]), fmt, timeout_ms)
                image = self._cut(image, read, cut, flips)
                self._last = _with_image(record, image, started)
                n += 1
                yield image
        finally:
            lib.VRSStopExposure(self.camera_id)

    @property
    def last_frame(self) -> Frame | None:
        """The last frame captured, with the values it was taken with (None before the first)."""
        return self._last

    def save_fits(self, path: str | os.PathLike[str], overwrite: bool = False, *,
                  frame_type: str | None = None) -> None:
        """Writes the last frame captured to a FITS file with the values it was taken
        with; `frame_type` ("light", "dark", "flat", "bias") overrides the one given
        to capture() for IMAGETYP. Needs astropy."""
        if self._last is None:
            raise NoFrame("no frame has been captured yet")
        kind = None if frame_type is None else _checks.choice("frame_type", frame_type, tuple(FRAME_TYPES))
        info = self.info
        assert info is not None  # a frame was captured, so the camera was opened
        version = lib.VRSGetSDKVersion()
        software = "varenstar.py " + (
            version.decode(errors="replace") if isinstance(version, bytes) else "")
        cards = _fits.header_cards(self._last, info.model, info.serial, info.pixel_size, software, kind)
        _fits.write(path, self._last, cards, _checks.truth("overwrite", overwrite))

    # Sensor modes.
    def sensor_modes(self) -> list[str]:
        """The names of the sensor's readout modes ("Normal", "Low Noise", "HDR", as offered)."""
        count = ctypes.c_int()
        call("VRSGetSensorModeCount", self.camera_id, ctypes.byref(count))
        names = []
        for i in range(count.value):
            info = L.SensorModeInfo()
            call("VRSGetSensorModeInfo", self.camera_id, i, ctypes.byref(info))
            names.append(_text(info.name))
        return names

    @property
    def sensor_mode(self) -> str:
        """The readout mode in use, by name; setting a name not offered raises InvalidValue."""
        index = ctypes.c_int()
        call("VRSGetSensorMode", self.camera_id, ctypes.byref(index))
        return self.sensor_modes()[index.value]

    @sensor_mode.setter
    def sensor_mode(self, name: str) -> None:
        modes = self.sensor_modes()
        call("VRSSetSensorMode", self.camera_id, modes.index(_checks.choice("sensor_mode", name, modes)))


def _cut_origin(read: tuple[int, int, int, int], wanted: tuple[int, int, int, int],
                flips: tuple[bool, bool]) -> tuple[int, int]:
    """Where the region `wanted` starts in the image of the region `read`, once mirrored as `flips` say."""
    rx, ry, rw, rh = read
    x, y, w, h = wanted
    return (rx + rw - x - w if flips[0] else x - rx), (ry + rh - y - h if flips[1] else y - ry)


def _shifted(pattern: str, dx: int, dy: int) -> str:
    """The layout `pattern` (of a 2x2 cell, row by row) as seen from `dx` columns and `dy` rows further on."""
    return "".join(pattern[((r + dy) % 2) * 2 + (c + dx) % 2] for r in (0, 1) for c in (0, 1))


def _with_image(record: Frame, image: Image, started: datetime.datetime | None = None) -> Frame:
    from dataclasses import replace

    return replace(record, image=image, started=started or record.started)
