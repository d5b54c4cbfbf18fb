"""The package's exceptions: every error it raises is a VarenstarError.

Those about a value also derive from the built-in exception a Python caller expects
(ValueError, TypeError, KeyError, LookupError, TimeoutError, PermissionError), so
that either kind of handler catches them.
"""
from __future__ import annotations

__all__ = [
    "AccessDenied",
    "Busy",
    "CameraGone",
    "CameraNotFound",
    "CameraNotOpen",
    "InvalidValue",
    "NoFrame",
    "OutOfRange",
    "Timeout",
    "UnknownControl",
    "VarenstarError",
    "WrongType",
    "error_for_code",
]


class VarenstarError(Exception):
    """An error of the package or of the C library beneath it.

    `call` names the C library's call that failed and `code` is its result code;
    both are None for errors found in Python before any call was made.
    """

    def __init__(self, message: str, *, call: str | None = None, code: int | None = None) -> None:
        super().__init__(message)
        self.message = message
        self.call = call
        self.code = code

    def __str__(self) -> str:
        return self.message


class CameraNotFound(VarenstarError, LookupError):
    """No attached camera matches what was asked for (a position, a serial number)."""


class CameraGone(VarenstarError):
    """The camera has left the bus; its handle can only be closed."""


class CameraNotOpen(VarenstarError):
    """The camera handle is not open (never opened, or closed already)."""


class Busy(VarenstarError):
    """The camera is in use: an exposure is running, or another handle in this
    process holds it open."""


class AccessDenied(VarenstarError, PermissionError):
    """The system refused access to the camera's device."""


class Timeout(VarenstarError, TimeoutError):
    """No frame arrived in the time allowed."""


class InvalidValue(VarenstarError, ValueError):
    """A value of the right type that the camera does not take (a format, a bin,
    a frame type not among its choices)."""


class OutOfRange(InvalidValue):
    """A number beyond the range the camera takes; the message names the range."""


class WrongType(VarenstarError, TypeError):
    """A value of a type the setting does not take."""


class UnknownControl(VarenstarError, KeyError):
    """The camera has no control of that name."""

    def __str__(self) -> str:  # KeyError would print the message quoted
        return self.message


class NoFrame(VarenstarError, RuntimeError):
    """There is no frame yet to save."""


# Result codes of the C library with a class of their own; the rest raise VarenstarError.
_BY_CODE: dict[int, type[VarenstarError]] = {
    1: CameraNotFound,  # invalid index
    2: CameraNotFound,  # invalid camera identifier
    4: InvalidValue,  # invalid argument
    5: CameraNotOpen,
    6: CameraGone,  # not connected: the camera has left the bus
    7: OutOfRange,
    9: Timeout,
    11: Busy,  # exposing
    15: AccessDenied,
}


def error_for_code(call: str, code: int, text: str) -> VarenstarError:
    """The exception for result `code` of the C library's `call`, whose text is `text`."""
    kind = _BY_CODE.get(code, VarenstarError)
    if kind is CameraGone:
        message = f"{call}: the camera has left the bus ({text}, {code})"
    else:
        message = f"{call}: {text} ({code})"
    return kind(message, call=call, code=code)
