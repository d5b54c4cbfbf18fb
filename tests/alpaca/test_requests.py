"""Requests the interface does not allow, each answered with the reference's status and
error number, while a second client is served throughout and a slow client holds a
connection open."""
import socket
import time

import pytest
import requests

from test_camera import COLOUR, GUIDER, MONO

NOT_IMPLEMENTED, INVALID_VALUE, NOT_CONNECTED, INVALID_OPERATION = 0x400, 0x401, 0x407, 0x40B

# (method, path with {mono}/{colour}/{guider}/{spare} for device numbers, parameters,
#  HTTP status, error number for a 200)
BAD_REQUESTS = [
    ("GET", "/api/v1/camera/99/name", {}, 400, None),
    ("GET", "/api/v1/camera/4294967296/name", {}, 400, None),
    ("GET", "/api/v1/camera/-1/name", {}, 400, None),
    ("GET", "/api/v1/camera/x/name", {}, 400, None),
    ("GET", "/api/v1/telescope/0/name", {}, 400, None),
    ("GET", "/api/v1/Camera/{mono}/name", {}, 400, None),
    ("GET", "/api/v1/camera/{mono}/Name", {}, 400, None),
    ("GET", "/api/v1/camera/{mono}/nosuchmember", {}, 400, None),
    ("GET", "/api/v1/camera/{mono}", {}, 400, None),
    ("GET", "/api/v1/camera/{mono}/name/more", {}, 400, None),
    ("GET", "/api/v2/camera/{mono}/name", {}, 400, None),
    ("PUT", "/api/v1/camera/{mono}/name", {"Name": "x"}, 400, None),
    ("GET", "/api/v1/camera/{mono}/startexposure", {}, 400, None),
    ("PUT", "/api/v1/camera/{mono}/cameraxsize", {"CameraXSize": 5}, 400, None),
    ("POST", "/api/v1/camera/{mono}/connected", {"Connected": "True"}, 400, None),
    ("DELETE", "/api/v1/camera/{mono}/connected", {}, 400, None),
    ("GET", "/management/v1/nosuchthing", {}, 400, None),
    ("GET", "/api/v1/camera/{mono}/name", {"ClientTransactionID": "abc"}, 400, None),
    ("GET", "/api/v1/camera/{mono}/name", {"ClientID": "-4"}, 400, None),
    ("PUT", "/api/v1/camera/{mono}/gain", {}, 400, None),
    ("PUT", "/api/v1/camera/{mono}/gain", {"Gain": "abc"}, 400, None),
    ("PUT", "/api/v1/camera/{mono}/gain", {"Gain": "1.5"}, 400, None),
    ("PUT", "/api/v1/camera/{mono}/gain", {"Gain": "12abc"}, 400, None),
    ("PUT", "/api/v1/camera/{mono}/gain", {"Gain": "99999999999"}, 400, None),
    ("PUT", "/api/v1/camera/{mono}/connected", {"Connected": "yes"}, 400, None),
    ("PUT", "/api/v1/camera/{mono}/startexposure", {"Duration": "1"}, 400, None),
    ("PUT", "/api/v1/camera/{mono}/startexposure", {"Duration": "nan", "Light": "True"}, 400, None),
    ("PUT", "/api/v1/camera/{mono}/pulseguide", {"Direction": "0"}, 400, None),
    ("PUT", "/api/v1/camera/{mono}/gain", {"Gain": "99999"}, 200, INVALID_VALUE),
    ("PUT", "/api/v1/camera/{mono}/offset", {"Offset": "-1"}, 200, INVALID_VALUE),
    ("PUT", "/api/v1/camera/{mono}/binx", {"BinX": "0"}, 200, INVALID_VALUE),
    ("PUT", "/api/v1/camera/{mono}/numx", {"NumX": "0"}, 200, INVALID_VALUE),
    ("PUT", "/api/v1/camera/{mono}/startx", {"StartX": "-3"}, 200, INVALID_VALUE),
    ("PUT", "/api/v1/camera/{mono}/readoutmode", {"ReadoutMode": "17"}, 200, INVALID_VALUE),
    ("PUT", "/api/v1/camera/{mono}/setccdtemperature", {"SetCCDTemperature": "-400"}, 200, INVALID_VALUE),
    ("PUT", "/api/v1/camera/{mono}/startexposure", {"Duration": "-1", "Light": "True"}, 200, INVALID_VALUE),
    ("PUT", "/api/v1/camera/{guider}/pulseguide", {"Direction": "7", "Duration": "10"}, 200, INVALID_VALUE),
    ("PUT", "/api/v1/camera/{mono}/pulseguide", {"Direction": "0", "Duration": "10"}, 200, NOT_IMPLEMENTED),
    ("GET", "/api/v1/camera/{mono}/imagearrayvariant", {}, 200, NOT_IMPLEMENTED),
    ("PUT", "/api/v1/camera/{mono}/stopexposure", {}, 200, NOT_IMPLEMENTED),
    ("GET", "/api/v1/camera/{mono}/heatsinktemperature", {}, 200, NOT_IMPLEMENTED),
    ("PUT", "/api/v1/camera/{mono}/action", {"Action": "x", "Parameters": ""}, 200, NOT_IMPLEMENTED),
    ("GET", "/api/v1/camera/{mono}/lastexposurestarttime", {}, 200, INVALID_OPERATION),
    ("GET", "/api/v1/camera/{mono}/imagearray", {}, 200, INVALID_OPERATION),
    ("GET", "/api/v1/camera/{colour}/gain", {}, 200, NOT_CONNECTED),
    ("GET", "/api/v1/camera/{colour}/imagearray", {}, 200, NOT_CONNECTED),
    ("PUT", "/api/v1/camera/{colour}/startexposure", {"Duration": "1", "Light": "True"}, 200, NOT_CONNECTED),
]


@pytest.fixture
def numbers(devices, cameras):
    return {"mono": devices[MONO], "colour": devices[COLOUR], "guider": devices[GUIDER]}


@pytest.fixture
def connected(server, numbers):
    """A fresh mono camera and a guider connected, the colour camera not."""
    for key in ("mono", "guider"):
        r = requests.put(f"{server.url}/api/v1/camera/{numbers[key]}/connected",
                         data={"Connected": "True", "ClientTransactionID": 1})
        assert r.json()["ErrorNumber"] == 0
    yield
    for key in ("mono", "guider"):
        requests.put(f"{server.url}/api/v1/camera/{numbers[key]}/connected", data={"Connected": "False"})


def second_client_is_served(server, numbers, session):
    r = session.get(f"{server.url}/api/v1/camera/{numbers['mono']}/name", params={"ClientTransactionID": 9})
    assert r.status_code == 200 and r.json()["Value"] == MONO


def test_bad_requests_get_the_reference_answers(server, numbers, connected):
    second = requests.Session()
    # A client that sends half a request and then nothing keeps one connection busy.
    slow = socket.create_connection(("127.0.0.1", server.port))
    slow.sendall(b"GET /api/v1/camera/0/name HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow:")
    try:
        for method, path, params, status, error in BAD_REQUESTS:
            url = server.url + path.format(**numbers)
            where = "params" if method == "GET" else "data"
            params = dict(params)
            if "ClientTransactionID" not in params:
                params["ClientTransactionID"] = "5"
            r = requests.request(method, url, **{where: params})
            assert r.status_code == status, f"{method} {path} {params}: {r.status_code} {r.text}"
            if status == 400:
                assert r.headers["Content-Type"].startswith("text/plain") and r.text.strip()
            else:
                body = r.json()
                assert body["ErrorNumber"] == error, f"{method} {path} {params}: {body}"
                assert body["ErrorMessage"] and body["ClientTransactionID"] == 5
            second_client_is_served(server, numbers, second)
        # The slow client loses its connection, and is never answered as if it had asked.
        slow.settimeout(120)
        rest = b""
        while chunk := slow.recv(4096):
            rest += chunk
        assert b"200 OK" not in rest
    finally:
        slow.close()
    second_client_is_served(server, numbers, second)


def test_a_ten_megabyte_body_is_refused_and_serving_goes_on(server, numbers, connected):
    second = requests.Session()
    body = b"Gain=1&" + b"x" * (10 * 1024 * 1024)
    r = requests.put(f"{server.url}/api/v1/camera/{numbers['mono']}/gain", data=body,
                     headers={"Content-Type": "application/x-www-form-urlencoded"})
    assert r.status_code == 400 and "larger" in r.text
    second_client_is_served(server, numbers, second)


def test_parameter_names_match_in_any_case(server, numbers, connected):
    url = f"{server.url}/api/v1/camera/{numbers['mono']}"
    r = requests.put(f"{url}/gain", data={"gAiN": "120", "clienttransactionid": "77", "CLIENTID": "3"})
    assert r.json()["ErrorNumber"] == 0 and r.json()["ClientTransactionID"] == 77
    r = requests.get(f"{url}/gain", params={"CLIENTTRANSACTIONID": "78"})
    assert r.json()["Value"] == 120 and r.json()["ClientTransactionID"] == 78
    # Server transaction numbers rise from one reply to the next.
    first = requests.get(f"{url}/name").json()["ServerTransactionID"]
    second = requests.get(f"{url}/name").json()["ServerTransactionID"]
    assert 1 <= first < second


def test_a_camera_that_cannot_be_opened_reports_the_sdks_reason(server, devices):
    locked = next(n for name, n in devices.items() if name not in (MONO, COLOUR, GUIDER))
    r = requests.put(f"{server.url}/api/v1/camera/{locked}/connected",
                     data={"Connected": "True", "ClientTransactionID": 3})
    body = r.json()
    assert 0x500 <= body["ErrorNumber"] <= 0xFFF
    assert body["ErrorMessage"].startswith("VRSOpenCamera: ")
    assert requests.get(f"{server.url}/api/v1/camera/{locked}/connected").json()["Value"] is False


def test_every_member_of_the_reference_answers_in_its_schema(server, numbers, connected):
    """A GET of every camera member the reference lists, on a connected camera after an
    exposure: each is served (the checker in conftest holds every reply to its schema)."""
    import yaml
    from conftest import REFERENCE
    with open(f"{REFERENCE}/AlpacaDeviceAPI_v1.yaml") as f:
        paths = yaml.safe_load(f)["paths"]
    url = f"{server.url}/api/v1/camera/{numbers['guider']}"
    r = requests.put(f"{url}/startexposure", data={"Duration": "0.01", "Light": "True", "ClientTransactionID": 2})
    assert r.json()["ErrorNumber"] == 0
    while not requests.get(f"{url}/imageready").json()["Value"]:
        time.sleep(0.02)
    members = sorted({p.rsplit("/", 1)[1] for p, ops in paths.items()
                      if (p.startswith("/camera/") or p.startswith("/{device_type}/")) and "get" in ops})
    assert len(members) > 60
    numbers_seen = {}
    for member in members:
        r = requests.get(f"{url}/{member}", params={"ClientTransactionID": 11, "ClientID": 3})
        assert r.status_code == 200, f"{member}: {r.status_code} {r.text}"
        numbers_seen[member] = r.json()["ErrorNumber"] if member != "imagearray" or "json" in \
            r.headers["Content-Type"] else 0
    # Only what the camera lacks, the deprecated variant and the members with a
    # value-list mode the camera does not use say "not implemented"; nothing fails.
    assert {m for m, n in numbers_seen.items() if n} == {
        "fastreadout", "fullwellcapacity", "gains", "heatsinktemperature", "imagearrayvariant", "offsets",
        "subexposureduration", "cooleron", "coolerpower", "setccdtemperature", "bayeroffsetx", "bayeroffsety"}
    assert all(n == 0x400 for n in numbers_seen.values() if n)
