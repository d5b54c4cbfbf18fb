"""The C library's records and calls, declared for ctypes."""
from __future__ import annotations

import ctypes
import ctypes.util
import os

from .errors import error_for_code

_bool = ctypes.c_int
_enum = ctypes.c_int


class ConfigValue(ctypes.Union):
    """One control's value: which member holds it follows the control's value type."""

    _fields_ = [("intValue", ctypes.c_int64), ("floatValue", ctypes.c_double), ("boolValue", _bool)]


class CameraProperties(ctypes.Structure):
    """What the library tells of a listed camera."""

    _fields_ = [
        ("modelName", ctypes.c_char * 256),
        ("userCustomID", ctypes.c_char * 16),
        ("cameraID", ctypes.c_int),
        ("maxWidth", ctypes.c_int),
        ("maxHeight", ctypes.c_int),
        ("bitDepth", ctypes.c_int),
        ("isColor", _bool),
        ("hasST4Port", _bool),
        ("hasCooler", _bool),
        ("isUSB3", _bool),
        ("bayerPattern", _enum),
        ("pixelSize", ctypes.c_double),
        ("serialNumber", ctypes.c_char * 64),
        ("sensorName", ctypes.c_char * 32),
        ("usbPath", ctypes.c_char * 256),
        ("bins", ctypes.c_int * 8),
        ("imageFormats", _enum * 8),
        ("hasHardwareBin", _bool),
        ("productID", ctypes.c_int),
        ("reserved", ctypes.c_char * 248),
    ]


class ConfigAttributes(ctypes.Structure):
    """One control's name, value type, range and default."""

    _fields_ = [
        ("isAutoSupported", _bool),
        ("isWritable", _bool),
        ("isReadable", _bool),
        ("configID", _enum),
        ("valueType", _enum),
        ("maxValue", ConfigValue),
        ("minValue", ConfigValue),
        ("defaultValue", ConfigValue),
        ("name", ctypes.c_char * 64),
        ("description", ctypes.c_char * 128),
        ("reserved", ctypes.c_char * 64),
    ]


class SensorModeInfo(ctypes.Structure):
    """One sensor readout mode's name and description."""

    _fields_ = [("name", ctypes.c_char * 64), ("description", ctypes.c_char * 128)]


OK = 0
TRUE = 1
FALSE = 0
VALUE_INT, VALUE_DOUBLE, VALUE_BOOL = 0, 1, 2
RAW8, RAW16, RGB24, MONO8, FORMAT_END = 0, 1, 2, 3, -1
STATE_EXPOSING = 2


def _load() -> ctypes.CDLL:
    candidates: list[str] = []
    if os.environ.get("VARENSTAR_LIBRARY"):
        candidates.append(os.environ["VARENSTAR_LIBRARY"])
    try:
        from ._installed import LIBRARY  # type: ignore[import]  # written by cmake --install

        candidates.append(str(LIBRARY))
    except ImportError:
        pass
    candidates.append(ctypes.util.find_library("varenstar") or "libvarenstar.so")
    errors: list[str] = []
    for path in candidates:
        try:
            return ctypes.CDLL(path)
        except OSError as e:
            errors.append(str(e))
    raise ImportError("libvarenstar.so not found (set VARENSTAR_LIBRARY): " + "; ".join(errors))


lib = _load()

_P = ctypes.POINTER
_int_p = _P(ctypes.c_int)
_PROTOTYPES: dict[str, tuple[type | None, list[type]]] = {
    "VRSGetCameraCount": (ctypes.c_int, []),
    "VRSGetCameraProperties": (_enum, [ctypes.c_int, _P(CameraProperties)]),
    "VRSGetCameraPropertiesByID": (_enum, [ctypes.c_int, _P(CameraProperties)]),
    "VRSOpenCamera": (_enum, [ctypes.c_int]),
    "VRSInitCamera": (_enum, [ctypes.c_int]),
    "VRSCloseCamera": (_enum, [ctypes.c_int]),
    "VRSGetCameraState": (_enum, [ctypes.c_int, _int_p]),
    "VRSGetConfigsCount": (_enum, [ctypes.c_int, _int_p]),
    "VRSGetConfigAttributes": (_enum, [ctypes.c_int, ctypes.c_int, _P(ConfigAttributes)]),
    "VRSSetConfig": (_enum, [ctypes.c_int, _enum, ConfigValue, _bool]),
    "VRSGetConfig": (_enum, [ctypes.c_int, _enum, _P(ConfigValue), _int_p]),
    "VRSSetImageStartPos": (_enum, [ctypes.c_int, ctypes.c_int, ctypes.c_int]),
    "VRSGetImageStartPos": (_enum, [ctypes.c_int, _int_p, _int_p]),
    "VRSSetImageSize": (_enum, [ctypes.c_int, ctypes.c_int, ctypes.c_int]),
    "VRSGetImageSize": (_enum, [ctypes.c_int, _int_p, _int_p]),
    "VRSSetImageBin": (_enum, [ctypes.c_int, ctypes.c_int]),
    "VRSGetImageBin": (_enum, [ctypes.c_int, _int_p]),
    "VRSSetImageFormat": (_enum, [ctypes.c_int, _enum]),
    "VRSGetImageFormat": (_enum, [ctypes.c_int, _int_p]),
    "VRSStartExposure": (_enum, [ctypes.c_int, _bool]),
    "VRSStopExposure": (_enum, [ctypes.c_int]),
    "VRSImageReady": (_enum, [ctypes.c_int, _int_p]),
    "VRSGetImageData": (_enum, [ctypes.c_int, ctypes.c_void_p, ctypes.c_long, ctypes.c_int]),
    "VRSGetSensorModeCount": (_enum, [ctypes.c_int, _int_p]),
    "VRSGetSensorModeInfo": (_enum, [ctypes.c_int, ctypes.c_int, _P(SensorModeInfo)]),
    "VRSSetSensorMode": (_enum, [ctypes.c_int, ctypes.c_int]),
    "VRSGetSensorMode": (_enum, [ctypes.c_int, _int_p]),
    "VRSGetErrorString": (ctypes.c_char_p, [_enum]),
    "VRSGetSDKVersion": (ctypes.c_char_p, []),
    "VRSGetConfigAttributesByConfigID": (_enum, [ctypes.c_int, _enum, _P(ConfigAttributes)]),
    "VRSGetEffectiveGain": (_enum, [ctypes.c_int, _int_p]),
    "VRSGetImageBayerPattern": (_enum, [ctypes.c_int, _int_p]),
}
for _name, (_result, _arguments) in _PROTOTYPES.items():
    _function = getattr(lib, _name)
    _function.restype = _result
    _function.argtypes = _arguments


def check(call: str, code: int) -> None:
    """Raises the exception for `code` unless it is OK."""
    if code != OK:
        raise error_for_code(call, code, error_text(code))


def error_text(code: int) -> str:
    """The library's text for result `code`."""
    text = lib.VRSGetErrorString(code)
    return text.decode(errors="replace") if isinstance(text, bytes) else f"result {code}"


def call(name: str, *arguments: object) -> None:
    """Calls a status-returning function and raises VarenstarError unless it succeeded."""
    check(name, getattr(lib, name)(*arguments))
