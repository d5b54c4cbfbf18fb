"""One client through one departure: run by vrs-virtual, which attaches the camera
that leaves (its --replug step is PHASE:release) and a witness camera. The client is
brought into the phase, the camera leaves there, this script checks what the client
made of it, then brings the camera back (SIGUSR1 to vrs-virtual) and checks that the
client recovers. Meanwhile `vrs video` records from the witness camera. Exit status 0
when everything held; the reason on stderr otherwise."""
import os
import re
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "indi"))

VRS = os.environ["VRS_BIN"]
SERIAL = os.environ.get("HOTPLUG_SERIAL", "VSHOT00001")
WITNESS = os.environ.get("HOTPLUG_WITNESS", "VSWIT00001")
# Outer limits only: reached when the awaited state never comes.
PATIENCE = 180.0
W, H = 256, 128
ROI = f"0,0,{W},{H}"
WITNESS_ROI = "0,0,64,32"


def fail(text):
    raise AssertionError(text)


def wait_for(condition, what, patience=PATIENCE):
    end = time.monotonic() + patience
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > end:
            fail(f"never happened: {what}")
        time.sleep(0.05)


def run(*args, **kw):
    return subprocess.run(list(args), capture_output=True, text=True, **kw)


def listed(serial):
    return serial in run(VRS, "list").stdout


def release():
    """The camera comes back: vrs-virtual plugs it in again."""
    os.kill(os.getppid(), signal.SIGUSR1)


def ser_frames(path, frame_bytes):
    """The frame count of a SER file that is complete: header, frames, timestamps."""
    with open(path, "rb") as f:
        data = f.read()
    count = struct.unpack_from("<i", data, 38)[0]
    if len(data) != 178 + count * frame_bytes + 8 * count:
        fail(f"{path}: {len(data)} bytes for {count} frames of {frame_bytes} bytes")
    return count


def check_fits(path):
    from astropy.io import fits
    with fits.open(path) as f:
        if f[0].data.shape != (H, W):
            fail(f"{path}: shape {f[0].data.shape}")


class Witness:
    """`vrs video` from the other camera for as long as the client's case lasts."""

    def __init__(self, directory):
        self.path = os.path.join(directory, "witness.ser")
        # A small region at twenty frames a second: frames all along, little to write.
        self.process = subprocess.Popen([VRS, "video", WITNESS, "--seconds", "100000", "--exposure", "0.05",
                                         "--roi", WITNESS_ROI, "--format", "raw16", "--out", self.path],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        # Its first line comes once the capture is set up.
        if not self.process.stdout.readline().startswith("recording"):
            fail("the witness camera does not record: " + self.process.communicate()[1])

    def finish(self):
        self.process.send_signal(signal.SIGINT)
        out, err = self.process.communicate(timeout=PATIENCE)
        if self.process.returncode != 130:
            fail(f"the witness camera stopped with {self.process.returncode}: {err}")
        if ser_frames(self.path, 64 * 32 * 2) == 0:
            fail("the witness camera recorded nothing")


# vrs: the command running when the camera leaves, per phase.
def vrs_command(phase, d):
    out = os.path.join(d, phase)
    if phase in ("open", "init", "exposure"):
        return ["capture", SERIAL, "--exposure", "0.5", "--roi", ROI, "--format", "raw16", "--out", out + ".fits"]
    if phase == "long-exposure":
        return ["capture", SERIAL, "--exposure", "5", "--count", "3", "--roi", ROI, "--format", "raw16",
                "--out", out + ".fits"]
    if phase == "video":
        return ["video", SERIAL, "--seconds", "100000", "--exposure", "0.002", "--roi", ROI, "--format", "raw16",
                "--out", out + ".ser"]
    return ["capture", SERIAL, "--exposure", "0.2", "--count", "100000", "--cool", "-10", "--roi", ROI,
            "--format", "raw16", "--out", out + ".fits"]


def client_vrs(phase, d):
    r = run(VRS, *vrs_command(phase, d), timeout=PATIENCE)
    if r.returncode != 1 or f"camera {SERIAL} left the bus" not in r.stderr:
        fail(f"vrs ended with {r.returncode}: {r.stderr}")
    for name in os.listdir(d):
        path = os.path.join(d, name)
        if name.startswith(phase) and name.endswith(".fits"):
            check_fits(path)
        elif name.startswith(phase) and name.endswith(".ser"):
            ser_frames(path, W * H * 2)
        elif name.startswith(phase):
            fail(f"left behind: {name}")
    release()
    wait_for(lambda: listed(SERIAL), "the camera is listed again")
    r = run(VRS, "capture", SERIAL, "--exposure", "0.01", "--roi", ROI, "--format", "raw16",
            "--out", os.path.join(d, "back.fits"), timeout=PATIENCE)
    if r.returncode != 0:
        fail(f"the camera that came back does not capture: {r.stderr}")
    check_fits(os.path.join(d, "back.fits"))


def client_python(phase, d):
    import varenstar
    camera = varenstar.Camera(SERIAL)
    gone = None
    try:
        if phase in ("open", "init"):
            camera.open()
            camera.capture(0.5, roi=(0, 0, W, H))
        elif phase in ("exposure", "long-exposure"):
            camera.open()
            camera.capture(0.5 if phase == "exposure" else 5, roi=(0, 0, W, H))
        elif phase == "video":
            camera.open()
            for _ in camera.video(0.002, roi=(0, 0, W, H)):
                pass
        else:
            camera.open()
            camera["CoolerOn"] = True
            camera["TargetTemp"] = -10
            while True:
                camera["Temperature"]
                time.sleep(0.01)
    except varenstar.CameraGone as e:
        gone = e
    if gone is None:
        fail("no CameraGone")
    camera.close()
    release()
    wait_for(lambda: any(c.serial == SERIAL for c in varenstar.list_cameras()), "the camera is listed again")
    with varenstar.Camera(SERIAL) as back:
        back.capture(0.01, roi=(0, 0, W, H))


X2_COMMANDS = {
    "exposure": ["expose", "--exposure", "0.5", "--roi", "0", "0", str(W), str(H)],
    "long-exposure": ["expose", "--exposure", "5", "--roi", "0", "0", str(W), str(H)],
}


def client_x2(phase, d):
    host = os.environ["X2_HOST_BIN"]
    settings = os.path.join(d, "x2-host.ini")
    base = [host, "--settings", settings]
    # Settings the plug-in keeps under the camera's serial, made before it leaves.
    r = run(*base, "select", SERIAL, timeout=PATIENCE)
    if r.returncode != 0:
        fail(f"x2-host select: {r.stdout}{r.stderr}")
    if phase in ("open", "init"):
        # The dialog's own link is the open that the camera leaves in.
        r = run(*base, "settings", "--set", "Gain=210", "--set", "Offset=40", "--ok", timeout=PATIENCE)
        release()
        wait_for(lambda: listed(SERIAL), "the camera is listed again")
    r = run(*base, "settings", "--set", "Gain=210", "--set", "Offset=40", "--ok", timeout=PATIENCE)
    if r.returncode != 0:
        fail(f"x2-host settings: {r.stdout}{r.stderr}")
    before = open(settings).read()
    if f"[{SERIAL}]" not in before or "Gain=210" not in before:
        fail(f"no settings under the serial:\n{before}")
    if phase in ("exposure", "long-exposure"):
        command = X2_COMMANDS[phase] + ["--out", os.path.join(d, "x2.fits")]
        r = run(*base, *command, timeout=PATIENCE)
        if r.returncode == 0:
            fail(f"the exposure in flight did not fail: {r.stdout}")
        release()
        wait_for(lambda: listed(SERIAL), "the camera is listed again")
    r = run(*base, "expose", "--exposure", "0.01", "--roi", "0", "0", str(W), str(H), "--out",
            os.path.join(d, "x2-back.fits"), timeout=PATIENCE)
    if r.returncode != 0:
        fail(f"the next link does not find the camera: {r.stdout}{r.stderr}")
    after = open(settings).read()
    if after != before:
        fail(f"the settings under the serial changed:\n{before}\n--\n{after}")


class IndiMessages:
    """The driver's messages, read from the server as any INDI client reads them."""

    def __init__(self, port):
        self.texts = []
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.sendall(b'<getProperties version="1.7"/>\n')
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        buffer = ""
        while True:
            try:
                chunk = self.sock.recv(1 << 16)
            except OSError:
                return
            if not chunk:
                return
            buffer += chunk.decode("utf-8", "replace")
            end = 0
            for m in re.finditer(r'<message\b[^>]*\bmessage="([^"]*)"[^>]*>', buffer):
                self.texts.append(m.group(1))
                end = m.end()
            # An unfinished element waits for the next chunk; nothing is counted twice.
            rest = buffer[end:]
            cut = rest.rfind("<")
            buffer = rest[cut:] if cut >= 0 else ""

    def count(self, text):
        return sum(text in t for t in self.texts)


def client_indi(phase, d):
    from indi_client import IndiClient, IndiServer
    server = IndiServer([os.environ["VRS_INDI_DRIVER"]], os.path.join(d, "indi-home"))
    try:
        client = IndiClient(server.port)
        messages = IndiMessages(server.port)
        dev = run(VRS, "list").stdout
        model = re.search(r"^\s+\d+\s+(.+?)\s+serial\s+" + SERIAL, dev, re.M).group(1)
        dev = f"{model} {SERIAL}"
        client.wait_devices([dev])
        left = f"Camera {SERIAL} left the bus"
        if phase in ("open", "init"):
            client.set(f"{dev}.CONNECTION.CONNECT=On")
            client.wait_for(lambda: client.value(f"{dev}.CONNECTION._STATE") in ("Ok", "Alert"),
                            "the connection answers")
            release()
            wait_for(lambda: listed(SERIAL), "the camera is listed again")
            # Connected again by hand (or by itself, when the first connection held).
            if client.value(f"{dev}.CONNECTION.CONNECT") != "On" or \
                    client.value(f"{dev}.CONNECTION._STATE") != "Ok":
                client.disconnect(dev)
                client.wait_for(lambda: client.connect(dev), "it connects again")
            client.wait_value(f"{dev}.CONNECTION._STATE", "Ok")
        else:
            if not client.connect(dev):
                fail("it does not connect")
            client.set(f"{dev}.CCD_BINNING.HOR_BIN;VER_BIN=2;2")
            client.set(f"{dev}.CCD_FRAME.X;Y;WIDTH;HEIGHT=64;32;512;256")
            client.set(f"{dev}.CCD_GAIN.GAIN=120")
            client.set(f"{dev}.CCD_OFFSET.OFFSET=30")
            client.wait_value(f"{dev}.CCD_OFFSET.OFFSET", "30")
            client.set(f"{dev}.CCD_TEMPERATURE.CCD_TEMPERATURE_VALUE=-10")
            busy = None
            if phase in ("exposure", "long-exposure"):
                client.start_exposure(dev, 1 if phase == "exposure" else 5, d, "lost")
                busy = f"{dev}.CCD_EXPOSURE._STATE"
            elif phase == "video":
                client.set(f"{dev}.CCD_VIDEO_STREAM.STREAM_ON=On")
                busy = f"{dev}.CCD_VIDEO_STREAM._STATE"
            else:
                busy = f"{dev}.CCD_TEMPERATURE._STATE"
            client.wait_value(f"{dev}.CONNECTION._STATE", "Alert")
            client.wait_value(busy, "Alert")
            wait_for(lambda: messages.count(left) >= 1, "the driver says the camera left")
            release()
            client.wait_for(lambda: messages.count(f"Camera {SERIAL} is back on the bus") >= 1,
                            "the driver reconnects by itself")
            client.wait_value(f"{dev}.CONNECTION._STATE", "Ok")
            told = [t for t in messages.texts if f"Camera {SERIAL} is back on the bus" in t][0]
            for part in ("binning 2x2", "gain 120", "offset 30", "cooler set point -10"):
                if part not in told:
                    fail(f"the return does not say it restored {part}: {told}")
            frame = [client.value(f"{dev}.CCD_FRAME.{e}") for e in ("X", "Y", "WIDTH", "HEIGHT")]
            if frame != ["64", "32", "512", "256"]:
                fail(f"frame not restored: {frame}")
            if [client.value(f"{dev}.CCD_BINNING.{e}") for e in ("HOR_BIN", "VER_BIN")] != ["2", "2"]:
                fail("binning not restored")
            if (client.value(f"{dev}.CCD_GAIN.GAIN"), client.value(f"{dev}.CCD_OFFSET.OFFSET")) != ("120", "30"):
                fail("gain and offset not restored")
            if client.value(f"{dev}.CCD_COOLER.COOLER_ON") != "On":
                fail("cooler not restored")
            run(VRS, "list")  # nothing but the driver itself may hold the camera
            path = client.expose(dev, 0.01, d, "back")
            if not os.path.exists(path):
                fail("no frame after the return")
        if messages.count(left) > 1:
            fail(f"the departure was told {messages.count(left)} times")
    finally:
        server.stop()


CLIENTS = {"vrs": client_vrs, "python": client_python, "x2-host": client_x2, "indi": client_indi}


def main():
    client, phase, directory = sys.argv[1:4]
    witness = Witness(directory)
    try:
        CLIENTS[client](phase, directory)
    finally:
        witness.finish()
    print(f"{client} recovered from a departure in {phase}")


if __name__ == "__main__":
    main()
