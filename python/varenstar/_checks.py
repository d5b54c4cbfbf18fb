"""Checks of the values a caller hands over, before any of them reaches the camera.

Each check names what was given and what is taken, so that a wrong call says why.
"""
from __future__ import annotations

import math
import operator
from collections.abc import Sequence

import numpy as np

from .errors import InvalidValue, OutOfRange, WrongType


def _shown(value: object) -> str:
    return f"{value!r} ({type(value).__name__})"


def _text(number: float) -> str:
    return f"{number:g}"


def whole(what: str, value: object) -> int:
    """`value` as an int: ints and numpy integers, never bools, floats or texts."""
    if isinstance(value, (bool, np.bool_)) or isinstance(value, (str, bytes)):
        raise WrongType(f"{what} takes a whole number, not {_shown(value)}")
    try:
        return operator.index(value)  # type: ignore[arg-type]
    except TypeError:
        raise WrongType(f"{what} takes a whole number, not {_shown(value)}") from None


def real(what: str, value: object) -> float:
    """`value` as a finite float: ints, floats and numpy numbers, never bools or texts."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, float, np.integer, np.floating)):
        raise WrongType(f"{what} takes a number, not {_shown(value)}")
    number = float(value)
    if not math.isfinite(number):
        raise InvalidValue(f"{what} takes a finite number, not {number}")
    return number


def truth(what: str, value: object) -> bool:
    """`value` as a bool: True or False (numpy's too), never 0, 1 or texts."""
    if not isinstance(value, (bool, np.bool_)):
        raise WrongType(f"{what} takes True or False, not {_shown(value)}")
    return bool(value)


def within(what: str, value: float, low: float, high: float, clamp: bool, unit: str = "") -> float:
    """`value` when low <= value <= high; else the nearest bound with `clamp`, or OutOfRange."""
    if low <= value <= high:
        return value
    if not clamp:
        raise OutOfRange(f"{what} {_text(value)}{unit} is outside the range {_text(low)} to {_text(high)}{unit} "
                         "(clamp=True uses the nearest)")
    return low if value < low else high


def choice(what: str, value: object, choices: Sequence[str]) -> str:
    """`value` when it is one of the texts `choices`."""
    if not isinstance(value, str):
        raise WrongType(f"{what} takes one of {', '.join(choices)}, not {_shown(value)}")
    if value not in choices:
        raise InvalidValue(f"{what} must be one of {', '.join(choices)}, not {value!r}")
    return value


def region(value: object) -> tuple[int, int, int, int]:
    """A region (x, y, width, height) of whole numbers, the start not negative and the size at least 1."""
    if isinstance(value, (str, bytes)) or not isinstance(value, Sequence) or len(value) != 4:
        raise WrongType(f"roi takes (x, y, width, height), not {_shown(value)}")
    x, y, w, h = (whole(f"roi {name}", v) for name, v in zip(("x", "y", "width", "height"), value))
    if x < 0 or y < 0:
        raise OutOfRange(f"roi {x},{y},{w},{h} starts at a negative position")
    if w < 1 or h < 1:
        raise OutOfRange(f"roi {x},{y},{w},{h} is empty: width and height must be at least 1")
    return x, y, w, h
