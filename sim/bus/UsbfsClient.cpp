/*
 * Moves one open file's URBs between its in-flight queues and `done`. A URB taken out singly
 * belongs to the caller, who must queue it again.
 */
#include "UsbfsClient.h"

#include <umockdev.h>

#include <algorithm>

namespace vrs::sim {

UsbfsClient::UsbfsClient(UMockdevIoctlClient* client)
    : client_(GObjectRef<UMockdevIoctlClient>::share(client)) {}

std::optional<Urb> UsbfsClient::takeInFlight(uint64_t address) {
    for (auto* queue : {&bulk, &held}) {
        auto it =
            std::find_if(queue->begin(), queue->end(), [&](const Urb& u) { return u.address == address; });
        if (it == queue->end()) continue;
        Urb urb = std::move(*it);
        queue->erase(it);
        return urb;
    }
    return std::nullopt;
}

// Bulk URBs reach `done` ahead of held control ones, and each queue keeps its submission order.
void UsbfsClient::endInFlight(int status) {
    for (auto* queue : {&bulk, &held}) {
        for (Urb& u : *queue) {
            u.status = status;
            done.push_back(std::move(u));
        }
        queue->clear();
    }
}

}  // namespace vrs::sim
