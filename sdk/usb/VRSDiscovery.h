// Discovery: walks libusb's device list and records the attached cameras of the
// model table, each with the USB path text that finds the device again.
#pragma once

#include <cstdint>

#include "VRSProductTable.h"

struct libusb_device;

struct vrs_model_entry {
    uint16_t vendorID;
    uint16_t productID;
    char name[30];
};

struct vrs_dev_info {
    uint16_t vendorID;
    uint16_t productID;
    char path[256];
    char modelName[256];
};

// Number of cameras recorded (at most vrs::kMaxCameras; later ones are left out), -2 when
// libusb cannot be initialised, -4 when the device list cannot be had.
int cyusb_list_vrs_cameras();
// The record of the last run at `position`, or null.
const vrs_dev_info* get_vrs_dev_info(int position);
// "vid:pid:bus:address" then ":port" per port, in lower-case hex groups of at
// least four digits. The caller frees the text with free().
char* make_path(libusb_device* device);
const char* get_vrs_usb_error(int code);

// The model table as discovery rebuilt it at the start of its last run.
const vrs_model_entry* vrs_model_table(int* count);
