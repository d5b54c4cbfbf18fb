/*
 * Finds the supported cameras on the USB bus through libusb and keeps them in static tables that
 * the accessors read. A listing rebuilds the model table, matches each device's vendor and product
 * ID against it, and records the name and path of every match up to the camera limit, without
 * opening a device. Until the first listing both counts are 0, so lookups find nothing. The
 * accessors hand out pointers into these tables, and the next listing overwrites what they show.
 */
#include "VRSDiscovery.h"

#include <libusb.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DeviceStrings.h"
#include "VRSLog.h"
#include "VRSProductTable.h"

namespace {

// Sized from the product table itself, so a product added there fits without a change here.
std::array<vrs_model_entry, vrs::kProducts.size()> modelTable;
int modelCount = 0;
std::array<vrs_dev_info, vrs::kMaxCameras> devInfo;
int devCount = 0;

void rebuildModelTable() {
    int n = 0;
    for (const auto& m : vrs::kProducts) {
        vrs_model_entry& e = modelTable[n++];
        e.vendorID = vrs::kVendorId;
        e.productID = m.productId;
        std::memset(e.name, 0, sizeof e.name);
        std::memcpy(e.name, m.name.data(), std::min(m.name.size(), sizeof e.name));
        // A name that fills the whole field loses its last character to the NUL.
        e.name[sizeof e.name - 1] = 0;
    }
    modelCount = n;
}

const vrs_model_entry* findModel(uint16_t vid, uint16_t pid) {
    for (int i = 0; i < modelCount; ++i)
        if (modelTable[i].vendorID == vid && modelTable[i].productID == pid) return &modelTable[i];
    return nullptr;
}

// Copies a C text into a fixed field: zero-filled, at most the field, last byte zero.
template <size_t N>
void setField(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    // Null text leaves the field empty. strncpy writes no NUL when the text fills the field, which
    // is why the last byte is set afterwards.
    if (text) std::strncpy(field, text, N);
    field[N - 1] = 0;
}

}  // namespace

// Returns the number of cameras listed, -2 if libusb cannot start or -4 if the bus cannot be
// listed. Both failures return before devCount is reset, so the records of the previous listing
// stay readable.
int cyusb_list_vrs_cameras() {
    rebuildModelTable();
    libusb_context* ctx = nullptr;
    if (libusb_init(&ctx) < 0) {
        std::printf("Error in initializing libusb library...\n");
        VRS_LOG(Error, Registry, "libusb cannot be initialised: no camera can be listed");
        return -2;
    }
    VRSLog::Instance().AttachLibusb(ctx);
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(ctx, &list);
    if (n < 0) {
        std::printf("Error in enumerating devices error: %s...\n", libusb_error_name(int(n)));
        VRS_LOG(Error, Registry, "the bus cannot be listed: %s", libusb_error_name(int(n)));
        libusb_exit(ctx);
        return -4;
    }
    devCount = 0;
    for (ssize_t i = 0; i < n; ++i) {
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(list[i], &desc) < 0) continue;
        const vrs_model_entry* model = findModel(desc.idVendor, desc.idProduct);
        if (!model) continue;
        const int rc = libusb_get_device_descriptor(list[i], &desc);
        if (rc < 0) {
            std::printf("libusb_get_device_descriptor failed, error: %s...\n", libusb_error_name(rc));
            VRS_LOG(Warning, Registry, "a device's descriptor cannot be read: %s", libusb_error_name(rc));
            continue;
        }
        // Tested before the record is taken, so devInfo is never written past its end. Leaving by
        // break still reaches the clean-up below.
        if (devCount == vrs::kMaxCameras) {
            VRS_LOG(Warning, Registry, "more than %d cameras on the bus: the others are not listed",
                    vrs::kMaxCameras);
            break;
        }
        vrs_dev_info& rec = devInfo[devCount];
        rec.vendorID = desc.idVendor;
        rec.productID = desc.idProduct;
        setField(rec.modelName, model->name);
        // make_path allocates the text; setField copies it, so it is freed at once.
        char* path = make_path(list[i]);
        setField(rec.path, path);
        std::free(path);
        VRS_LOG(Debug, Registry, "listed %s (0x%04x:0x%04x) at %s", model->name, unsigned(desc.idVendor),
                unsigned(desc.idProduct), rec.path);
        ++devCount;
    }
    // The 1 also drops the list's reference to each device, so no list entry may be used after
    // this. It has to come before libusb_exit, which ends the context the devices belong to.
    libusb_free_device_list(list, 1);
    libusb_exit(ctx);
    return devCount;
}

// Valid positions run from 0 to devCount - 1; others give null. The record belongs to the table
// and must not be freed.
const vrs_dev_info* get_vrs_dev_info(int position) {
    if (position < 0 || position >= devCount) return nullptr;
    return &devInfo[position];
}

// The caller owns the returned text and releases it with free(). The bus number, address and ports
// tell apart two cameras of the same model. The descriptor starts zeroed, so a failed read gives
// IDs of 0.
char* make_path(libusb_device* device) {
    libusb_device_descriptor desc{};
    libusb_get_device_descriptor(device, &desc);
    uint8_t ports[DeviceStrings::kMaxPorts];
    const int count = libusb_get_port_numbers(device, ports, sizeof ports);
    char buf[DeviceStrings::kPathSize];
    DeviceStrings::FormatPath(buf, desc.idVendor, desc.idProduct, libusb_get_bus_number(device),
                              libusb_get_device_address(device), ports, count);
    return strdup(buf);
}

// The cases follow libusb's error codes -1 to -12; any other value, 0 included, gives the last
// text. The listing's own -2 and -4 have different meanings and do not belong here. The texts are
// constants that end in a newline.
const char* get_vrs_usb_error(int code) {
    switch (code) {
        case -1:
            return "Input/output error\n";
        case -2:
            return "Invalid parameter\n";
        case -3:
            return "Access denied (insufficient permissions)\n";
        case -4:
            return "No such device. Disconnected...?\n";
        case -5:
            return "Entity not found\n";
        case -6:
            return "Resource busy\n";
        case -7:
            return "Operation timed out\n";
        case -8:
            return "Overflow\n";
        case -9:
            return "Pipe error\n";
        case -10:
            return "System call interrupted, ( due to signal ? )\n";
        case -11:
            return "Insufficient memory\n";
        case -12:
            return "Operation not supported/implemented\n";
        default:
            return "Unknown internal error\n";
    }
}

// `count` may be null. Before the first listing it receives 0, though the returned pointer is
// already valid.
const vrs_model_entry* vrs_model_table(int* count) {
    if (count) *count = modelCount;
    return modelTable.data();
}
