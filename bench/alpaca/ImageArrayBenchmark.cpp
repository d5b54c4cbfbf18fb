// imagearray over loopback for one full 61-megapixel frame: the server's ImageBytes and
// JSON replies, each read whole by a client that keeps nothing, beside the limit of the
// link: the same bytes as ImageBytes sent from a file with sendfile(). Run it under
// vrs-virtual, which gives it the camera the frame comes from:
//
//   vrs-virtual --no-noise --camera "Merrow 455M PRO" -- vrs_alpaca_bench
//
// Bytes per second are of what went over the connection.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "AlpacaServer.h"
#include "DeviceDirectory.h"

namespace {

using namespace vrs::alpaca;

struct Rig {
    DeviceDirectory devices;
    AlpacaServer api{devices};
    httplib::Server http;
    std::thread serving;
    int port = 0;
    std::string camera;  // "/api/v1/camera/N"
    size_t imageBytes = 0;

    bool start() {
        devices.refresh();
        const auto attached = devices.attached();
        if (attached.empty()) return false;
        camera = "/api/v1/camera/" + std::to_string(attached.front()->deviceNumber());
        api.install(http);
        port = http.bind_to_any_port("127.0.0.1");
        serving = std::thread([this] { http.listen_after_bind(); });
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(600, 0);
        if (!c.Put(camera + "/connected", "Connected=True", "application/x-www-form-urlencoded"))
            return false;
        if (!c.Put(camera + "/startexposure", "Duration=0.001&Light=True",
                   "application/x-www-form-urlencoded"))
            return false;
        for (;;) {
            auto r = c.Get(camera + "/imageready");
            if (!r) return false;
            if (r->body.find("\"Value\":true") != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    ~Rig() {
        http.stop();
        if (serving.joinable()) serving.join();
    }
};

Rig* gRig = nullptr;

// Reads one reply whole and keeps only its length.
size_t download(bool imageBytes) {
    httplib::Client c("127.0.0.1", gRig->port);
    c.set_read_timeout(600, 0);
    size_t got = 0;
    httplib::Headers headers;
    if (imageBytes) headers.emplace("Accept", "application/imagebytes");
    auto r = c.Get((gRig->camera + "/imagearray").c_str(), headers, [&](const char*, size_t n) {
        got += n;
        return true;
    });
    return r && r->status == 200 ? got : 0;
}

void BM_ImageBytes(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) bytes += download(true);
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["MB per frame"] = double(bytes) / double(state.iterations()) / 1e6;
}

void BM_Json(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) bytes += download(false);
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["MB per frame"] = double(bytes) / double(state.iterations()) / 1e6;
}

// The same number of bytes as an ImageBytes reply, from a file, by sendfile(): what the
// loopback link carries at best, with no work per pixel at all.
void BM_RawSendfile(benchmark::State& state) {
    const size_t size = 44 + size_t(9576) * 6388 * 2;
    char path[] = "/tmp/vrs-alpaca-bench-XXXXXX";
    const int file = mkstemp(path);
    unlink(path);
    if (file < 0 || ftruncate(file, off_t(size)) != 0) {
        state.SkipWithError("no scratch file");
        return;
    }
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    listen(listener, 4);
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        while (!stop) {
            const int s = accept(listener, nullptr, nullptr);
            if (s < 0) break;
            off_t at = 0;
            while (size_t(at) < size && sendfile(s, file, &at, size - size_t(at)) > 0) {
            }
            close(s);
        }
    });
    std::vector<char> sink(1 << 20);
    size_t bytes = 0;
    for (auto _ : state) {
        const int c = socket(AF_INET, SOCK_STREAM, 0);
        connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ssize_t n;
        while ((n = read(c, sink.data(), sink.size())) > 0) bytes += size_t(n);
        close(c);
    }
    stop = true;
    shutdown(listener, SHUT_RDWR);
    close(listener);
    sender.join();
    close(file);
    state.SetBytesProcessed(int64_t(bytes));
}

BENCHMARK(BM_ImageBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Json)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_RawSendfile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Rig rig;
    if (!rig.start()) {
        fprintf(stderr, "vrs_alpaca_bench: no camera to take a frame with; run it under vrs-virtual\n");
        return 1;
    }
    gRig = &rig;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
