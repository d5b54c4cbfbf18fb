"""A set point the cooler cannot reach is reported, by the rule vrs cool uses: the drive
at full power for a minute with the sensor no longer cooling. The regulation takes
minutes to get there whatever the thermal model's pace, so this runs beside the
other tests, on a camera of its own."""
from indi_client import PATIENCE


def test_a_set_point_out_of_reach_is_reported(server, mono):
    dev = mono.device
    assert server.connect(dev)
    temperature = f"{dev}.CCD_TEMPERATURE.CCD_TEMPERATURE_VALUE"
    server.wait_for(lambda: server.number(temperature) is not None, "a temperature")
    # Far below anything the cooler reaches from the room: at full power the sensor
    # settles, and the property says so.
    server.set(f"{temperature}=-40")
    server.wait_value(f"{dev}.CCD_COOLER.COOLER_ON", "On")
    server.wait_for(lambda: server.value(f"{dev}.CCD_TEMPERATURE._STATE") == "Alert",
                    "CCD_TEMPERATURE Alert at an unreachable set point", patience=5 * PATIENCE)
    assert server.number(f"{dev}.CCD_COOLER_POWER.CCD_COOLER_VALUE") >= 95
    assert server.number(temperature) > -39
    # The cooler switched off ends the alert: there is no set point to reach.
    server.set(f"{dev}.CCD_COOLER.COOLER_OFF=On")
    server.wait_value(f"{dev}.CCD_TEMPERATURE._STATE", "Idle")
