"""The cooler closing on a set point below ambient, at the virtual camera's own thermal
pace: the regulation steps every 2 s of real time, so a faster thermal model would
change the loop it regulates rather than shorten the wait. Run on its own (see
CMakeLists.txt) so that its minutes of waiting overlap the other tests."""
from astropy.io import fits

# The regulation needs about two minutes for five degrees; the limit is an outer one.
SETTLING_PATIENCE = 900.0


def test_cooler_reaches_a_set_point_below_ambient_and_frames_carry_it(server, mono, tmp_path):
    dev = mono.device
    assert mono.has_cooler
    assert server.connect(dev)
    temperature = f"{dev}.CCD_TEMPERATURE.CCD_TEMPERATURE_VALUE"
    state = f"{dev}.CCD_TEMPERATURE._STATE"
    ambient = server.number(temperature)

    target = round(ambient) - 5
    server.set(f"{temperature}={target}")
    server.wait_value(f"{dev}.CCD_COOLER.COOLER_ON", "On")

    def at_set_point():
        snapshot = server.get(temperature, state)
        return snapshot if snapshot.get(state) == "Ok" else None

    snapshot = server.wait_for(at_set_point, f"CCD_TEMPERATURE Ok at {target} C", patience=SETTLING_PATIENCE)
    assert abs(float(snapshot[temperature]) - target) <= 0.5
    assert 0 < server.number(f"{dev}.CCD_COOLER_POWER.CCD_COOLER_VALUE") < 100

    # A frame taken there says where the sensor was and where it was meant to be.
    server.set(f"{dev}.CCD_FRAME.X;Y;WIDTH;HEIGHT=0;0;64;64")
    with fits.open(server.expose(dev, 1, tmp_path, "at-set-point")) as f:
        header = f[0].header
    assert header["SET-TEMP"] == target
    assert abs(header["CCD-TEMP"] - target) <= 1.0
