// A plain libusb client for the launcher test: knows nothing of the virtual bus.
// Lists the cameras of vendor 0xA0A0 and checks that there are N of them, each with
// a path and a serial of its own. Usage: vrs_simbus_probe --expect N
#include <libusb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

int main(int argc, char** argv) {
    int expect = 1;
    for (int i = 1; i + 1 < argc; ++i)
        if (!strcmp(argv[i], "--expect")) expect = atoi(argv[++i]);
    libusb_context* ctx = nullptr;
    if (libusb_init(&ctx) != 0) return 1;
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(ctx, &list);
    std::set<std::string> paths, serials;
    int found = 0;
    bool ok = n >= 0;
    for (ssize_t i = 0; i < n; ++i) {
        libusb_device_descriptor d{};
        if (libusb_get_device_descriptor(list[i], &d) != 0 || d.idVendor != 0xA0A0) continue;
        ++found;
        char path[64];
        int len = snprintf(path, sizeof path, "%04x:%04x:%04x:%04x", d.idVendor, d.idProduct,
                           libusb_get_bus_number(list[i]), libusb_get_device_address(list[i]));
        uint8_t ports[8];
        const int np = libusb_get_port_numbers(list[i], ports, sizeof ports);
        for (int k = 0; k < np; ++k) len += snprintf(path + len, sizeof path - len, ":%04x", ports[k]);
        unsigned char serial[64] = "", product[64] = "";
        libusb_device_handle* h = nullptr;
        if (libusb_open(list[i], &h) != 0 || libusb_claim_interface(h, 0) != 0) {
            ok = false;
        } else {
            if (libusb_get_string_descriptor_ascii(h, d.iSerialNumber, serial, sizeof serial) <= 0)
                ok = false;
            if (d.iProduct) libusb_get_string_descriptor_ascii(h, d.iProduct, product, sizeof product);
            libusb_release_interface(h, 0);
        }
        if (h) libusb_close(h);
        printf("%s speed %d serial %s product \"%s\"\n", path, libusb_get_device_speed(list[i]), serial,
               product);
        ok &= paths.insert(path).second;
        ok &= serials.insert(reinterpret_cast<char*>(serial)).second;
    }
    if (n >= 0) libusb_free_device_list(list, 1);
    libusb_exit(ctx);
    ok &= found == expect;
    printf("%d camera(s), expected %d: %s\n", found, expect, ok ? "OK" : "FAIL");
    return ok ? 0 : 1;
}
