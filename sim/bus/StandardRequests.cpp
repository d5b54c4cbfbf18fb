/*
 * Chooses the reply to each standard control request from the descriptor set and the halt flag the
 * caller passes in. answer() splits on direction, then on request code and recipient, and hands
 * descriptor reads to descriptor(). No state is kept here: an accepted OUT request is only
 * acknowledged, so whoever tracks the halt asks clearsHalt() and setsHalt() whether a request
 * changes it.
 */
#include "StandardRequests.h"

namespace vrs::sim {
namespace {

enum : uint8_t {
    kGetStatus = 0x00,
    kClearFeature = 0x01,
    kSetFeature = 0x03,
    kGetDescriptor = 0x06,
    kGetConfiguration = 0x08,
    kSetConfiguration = 0x09,
    kGetInterface = 0x0A,
    kSetInterface = 0x0B,
    kSetSel = 0x30,
    kSetIsochDelay = 0x31,
};
enum : uint8_t { kToDevice = 0, kToInterface = 1, kToEndpoint = 2 };
constexpr uint16_t kEndpointHalt = 0;

uint8_t recipient(const SetupPacket& s) {
    return s.bmRequestType & 0x1F;
}
bool isIn(const SetupPacket& s) {
    return s.bmRequestType & 0x80;
}
// The direction bit takes part in the comparison: 0x81 matches, 0x01 does not.
bool isBulkEndpoint(const SetupPacket& s) {
    return (s.wIndex & 0xFF) == UsbDescriptors::kBulkInEndpoint;
}

ControlReply ack(std::vector<uint8_t> data = {}) {
    return {ControlReply::Status::Ack, std::move(data)};
}
ControlReply stall() {
    return {ControlReply::Status::Stall, {}};
}

}  // namespace

bool StandardRequests::clearsHalt(const SetupPacket& s) {
    return isStandard(s) && recipient(s) == kToEndpoint && s.bRequest == kClearFeature &&
           s.wValue == kEndpointHalt && isBulkEndpoint(s);
}

bool StandardRequests::setsHalt(const SetupPacket& s) {
    return isStandard(s) && recipient(s) == kToEndpoint && s.bRequest == kSetFeature &&
           s.wValue == kEndpointHalt && isBulkEndpoint(s);
}

// Replies carry the whole descriptor; wLength is not applied here. wValue holds the type in its
// high byte and the index in the low one, so 0x0302 asks for string 2.
ControlReply StandardRequests::descriptor(const SetupPacket& s) const {
    const uint8_t type = s.wValue >> 8, index = s.wValue & 0xFF;
    switch (type) {
        case 1:
            return ack(descriptors_.device());
        case 2:
            return index == 0 ? ack(descriptors_.configuration()) : stall();
        case 3: {
            auto str = descriptors_.string(index);
            return str ? ack(std::move(*str)) : stall();
        }
        case 0x0F:
            return descriptors_.bos().empty() ? stall() : ack(descriptors_.bos());
        default:
            return stall();
    }
}

ControlReply StandardRequests::answer(const SetupPacket& s, bool bulkHalted) const {
    const uint8_t to = recipient(s);
    // Masking off the direction bit lets both 0x00 and 0x80 count as endpoint zero, while the bulk
    // endpoint needs its exact address.
    const bool endpointKnown = (s.wIndex & 0x7F) == 0 || isBulkEndpoint(s);
    if (isIn(s)) {
        switch (s.bRequest) {
            case kGetStatus:
                // Bit 0 of the first status byte is the halt. Endpoint zero reports 0 even while
                // the bulk endpoint is halted.
                if (to == kToEndpoint)
                    return endpointKnown ? ack({uint8_t(isBulkEndpoint(s) && bulkHalted), 0}) : stall();
                return to == kToDevice || (to == kToInterface && s.wIndex == 0) ? ack({0, 0}) : stall();
            case kGetDescriptor:
                return to == kToDevice ? descriptor(s) : stall();
            case kGetConfiguration:
                return to == kToDevice ? ack({1}) : stall();
            case kGetInterface:
                return to == kToInterface && s.wIndex == 0 ? ack({0}) : stall();
            default:
                return stall();
        }
    }
    switch (s.bRequest) {
        case kClearFeature:
        case kSetFeature:
            return to != kToEndpoint || endpointKnown ? ack() : stall();
        case kSetConfiguration:
            // Accepts 0 (unconfigured) and 1, the value in the configuration descriptor; 2 stalls.
            return to == kToDevice && s.wValue <= 1 ? ack() : stall();
        case kSetInterface:
            return to == kToInterface && s.wIndex == 0 && s.wValue == 0 ? ack() : stall();
        case kSetSel:
        case kSetIsochDelay:
            return to == kToDevice ? ack() : stall();
        default:
            return stall();
    }
}

}  // namespace vrs::sim
