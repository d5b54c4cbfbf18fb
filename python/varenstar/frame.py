"""The record of one frame: its pixels and the values the camera used to take it."""
from __future__ import annotations

import datetime
from dataclasses import dataclass, field

import numpy as np
import numpy.typing as npt

# Frame types as callers name them, and as FITS files name them in IMAGETYP.
FRAME_TYPES: dict[str, str] = {
    "light": "Light Frame",
    "dark": "Dark Frame",
    "flat": "Flat Field",
    "bias": "Bias Frame",
}


@dataclass(frozen=True)
class Frame:
    """One frame as taken: the image and the values in force for it, read back from
    the camera as the exposure started (not those asked for, and not those set since).

    `x`, `y`, `width` and `height` are the region of the image in binned pixels of the
    sensor; `gain` is the gain the sensor ran at (0.1 dB) and `electrons_per_adu` the
    conversion at that gain. `bayer_pattern` is the colour filter layout of the image's
    own top-left 2x2 cell ("RGGB", ...) when the data keeps the sensor's colour mosaic,
    None for grey data.
    """

    image: npt.NDArray[np.uint8] | npt.NDArray[np.uint16] = field(repr=False, compare=False)
    format: str
    exposure: float
    started: datetime.datetime
    frame_type: str
    bin: int
    x: int
    y: int
    width: int
    height: int
    gain: int | None
    electrons_per_adu: float | None
    offset: int | None
    temperature: float | None
    set_temperature: float | None
    bayer_pattern: str | None
