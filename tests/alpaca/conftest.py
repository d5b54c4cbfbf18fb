"""Fixtures of the server's end-to-end tests. They run under vrs-virtual, which attaches
the cameras; vrs-alpaca serves them on a port of 127.0.0.1 chosen at run time, and the
network client of the field's own library talks to it. Every response any test gets,
through that client or directly, is checked against the interface's published schemas."""
import os
import re
import subprocess
import sys

import pytest

ALPACA = os.environ["VRS_ALPACA"]
VRS = os.environ["VRS_BIN"]
PEER = os.environ.get("ALPACA_PEER", "")
REFERENCE = os.environ.get("ALPACA_REFERENCE", "")

if not os.path.isdir(PEER) or not os.path.isdir(REFERENCE):
    pytest.skip(f"the network client ({PEER}) or the interface reference ({REFERENCE}) is absent: "
                "these tests need ../shared beside the source tree", allow_module_level=True)
sys.path.insert(0, PEER)
sys.path.insert(0, os.path.dirname(__file__))

import requests  # noqa: E402

from schemas import SchemaChecker  # noqa: E402

CHECKER = SchemaChecker(REFERENCE)
_send = requests.adapters.HTTPAdapter.send


def _checked_send(self, request, **kwargs):
    response = _send(self, request, **kwargs)
    if not kwargs.get("stream"):
        CHECKER.check(request.method, request.url, response)
    return response


requests.adapters.HTTPAdapter.send = _checked_send


class Server:
    """vrs-alpaca on 127.0.0.1, with the port it chose read from its first lines."""

    def __init__(self, *extra):
        self.process = subprocess.Popen([ALPACA, "--listen", "127.0.0.1:0", *extra], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        m = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
        assert m, f"no address in {line!r}: {self.process.stderr.read() if self.process.poll() is not None else ''}"
        self.port = int(m.group(1))
        self.address = f"127.0.0.1:{self.port}"
        self.url = f"http://{self.address}"
        self.discovery_port = None
        if "--no-discovery" not in extra:
            m = re.search(r"discovery on UDP port (\d+)", self.process.stdout.readline())
            assert m
            self.discovery_port = int(m.group(1))

    def stop(self):
        self.process.terminate()
        try:
            assert self.process.wait(timeout=120) == 0
        finally:
            if self.process.poll() is None:
                self.process.kill()


def vrs(*args):
    r = subprocess.run([VRS, *args], capture_output=True, text=True)
    assert r.returncode == 0, f"vrs {' '.join(args)}: {r.stderr}"
    return r.stdout


@pytest.fixture(scope="session")
def cameras():
    """model -> serial of the attached cameras, as the public calls list them ("" for one
    that cannot be opened, whose serial nobody can read)."""
    listing = vrs("list")
    return {m.group(1): m.group(3) or "" for m in
            re.finditer(r"^\s+\d+\s+(.+?)\s+(serial\s+(\S+)|path)", listing, re.M)}


@pytest.fixture(scope="session")
def server(cameras):
    s = Server("--discovery-port", "0")
    yield s
    s.stop()


@pytest.fixture(scope="session")
def devices(server):
    """model -> device number, from the management interface."""
    from alpaca import management
    return {d["DeviceName"]: d["DeviceNumber"] for d in management.configureddevices(server.address)}


@pytest.fixture
def camera_of(server, devices):
    """A connected camera of the network client by model; disconnected afterwards."""
    from alpaca.camera import Camera
    opened = []

    def open_camera(model):
        c = Camera(server.address, devices[model])
        c.Connected = True
        opened.append(c)
        return c

    yield open_camera
    for c in opened:
        c.Connected = False
