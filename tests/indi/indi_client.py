"""A client of an INDI server made of Debian's own indi_getprop and indi_setprop."""
import os
import shlex
import socket
import subprocess
import time

# In a sanitizer build vrs-virtual preloads the sanitizer's runtime for everything it
# runs, ahead of its USB preload; the driver needs it, Debian's INDI tools are not built
# for it and under it indi_setprop can end without sending its value.
TOOL_ENV = dict(os.environ, LD_PRELOAD=":".join(
    p for p in os.environ.get("LD_PRELOAD", "").split(":") if p and not any(
        runtime in os.path.basename(p) for runtime in ("libasan", "libubsan", "libtsan"))))

# The outer limit of every wait: far beyond what a correct driver needs on a loaded
# machine, reached only when the awaited state never comes.
PATIENCE = 180.0


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def sanitized_launcher(driver, home):
    launcher = os.path.join(home, "launchers", os.path.basename(driver))
    os.makedirs(os.path.dirname(launcher), exist_ok=True)
    with open(launcher, "w") as f:
        f.write(f"#!/bin/sh\nLD_PRELOAD={shlex.quote(os.environ['LD_PRELOAD'])} exec {shlex.quote(driver)} \"$@\"\n")
    os.chmod(launcher, 0o755)
    return launcher


class IndiServer:
    """indiserver with the given drivers, on a port of its own, with a home of its own
    so no saved configuration of another run leaks in."""

    def __init__(self, drivers, home):
        os.makedirs(home, exist_ok=True)
        env = dict(TOOL_ENV, HOME=str(home))
        if TOOL_ENV["LD_PRELOAD"] != os.environ.get("LD_PRELOAD", ""):
            # Only our drivers get the sanitizer's runtime back, through a launcher of the
            # same name (indiserver reports a driver by the name it was started as).
            drivers = [sanitized_launcher(d, home) if os.path.isabs(d) else d for d in drivers]
        self.log = open(os.path.join(home, "indiserver.log"), "ab")
        # A port found free can be taken by another socket before indiserver binds it;
        # then indiserver exits and another port is tried.
        for _ in range(20):
            self.port = free_port()
            # Its own local socket too, so servers side by side do not meet; no restarts, so
            # a driver that dies fails the test rather than coming back.
            command = ["indiserver", "-p", str(self.port), "-u", f"/tmp/vrs-indiserver-{os.getpid()}-{self.port}",
                       "-r", "0", *drivers]
            self.process = subprocess.Popen(command, stdout=self.log, stderr=subprocess.STDOUT, env=env)
            if self._listening():
                return
        raise RuntimeError(f"indiserver did not start; see {home}/indiserver.log")

    def _listening(self):
        end = time.monotonic() + PATIENCE
        while self.process.poll() is None and time.monotonic() < end:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=5).close()
                return True
            except OSError:
                time.sleep(0.05)
        return False

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()


class IndiClient:
    def __init__(self, port):
        self.port = port

    def get(self, *queries, wait=2):
        """{"device.property.element": value text} of every match; empty when none."""
        r = subprocess.run(["indi_getprop", "-p", str(self.port), "-t", str(wait), *queries], capture_output=True,
                           text=True, env=TOOL_ENV)
        values = {}
        for line in r.stdout.splitlines():
            key, sep, value = line.partition("=")
            if sep:
                values[key] = value
        return values

    def value(self, query):
        return self.get(query).get(query)

    def number(self, query):
        v = self.value(query)
        return None if v is None else float(v)

    def set(self, query):
        # indi_setprop first waits for the property's definition, by default for 2 s,
        # which a loaded server can take: the limit is an outer one, like PATIENCE.
        r = subprocess.run(["indi_setprop", "-p", str(self.port), "-t", "60", query], capture_output=True,
                           text=True, env=TOOL_ENV)
        assert r.returncode == 0, f"indi_setprop {query}: {r.stderr}"

    def wait_for(self, condition, what, patience=PATIENCE):
        """Polls until condition() is true; fails after patience seconds."""
        end = time.monotonic() + patience
        while True:
            result = condition()
            if result:
                return result
            assert time.monotonic() < end, f"never happened: {what}"
            time.sleep(0.1)

    def wait_value(self, query, expected):
        self.wait_for(lambda: self.value(query) == expected, f"{query} == {expected}")

    def wait_devices(self, names):
        self.wait_for(lambda: all(self.value(f"{n}.CONNECTION.CONNECT") is not None for n in names),
                      f"devices {names}")

    def connect(self, device):
        """True when the device connected, false when it refused."""
        self.set(f"{device}.CONNECTION.CONNECT=On")
        self.wait_for(lambda: self.value(f"{device}.CONNECTION._STATE") in ("Ok", "Alert"),
                      f"{device} answers the connection")
        return self.value(f"{device}.CONNECTION.CONNECT") == "On"

    def disconnect(self, device):
        self.set(f"{device}.CONNECTION.DISCONNECT=On")
        self.wait_value(f"{device}.CONNECTION.DISCONNECT", "On")

    def start_exposure(self, device, seconds, directory, prefix):
        """Starts an exposure that will be uploaded locally; returns the file it will make."""
        self.set(f"{device}.UPLOAD_MODE.UPLOAD_LOCAL=On")
        self.set(f"{device}.UPLOAD_SETTINGS.UPLOAD_DIR;UPLOAD_PREFIX={directory};{prefix}_XXX")
        self.set(f"{device}.CCD_EXPOSURE.CCD_EXPOSURE_VALUE={seconds}")
        return os.path.join(str(directory), f"{prefix}_001.fits")

    def finish_exposure(self, device, path):
        self.wait_value(f"{device}.CCD_FILE_PATH.FILE_PATH", path)
        self.wait_value(f"{device}.CCD_EXPOSURE._STATE", "Ok")
        return path

    def expose(self, device, seconds, directory, prefix):
        return self.finish_exposure(device, self.start_exposure(device, seconds, directory, prefix))
