"""Every client through a camera that leaves the bus in each phase of its use and comes
back: the table of clients and phases. Each case is a vrs-virtual of its own, whose
camera leaves at the phase and comes back when the client's script says so."""
import os
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
PHASES = ["open", "init", "exposure", "long-exposure", "video", "cooling"]
# A host plug-in has no video, and a one-shot host command no cooling to interrupt.
APPLICABLE = {
    "vrs": PHASES,
    "python": PHASES,
    "indi": PHASES,
    "x2-host": ["open", "init", "exposure", "long-exposure"],
}
CLIENT = os.environ["HOTPLUG_CLIENT"]


@pytest.mark.parametrize("phase", APPLICABLE[CLIENT])
def test_the_client_recovers_from_a_departure(phase, tmp_path):
    command = [os.environ["VRS_VIRTUAL_BIN"], "--no-noise", "--thermal-speed", "100",
               "--camera", "Merrow 455M PRO", "--serial", "VSHOT00001", "--replug", f"{phase}:release",
               "--camera", "Kalmi 462M", "--serial", "VSWIT00001",
               "--", sys.executable, os.path.join(HERE, "hotplug_client.py"), CLIENT, phase, str(tmp_path)]
    r = subprocess.run(command, capture_output=True, text=True, timeout=900)
    assert r.returncode == 0, r.stdout + r.stderr
