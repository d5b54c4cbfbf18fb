"""Fixtures of the driver's end-to-end tests. They run under vrs-virtual, which attaches
the cameras; the driver runs under Debian's indiserver and is driven with Debian's
indi_getprop and indi_setprop."""
import os
import re
import subprocess

import pytest

from indi_client import IndiClient, IndiServer

DRIVER = os.environ["VRS_INDI_DRIVER"]
VRS = os.environ["VRS_BIN"]


def vrs(*args):
    r = subprocess.run([VRS, *args], capture_output=True, text=True)
    assert r.returncode == 0, f"vrs {' '.join(args)}: {r.stderr}"
    return r.stdout


class Camera:
    """An attached camera as the public calls describe it, read before the driver owns it."""

    def __init__(self, model, serial):
        self.model = model
        self.serial = serial
        self.device = f"{model} {serial}"
        r = subprocess.run([VRS, "info", serial], capture_output=True, text=True)
        # A camera whose sensor driver is not programmed yet lists but does not initialise.
        self.initialises = r.returncode == 0
        info = r.stdout
        self.has_st4 = re.search(r"ST4 port\s+yes", info) is not None
        self.has_cooler = re.search(r"cooler\s+yes", info) is not None
        self.presets = {}
        for label, key in (("highest dynamic range", "HIGHEST_DR"), ("high conversion gain", "HCG"),
                           ("unity gain", "UNITY"), ("lowest read noise", "LOWEST_RN")):
            m = re.search(label + r"\s+gain\s+(\d+)\s+offset\s+(\d+)", info)
            if m:
                self.presets[key] = (int(m.group(1)), int(m.group(2)))


@pytest.fixture(scope="session")
def cameras():
    listing = vrs("list")
    found = re.findall(r"^\s+\d+\s+(.+?)\s+serial\s+(\S+)", listing, re.M)
    return {model: Camera(model, serial) for model, serial in found}


@pytest.fixture(scope="session")
def server(cameras, tmp_path_factory):
    s = IndiServer([DRIVER], tmp_path_factory.mktemp("indi-home"))
    client = IndiClient(s.port)
    client.wait_devices([c.device for c in cameras.values()])
    yield client
    s.stop()


@pytest.fixture(scope="session")
def mono(cameras):
    return cameras["Merrow 455M PRO"]


@pytest.fixture(scope="session")
def colour(cameras):
    return cameras["Merrow 455C PRO"]


@pytest.fixture(scope="session")
def guider(cameras):
    """A model with an ST4 port."""
    return cameras["Kalmi 462M"]
