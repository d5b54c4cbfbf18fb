"""The driver offers the standard CCD properties that INDI's own CCD simulator offers,
save those that need hardware the cameras do not have."""
from indi_client import IndiClient, IndiServer

SIMULATOR = "CCD Simulator"
NOT_OFFERED = {
    # A second sensor for guiding: the cameras have one sensor.
    "GUIDER_ABORT_EXPOSURE", "GUIDER_BINNING", "GUIDER_COMPRESSION", "GUIDER_EXPOSURE", "GUIDER_FRAME",
    "GUIDER_FRAME_TYPE", "GUIDER_INFO",
    # A filter wheel: not part of the cameras.
    "FILTER_NAME", "FILTER_SLOT",
    # The simulator's own sky and optics, and its frames read from a directory.
    "EQUATORIAL_PE", "SIM_FOCUSING", "SIMULATOR_SETTINGS", "SIMULATE_BAYER", "CCD_DIRECTORY_LOCATION",
    "CCD_DIRECTORY_TOGGLE",
}
# Offered by models with an ST4 port only; the colour model compared here has none.
ST4_ONLY = {"TELESCOPE_TIMED_GUIDE_NS", "TELESCOPE_TIMED_GUIDE_WE"}


def property_names(client, device):
    return {key.split(".")[1] for key in client.get(f"{device}.*.*", wait=3)}


def test_every_standard_ccd_property_of_the_simulator_is_offered(server, colour, tmp_path):
    simulator = IndiServer(["indi_simulator_ccd"], tmp_path / "simulator-home")
    try:
        sim = IndiClient(simulator.port)
        sim.wait_devices([SIMULATOR])
        assert sim.connect(SIMULATOR)
        expected = property_names(sim, SIMULATOR)
    finally:
        simulator.stop()
    assert server.connect(colour.device)
    offered = property_names(server, colour.device)
    assert "CCD_EXPOSURE" in expected and "CCD_CFA" in offered
    missing = expected - offered - NOT_OFFERED - (set() if colour.has_st4 else ST4_ONLY)
    assert not missing, f"not offered: {sorted(missing)}"
