#include "InfoCommand.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "CameraHandle.h"
#include "CameraSelector.h"
#include "FitsWriter.h"
#include "ImageSettings.h"

namespace vrs::cli {

namespace {

std::string valueText(_VRSValueType type, const _VRSConfigValue& v) {
    char text[64];
    switch (type) {
        case VRS_VALUE_DOUBLE:
            std::snprintf(text, sizeof text, "%g", v.floatValue);
            break;
        case VRS_VALUE_BOOL:
            return v.boolValue == VRS_TRUE ? "true" : "false";
        default:
            std::snprintf(text, sizeof text, "%" PRId64, v.intValue);
            break;
    }
    return text;
}

const char* typeName(_VRSValueType type) {
    switch (type) {
        case VRS_VALUE_DOUBLE:
            return "double";
        case VRS_VALUE_BOOL:
            return "bool";
        default:
            return "int";
    }
}

const char* yesNo(_VRSBool b) {
    return b == VRS_TRUE ? "yes" : "no";
}

void printProperties(const _VRSCameraProperties& p) {
    std::printf("Camera %d: %.256s\n", p.cameraID, p.modelName);
    std::printf("  serial number   %.64s\n", p.serialNumber);
    std::printf("  sensor          %.32s, %d x %d pixels of %.2f um, %d-bit\n", p.sensorName, p.maxWidth,
                p.maxHeight, p.pixelSize, p.bitDepth);
    const auto bayer = FitsWriter::bayerName(p.bayerPattern);
    std::printf("  colour          %s%s%s\n", yesNo(p.isColor), bayer ? ", " : "",
                bayer ? bayer->c_str() : "");
    std::printf("  cooler          %s\n", yesNo(p.hasCooler));
    std::printf("  ST4 port        %s\n", yesNo(p.hasST4Port));
    std::printf("  hardware bin    %s\n", yesNo(p.hasHardwareBin));
    std::string bins;
    for (int i = 0; i < 8 && p.bins[i] != 0; ++i) {
        if (!bins.empty()) bins += ' ';
        bins += std::to_string(p.bins[i]);
    }
    std::printf("  bins            %s\n", bins.c_str());
    std::string formats;
    for (int i = 0; i < 8 && p.imageFormats[i] != VRS_FORMAT_END; ++i)
        formats += std::string(formats.empty() ? "" : " ") + ImageSettings::formatName(p.imageFormats[i]);
    std::printf("  formats         %s\n", formats.c_str());
    std::printf("  USB             %s, product ID 0x%04x, path %.256s\n", p.isUSB3 ? "USB3" : "USB2",
                p.productID, p.usbPath);
    if (p.userCustomID[0]) std::printf("  custom ID       %.16s\n", p.userCustomID);
}

Status printControls(int id) {
    int count = 0;
    if (const _VRSErrorCode rc = VRSGetConfigsCount(id, &count); rc != VRS_OK)
        return Status::sdk("VRSGetConfigsCount", rc);
    std::printf("Controls (%d):\n", count);
    std::printf("  %-3s %-24s %-6s %-6s %12s %12s %12s %12s\n", "id", "name", "type", "access", "min", "max",
                "default", "current");
    for (int i = 0; i < count; ++i) {
        _VRSConfigAttributes a;
        if (const _VRSErrorCode rc = VRSGetConfigAttributes(id, i, &a); rc != VRS_OK)
            return Status::sdk("VRSGetConfigAttributes", rc);
        _VRSConfigValue current{};
        _VRSBool isAuto = VRS_FALSE;
        const _VRSErrorCode rc = VRSGetConfig(id, a.configID, &current, &isAuto);
        // One unreadable control should not hide the others.
        std::string now =
            rc == VRS_OK ? valueText(a.valueType, current) : std::string("? (") + VRSGetErrorString(rc) + ")";
        if (rc == VRS_OK && isAuto == VRS_TRUE) now += " (auto)";
        std::string access = a.isWritable == VRS_TRUE ? "rw" : "r";
        if (a.isAutoSupported == VRS_TRUE) access += ",auto";
        std::printf("  %-3d %-24.64s %-6s %-6s %12s %12s %12s %12s\n", int(a.configID), a.name,
                    typeName(a.valueType), access.c_str(), valueText(a.valueType, a.minValue).c_str(),
                    valueText(a.valueType, a.maxValue).c_str(),
                    valueText(a.valueType, a.defaultValue).c_str(), now.c_str());
    }
    return Status::success();
}

Status printSensorModes(int id) {
    int count = 0;
    if (const _VRSErrorCode rc = VRSGetSensorModeCount(id, &count); rc != VRS_OK)
        return Status::sdk("VRSGetSensorModeCount", rc);
    if (count == 0) {
        std::printf("Sensor modes: none\n");
        return Status::success();
    }
    int current = -1;
    if (const _VRSErrorCode rc = VRSGetSensorMode(id, &current); rc != VRS_OK)
        return Status::sdk("VRSGetSensorMode", rc);
    std::printf("Sensor modes (%d):\n", count);
    for (int i = 0; i < count; ++i) {
        _VRSSensorModeInfo info;
        if (const _VRSErrorCode rc = VRSGetSensorModeInfo(id, i, &info); rc != VRS_OK)
            return Status::sdk("VRSGetSensorModeInfo", rc);
        std::printf("  %c %d %-12.64s %.128s\n", i == current ? '*' : ' ', i, info.name, info.description);
    }
    return Status::success();
}

Status printPresets(int id) {
    int gainHdr = 0, gainHcg = 0, gainUnity = 0, gainLrn = 0, offHdr = 0, offHcg = 0, offUnity = 0,
        offLrn = 0;
    if (const _VRSErrorCode rc = VRSGetGainsAndOffsets(id, &gainHdr, &gainHcg, &gainUnity, &gainLrn, &offHdr,
                                                       &offHcg, &offUnity, &offLrn);
        rc != VRS_OK)
        return Status::sdk("VRSGetGainsAndOffsets", rc);
    std::printf("Gain and offset presets:\n");
    std::printf("  %-24s gain %5d  offset %5d\n", "highest dynamic range", gainHdr, offHdr);
    std::printf("  %-24s gain %5d  offset %5d\n", "high conversion gain", gainHcg, offHcg);
    std::printf("  %-24s gain %5d  offset %5d\n", "unity gain", gainUnity, offUnity);
    std::printf("  %-24s gain %5d  offset %5d\n", "lowest read noise", gainLrn, offLrn);
    return Status::success();
}

}  // namespace

Status InfoCommand::run(const std::string& camera) {
    _VRSCameraProperties props;
    if (Status st = CameraSelector::resolve(camera, props); !st.ok()) return st;
    CameraHandle handle(props.cameraID);
    if (Status st = handle.open(); !st.ok()) return st;

    printProperties(props);
    int firmware = 0, fpga = 0, fpgaBuild = 0, fpgaSub = 0;
    if (VRSGetCameraFWAndFPGAVer(handle.id(), &firmware, &fpga, &fpgaBuild, &fpgaSub) == VRS_OK)
        std::printf("  firmware        %d, FPGA %d (sub-version %d, build %d)\n", firmware, fpga, fpgaSub,
                    fpgaBuild);
    Status st = printControls(handle.id());
    if (st.ok()) st = printSensorModes(handle.id());
    if (st.ok()) st = printPresets(handle.id());
    std::fflush(stdout);
    return st;
}

}  // namespace vrs::cli
