// vrs-alpaca: the attached Varenstar cameras as network devices.
#include <signal.h>

#include <cstdio>
#include <thread>

#include <httplib.h>

#include "AlpacaServer.h"
#include "CameraMembers.h"
#include "DeviceDirectory.h"
#include "DiscoveryResponder.h"
#include "ServerOptions.h"

using namespace vrs::alpaca;

// Returns 0 after help, version or a normal end, 1 if it cannot listen, 2 for bad arguments.
int main(int argc, char** argv) {
    std::string error;
    const auto options = ServerOptions::parse(argc, argv, error);
    if (!options) {
        fprintf(stderr, "vrs-alpaca: %s\n%s", error.c_str(), ServerOptions::usage());
        return 2;
    }
    if (options->help) {
        fputs(ServerOptions::usage(), stdout);
        return 0;
    }
    if (options->version) {
        printf("vrs-alpaca %s\n", CameraMembers::driverVersion().c_str());
        return 0;
    }

    // The signals are taken by one thread of ours, never delivered to the library's.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Done before main starts its threads, because new threads inherit the mask; sigwait below
    // also needs the signals blocked.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A client that hangs up in mid-reply then causes a write error; by default SIGPIPE would end
    // the process.
    signal(SIGPIPE, SIG_IGN);

    DeviceDirectory devices;
    devices.refresh();
    AlpacaServer api(devices);
    httplib::Server http;
    api.install(http);

    int port = options->port;
    // After this block `port` is the port really bound, with 0 meaning failure on both paths.
    if (port == 0) {
        port = http.bind_to_any_port(options->host);
        if (port < 0) port = 0;
    } else if (!http.bind_to_port(options->host, port)) {
        port = 0;
    }
    if (port == 0) {
        fprintf(stderr, "vrs-alpaca: cannot listen on %s:%d\n", options->host.c_str(), options->port);
        return 1;
    }
    const bool v6 = options->host.find(':') != std::string::npos;
    printf("vrs-alpaca: serving %zu camera(s) on http://%s%s%s:%d/\n", devices.attached().size(),
           v6 ? "[" : "", options->host.c_str(), v6 ? "]" : "", port);

    DiscoveryResponder discovery;
    // Failing to start discovery is not fatal: the cameras can still be reached by address.
    if (options->discovery) {
        if (discovery.start(options->discoveryPort, port, error))
            printf("vrs-alpaca: discovery on UDP port %d\n", discovery.port());
        else
            fprintf(stderr, "vrs-alpaca: no discovery: %s\n", error.c_str());
    }
    // Into a pipe or file stdout is buffered, and main is about to block, so without this the
    // address could stay unseen until the end.
    fflush(stdout);

    std::thread stopper([&] {
        int sig = 0;
        sigwait(&signals, &sig);
        http.stop();
    });
    http.listen_after_bind();
    // listen_after_bind ends only through stop(), so the stopper has run.
    stopper.join();
    // Cameras are disconnected last, once the HTTP server and discovery have stopped, so that no
    // request is still using one.
    discovery.stop();
    for (const auto& camera : devices.all()) camera->disconnect();
    return 0;
}
