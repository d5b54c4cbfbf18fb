"""A frame and its record as a FITS file, with the keys the vrs tool writes."""
from __future__ import annotations

import datetime
import os
from typing import Any

import numpy as np
import numpy.typing as npt

from .frame import FRAME_TYPES, Frame


def _timestamp(t: datetime.datetime) -> str:
    return t.astimezone(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.%f")[:-3]


def header_cards(frame: Frame, model: str, serial: str, pixel_size: float, software: str,
                 frame_type: str | None = None) -> list[tuple[str, Any, str]]:
    """The header's keys, values and comments for `frame` of the camera `model`."""
    # The library's pixel size is single precision: four decimals are all it holds.
    pixel = round(pixel_size * frame.bin, 4)
    cards: list[tuple[str, Any, str]] = [
        ("DATE", _timestamp(datetime.datetime.now(datetime.timezone.utc)), "UTC date the file was written"),
        ("SWCREATE", software, "software that wrote the file"),
        ("IMAGETYP", FRAME_TYPES[frame_type or frame.frame_type], "type of image"),
        ("EXPTIME", frame.exposure, "exposure time [s]"),
        ("DATE-OBS", _timestamp(frame.started), "UTC start of the exposure"),
        ("INSTRUME", model, "camera model"),
        ("CAMSER", serial, "camera serial number"),
        ("XBINNING", frame.bin, "binning factor in x"),
        ("YBINNING", frame.bin, "binning factor in y"),
        ("XPIXSZ", pixel, "binned pixel width [um]"),
        ("YPIXSZ", pixel, "binned pixel height [um]"),
        ("PIXSIZE1", pixel, "binned pixel width [um]"),
        ("PIXSIZE2", pixel, "binned pixel height [um]"),
    ]
    if frame.gain is not None:
        cards.append(("GAIN", frame.gain, "sensor gain [0.1 dB]"))
    if frame.electrons_per_adu is not None:
        cards.append(("EGAIN", round(frame.electrons_per_adu, 6), "electrons per ADU at this gain"))
    if frame.offset is not None:
        cards.append(("OFFSET", frame.offset, "sensor black level offset"))
    cards += [
        ("XORGSUBF", frame.x, "subframe x origin [binned pixels]"),
        ("YORGSUBF", frame.y, "subframe y origin [binned pixels]"),
    ]
    if frame.temperature is not None:
        cards.append(("CCD-TEMP", frame.temperature, "sensor temperature at the start [C]"))
    if frame.set_temperature is not None:
        cards.append(("SET-TEMP", frame.set_temperature, "cooler set point [C]"))
    if frame.bayer_pattern is not None:
        cards += [
            ("BAYERPAT", frame.bayer_pattern, "colour filter layout of the top-left cell"),
            # The layout is that of the image's own first pixel, not of the sensor's.
            ("XBAYROFF", 0, "x offset of the colour filter pattern"),
            ("YBAYROFF", 0, "y offset of the colour filter pattern"),
        ]
    cards.append(("ROWORDER", "TOP-DOWN", "first row is the top of the image"))
    return cards


def write(path: str | os.PathLike[str], frame: Frame, cards: list[tuple[str, Any, str]], overwrite: bool) -> None:
    """Writes `frame` with the header `cards` to `path`."""
    from astropy.io import fits  # type: ignore[import]  # optional: only saving needs it

    data: npt.NDArray[Any] = frame.image
    if data.ndim == 3:  # FITS keeps colour planes as the first axis
        data = np.moveaxis(data, 2, 0)
    header = fits.Header()
    for key, value, comment in cards:
        header[key] = (value, comment)
    fits.PrimaryHDU(data=data, header=header).writeto(os.fspath(path), overwrite=overwrite)
