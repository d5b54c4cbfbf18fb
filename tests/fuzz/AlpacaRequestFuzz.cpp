// Any bytes a network client may send as one connection's requests, through the HTTP
// library's parser and every rule of the server: nothing crashes, reads past a buffer
// or answers without a status line. The served camera is listed but cannot be opened,
// so every member runs its checks and none reaches a device.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <httplib.h>

#include "AlpacaServer.h"
#include "DeviceDirectory.h"

namespace {

class MemoryStream : public httplib::Stream {
  public:
    MemoryStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool is_readable() const override { return at_ < size_; }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override {
        const size_t n = std::min(size, size_ - at_);
        std::memcpy(ptr, data_ + at_, n);
        at_ += n;
        return ssize_t(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        written_.append(ptr, std::min<size_t>(size, 4096 - std::min<size_t>(4096, written_.size())));
        return ssize_t(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 40000;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 11111;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

    const std::string& written() const { return written_; }
    bool consumed() const { return at_ >= size_; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    std::string written_;
};

class FuzzedServer : public httplib::Server {
  public:
    using httplib::Server::process_request;
};

std::vector<_VRSCameraProperties> oneCamera() {
    _VRSCameraProperties p{};
    std::strcpy(p.modelName, "Merrow 455M PRO");
    std::strcpy(p.serialNumber, "VS4553000001");
    std::strcpy(p.sensorName, "IMX455");
    p.cameraID = 15;  // no camera sits there: opening it fails at once
    p.maxWidth = 9576;
    p.maxHeight = 6388;
    p.bitDepth = 16;
    p.bins[0] = 1;
    p.bins[1] = 2;
    p.imageFormats[0] = VRS_RAW16;
    p.imageFormats[1] = VRS_FORMAT_END;
    p.bayerPattern = VRS_BAYER_MONO;
    return {p};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vrs::alpaca::DeviceDirectory devices(oneCamera);
    static vrs::alpaca::AlpacaServer api(devices);
    static FuzzedServer* http = [] {
        auto* s = new FuzzedServer;
        api.install(*s);
        devices.refresh();
        return s;
    }();
    MemoryStream stream(data, size);
    // A connection's requests one after another, as keep-alive gives them.
    for (int requests = 0; requests < 8 && !stream.consumed(); ++requests) {
        const size_t before = stream.written().size();
        bool closed = false;
        const bool ok = http->process_request(stream, false, closed, nullptr);
        // Every request that was read is answered, with a status line.
        if (stream.written().size() > before && stream.written().compare(before, 5, "HTTP/") != 0)
            std::abort();
        if (!ok || closed) break;
    }
    return 0;
}
