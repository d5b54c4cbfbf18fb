/*
 * Sends a register program row by row, sleeping at pause rows.
 */
#include "VRSSensorRow.h"

#include <chrono>
#include <thread>

#include "VRSUsb.h"

bool VRSSensorRow::WriteProgram(VRSUsb& usb, std::span<const VRSSensorRow> rows) {
    // The write stands before && all in the loop, so an earlier failure cannot skip it.
    bool all = true;
    for (const VRSSensorRow& row : rows) {
        if (row.reg == kPause)
            std::this_thread::sleep_for(std::chrono::milliseconds(row.value));
        else
            all = usb.Fx3ImgSenWrite(row.reg, row.value) && all;
    }
    return all;
}
