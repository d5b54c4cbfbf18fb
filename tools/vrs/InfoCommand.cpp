/*
 * Reports what a camera is and how it is set, as text or as one JSON object. The camera is opened
 * first, because everything but the properties is read from the open device. The text form prints
 * as it reads, so after a failure the sections already printed stay on the output. The JSON form
 * is gathered in memory and printed at the very end, so a failure prints no partial document. Both
 * forms pick the field of a control's value by its declared type.
 */
#include "InfoCommand.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "CameraHandle.h"
#include "CameraJson.h"
#include "CameraSelector.h"
#include "ControlUnits.h"
#include "FitsWriter.h"
#include "ImageFormatNames.h"
#include "ImageSettings.h"

namespace vrs::cli {

namespace {

// Only the field that matches the type is read, and a type not listed is shown as an integer. %g
// keeps six significant digits, so 0.1 stays 0.1 but 1234567 would show as 1.23457e+06.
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

// The cases must match those in valueText and jsonValue, or the type shown would not fit the value
// beside it.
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
    // The precisions in these formats limit how many bytes are read from the SDK's text fields,
    // whether or not a terminator comes first.
    std::printf("Camera %d: %.256s\n", p.cameraID, p.modelName);
    std::printf("  serial number   %.64s\n", p.serialNumber);
    std::printf("  sensor          %.32s, %d x %d pixels of %.2f um, %d-bit\n", p.sensorName, p.maxWidth,
                p.maxHeight, p.pixelSize, p.bitDepth);
    // A null name drops the comma along with it, leaving just yes or no.
    const char* bayer = client::ImageFormatNames::bayerName(p.bayerPattern);
    std::printf("  colour          %s%s%s\n", yesNo(p.isColor), bayer ? ", " : "", bayer ? bayer : "");
    std::printf("  cooler          %s\n", yesNo(p.hasCooler));
    std::printf("  ST4 port        %s\n", yesNo(p.hasST4Port));
    std::printf("  hardware bin    %s\n", yesNo(p.hasHardwareBin));
    std::string bins;
    // The list ends at the first zero or after eight entries, since a full list has no room for a
    // zero. Bins of 1, 2, 4, 0 print as "1 2 4". The formats below are walked the same way, with
    // their own end mark.
    for (int i = 0; i < 8 && p.bins[i] != 0; ++i) {
        if (!bins.empty()) bins += ' ';
        bins += std::to_string(p.bins[i]);
    }
    std::printf("  bins            %s\n", bins.c_str());
    std::string formats;
    for (int i = 0; i < 8 && p.imageFormats[i] != VRS_FORMAT_END; ++i)
        formats +=
            std::string(formats.empty() ? "" : " ") + client::ImageFormatNames::formatName(p.imageFormats[i]);
    std::printf("  formats         %s\n", formats.c_str());
    std::printf("  USB             %s, product ID 0x%04x, path %.256s\n", p.isUSB3 ? "USB3" : "USB2",
                p.productID, p.usbPath);
    if (p.userCustomID[0]) std::printf("  custom ID       %.16s\n", p.userCustomID);
}

Status printControls(int id) {
    int count = 0;
    // The loop below depends on this count, so failing to get it ends the report, as does failing
    // to read a control's attributes.
    if (const _VRSErrorCode rc = VRSGetConfigsCount(id, &count); rc != VRS_OK)
        return Status::sdk("VRSGetConfigsCount", rc);
    std::printf("Controls (%d):\n", count);
    std::printf("  %-3s %-24s %-6s %-6s %12s %12s %12s %12s  %s\n", "id", "name", "type", "access", "min",
                "max", "default", "current", "unit");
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
        // The flag is meaningful only if the read succeeded; a failed one shows a question mark
        // and the SDK's error text instead.
        if (rc == VRS_OK && isAuto == VRS_TRUE) now += " (auto)";
        std::string access = a.isWritable == VRS_TRUE ? "rw" : "r";
        if (a.isAutoSupported == VRS_TRUE) access += ",auto";
        const char* unit = ControlUnits::of(a.configID);
        std::printf("  %-3d %-24.64s %-6s %-6s %12s %12s %12s %12s", int(a.configID), a.name,
                    typeName(a.valueType), access.c_str(), valueText(a.valueType, a.minValue).c_str(),
                    valueText(a.valueType, a.maxValue).c_str(),
                    valueText(a.valueType, a.defaultValue).c_str(), now.c_str());
        // Without a unit the format has no conversion in it, and printf ignores the extra
        // argument, so the null pointer is never read as text.
        std::printf(unit ? "  %s\n" : "\n", unit);
    }
    return Status::success();
}

Status printSensorModes(int id) {
    int count = 0;
    if (const _VRSErrorCode rc = VRSGetSensorModeCount(id, &count); rc != VRS_OK)
        return Status::sdk("VRSGetSensorModeCount", rc);
    // Having no modes is normal and counts as success; the current mode is then not asked for.
    if (count == 0) {
        std::printf("Sensor modes: none\n");
        return Status::success();
    }
    // Starts at -1, which no index in the loop equals, so the star can only come from what the SDK
    // reports.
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
    // The SDK fills the four gains first and then the four offsets, each in the same order of
    // presets. A failure here fails the text report, while the JSON form just leaves the presets
    // out.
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

// Keeps the JSON type true to the control: a switch becomes true or false and not 1 or 0, and a
// type not listed is written as an integer.
void jsonValue(JsonWriter& json, const char* key, _VRSValueType type, const _VRSConfigValue& v) {
    switch (type) {
        case VRS_VALUE_DOUBLE:
            json.value(key, v.floatValue);
            break;
        case VRS_VALUE_BOOL:
            json.value(key, v.boolValue == VRS_TRUE);
            break;
        default:
            json.value(key, static_cast<long long>(v.intValue));
            break;
    }
}

// Only the control count and the control attributes can fail this form. Other readings that fail
// are left out or written as null, so one missing feature does not cost the caller the rest.
Status jsonInfo(int id, const _VRSCameraProperties& props) {
    JsonWriter json;
    json.beginObject();
    CameraJson::properties(json, props);
    int firmware = 0, fpga = 0, fpgaBuild = 0, fpgaSub = 0;
    // The whole firmware object is absent if the versions cannot be read.
    if (VRSGetCameraFWAndFPGAVer(id, &firmware, &fpga, &fpgaBuild, &fpgaSub) == VRS_OK)
        json.beginObject("firmware")
            .value("firmware", firmware)
            .value("fpga", fpga)
            .value("fpgaSubVersion", fpgaSub)
            .value("fpgaBuild", fpgaBuild)
            .endObject();
    int count = 0;
    if (const _VRSErrorCode rc = VRSGetConfigsCount(id, &count); rc != VRS_OK)
        return Status::sdk("VRSGetConfigsCount", rc);
    json.beginArray("controls");
    for (int i = 0; i < count; ++i) {
        _VRSConfigAttributes a;
        if (const _VRSErrorCode rc = VRSGetConfigAttributes(id, i, &a); rc != VRS_OK)
            return Status::sdk("VRSGetConfigAttributes", rc);
        // strnlen stops at the end of each array, so a text that fills its array without a
        // terminator is not read past it.
        json.beginObject()
            .value("id", int(a.configID))
            .value("name", std::string(a.name, strnlen(a.name, sizeof a.name)))
            .value("description", std::string(a.description, strnlen(a.description, sizeof a.description)))
            .value("type", typeName(a.valueType));
        // Written as null rather than left out, so that every control has the key.
        if (const char* unit = ControlUnits::of(a.configID))
            json.value("unit", unit);
        else
            json.null("unit");
        json.value("writable", a.isWritable == VRS_TRUE).value("auto", a.isAutoSupported == VRS_TRUE);
        jsonValue(json, "min", a.valueType, a.minValue);
        jsonValue(json, "max", a.valueType, a.maxValue);
        jsonValue(json, "default", a.valueType, a.defaultValue);
        _VRSConfigValue current{};
        _VRSBool isAuto = VRS_FALSE;
        // If the read fails, "current" is null and "currentAuto" is missing, because there is no
        // flag to report.
        if (VRSGetConfig(id, a.configID, &current, &isAuto) == VRS_OK) {
            jsonValue(json, "current", a.valueType, current);
            json.value("currentAuto", isAuto == VRS_TRUE);
        } else {
            json.null("current");
        }
        json.endObject();
    }
    json.endArray();
    int modes = 0, currentMode = -1;
    VRSGetSensorModeCount(id, &modes);
    // Asked for only when there are modes. If it fails and leaves -1 in place, no mode is marked
    // as current.
    if (modes > 0) VRSGetSensorMode(id, &currentMode);
    json.beginArray("sensorModes");
    for (int i = 0; i < modes; ++i) {
        _VRSSensorModeInfo info;
        // An unreadable mode is skipped, but the others keep their SDK index, so the indices in
        // the array may have gaps.
        if (VRSGetSensorModeInfo(id, i, &info) != VRS_OK) continue;
        json.beginObject()
            .value("index", i)
            .value("name", std::string(info.name, strnlen(info.name, sizeof info.name)))
            .value("description",
                   std::string(info.description, strnlen(info.description, sizeof info.description)))
            .value("current", i == currentMode)
            .endObject();
    }
    json.endArray();
    int g[4] = {}, o[4] = {};
    // Each position in the two arrays is one preset, and the names below must stay in the order of
    // the SDK's arguments.
    if (VRSGetGainsAndOffsets(id, &g[0], &g[1], &g[2], &g[3], &o[0], &o[1], &o[2], &o[3]) == VRS_OK) {
        const char* names[4] = {"highestDynamicRange", "highConversionGain", "unityGain", "lowestReadNoise"};
        json.beginObject("presets");
        for (int i = 0; i < 4; ++i)
            json.beginObject(names[i]).value("gain", g[i]).value("offset", o[i]).endObject();
        json.endObject();
    }
    // This endObject closes the outermost object, opened at the start, so the text is complete
    // only now.
    std::printf("%s\n", json.endObject().text().c_str());
    std::fflush(stdout);
    return Status::success();
}

}  // namespace

Status InfoCommand::run(const std::string& camera, bool json) {
    _VRSCameraProperties props;
    if (Status st = CameraSelector::resolve(camera, props); !st.ok()) return st;
    CameraHandle handle(props);
    if (Status st = handle.open(); !st.ok()) return st;
    // Decided before anything is printed, so the JSON output is not mixed with report text.
    if (json) return jsonInfo(handle.id(), props);

    printProperties(props);
    int firmware = 0, fpga = 0, fpgaBuild = 0, fpgaSub = 0;
    // A camera that does not give its versions just lacks this line; the report goes on.
    if (VRSGetCameraFWAndFPGAVer(handle.id(), &firmware, &fpga, &fpgaBuild, &fpgaSub) == VRS_OK)
        std::printf("  firmware        %d, FPGA %d (sub-version %d, build %d)\n", firmware, fpga, fpgaSub,
                    fpgaBuild);
    // Each section runs only if the one before succeeded, and the first failure becomes the
    // command's status. The flush happens either way, so what was printed before the failure still
    // comes out.
    Status st = printControls(handle.id());
    if (st.ok()) st = printSensorModes(handle.id());
    if (st.ok()) st = printPresets(handle.id());
    std::fflush(stdout);
    return st;
}

}  // namespace vrs::cli
