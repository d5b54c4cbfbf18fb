/*
 * Writes one camera's SDK properties as members of a JSON object that the caller has already begun
 * and will end. Fixed-size text fields pass through textOf, and the bin and format lists become
 * arrays. Values the camera cannot supply are written as null, so the keys stay the same for each
 * camera.
 */
#include "CameraJson.h"

#include <cmath>
#include <cstring>
#include <string>

#include "FitsWriter.h"
#include "ImageFormatNames.h"
#include "ImageSettings.h"

namespace vrs::cli {

namespace {

// The length is bounded by the field's size, so a text that fills its array without a terminator
// is not read past its end.
std::string textOf(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

}  // namespace

void CameraJson::properties(JsonWriter& json, const _VRSCameraProperties& p) {
    json.value("id", p.cameraID)
        .value("model", textOf(p.modelName, sizeof p.modelName))
        .value("serial", textOf(p.serialNumber, sizeof p.serialNumber))
        .value("sensor", textOf(p.sensorName, sizeof p.sensorName))
        .value("width", p.maxWidth)
        .value("height", p.maxHeight)
        // Single precision in the SDK: four decimals are all it holds.
        .value("pixelSizeUm", std::round(p.pixelSize * 1e4) / 1e4)
        .value("bitDepth", p.bitDepth)
        .value("colour", p.isColor == VRS_TRUE);
    if (const char* bayer = client::ImageFormatNames::bayerName(p.bayerPattern))
        json.value("bayerPattern", bayer);
    else
        json.null("bayerPattern");
    json.value("cooler", p.hasCooler == VRS_TRUE)
        .value("st4", p.hasST4Port == VRS_TRUE)
        .value("hardwareBin", p.hasHardwareBin == VRS_TRUE);
    json.beginArray("bins");
    // The list stops at the first 0 or after eight entries: 1, 2, 4, 0 gives [1, 2, 4]. Array
    // elements have no key, hence the null name.
    for (int i = 0; i < 8 && p.bins[i] != 0; ++i) json.value(nullptr, p.bins[i]);
    json.endArray();
    json.beginArray("formats");
    for (int i = 0; i < 8 && p.imageFormats[i] != VRS_FORMAT_END; ++i)
        json.value(nullptr, client::ImageFormatNames::formatName(p.imageFormats[i]));
    json.endArray();
    // An unopenable camera has neither serial nor speed; null says so.
    const bool opened = p.serialNumber[0] != 0;
    json.value("openable", opened);
    if (opened)
        json.value("usb3", p.isUSB3 == VRS_TRUE);
    else
        json.null("usb3");
    json.value("productId", p.productID)
        .value("usbPath", textOf(p.usbPath, sizeof p.usbPath))
        .value("customId", textOf(p.userCustomID, sizeof p.userCustomID));
}

}  // namespace vrs::cli
