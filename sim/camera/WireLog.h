// Every control request the camera saw, in order, with its data stage and outcome.
#pragma once

#include <vector>

#include "../bus/UsbDevice.h"

namespace vrs::sim {

// One control request as seen on the wire, with its data stage: the OUT payload,
// or the IN reply as sent.
struct ControlRecord {
    SetupPacket setup;
    std::vector<uint8_t> data;
    ControlReply::Status status = ControlReply::Status::Ack;
};

class WireLog {
  public:
    void append(ControlRecord record) { records_.push_back(std::move(record)); }
    const std::vector<ControlRecord>& records() const { return records_; }
    void clear() { records_.clear(); }

  private:
    std::vector<ControlRecord> records_;
};

}  // namespace vrs::sim
