/*
 * Plays a register program to a sensor over USB, blocking the calling thread for each pause row.
 */
#include "VRSSensorRow.h"

#include <chrono>
#include <thread>

#include "VRSLog.h"
#include "VRSUsb.h"

bool VRSSensorRow::WriteProgram(VRSUsb& usb, std::span<const VRSSensorRow> rows) {
    bool all = true;
    int failed = 0;
    for (const VRSSensorRow& row : rows) {
        if (row.reg == kPause) {
            std::this_thread::sleep_for(std::chrono::milliseconds(row.value));
        } else if (!usb.Fx3ImgSenWrite(row.reg, row.value)) {
            // Only the first failure gets its own warning, so a sensor that has stopped answering
            // does not fill the log.
            if (failed++ == 0)
                VRS_LOG(Warning, Sensor, "program write 0x%04x = 0x%04x failed", unsigned(row.reg),
                        unsigned(row.value));
            all = false;
        }
    }
    VRS_LOG(Debug, Sensor, "program of %zu rows written%s", rows.size(), all ? "" : " with failures");
    return all;
}
