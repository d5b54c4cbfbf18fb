/*
 * Looks up the unit in which a control's value is shown, as a fixed text that the caller must not
 * free.
 */
#include "ControlUnits.h"

namespace vrs::cli {

const char* ControlUnits::of(_VRSConfig control) {
    switch (control) {
        // Exposure has two controls with different units: 2 s is 2000000 in this one and 2 in the
        // next.
        case VRS_EXPOSURE:
            return "us";
        case VRS_EXP_SEC:
            return "s";
        case VRS_AUTOEXP_MAX_EXP_MS:
            return "ms";
        case VRS_GAIN:
        case VRS_AUTOEXP_MAX_GAIN:
            return "0.1 dB";
        case VRS_WB_R:
        case VRS_WB_G:
        case VRS_WB_B:
            return "0.01 dB";
        case VRS_TEMPERATURE:
        case VRS_TARGET_TEMP:
            return "C";
        case VRS_E_PER_ADU:
            return "e-/ADU";
        case VRS_COOL_POWER_PERC:
        case VRS_LENS_HEATER_POWER_PERC:
        case VRS_FAN_POWER_PERC:
        case VRS_USB_BANDWIDTH_LIMIT:
            return "%";
        case VRS_FRAME_LIMIT:
            return "fps";
        case VRS_OFFSET:
            return "steps";
        default:
            // Null means no unit is known, so test it before printing.
            return nullptr;
    }
}

}  // namespace vrs::cli
