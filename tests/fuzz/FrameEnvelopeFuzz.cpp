// A transfer as it lands in a ring slot, whatever the camera sent: the envelope
// check decides, and what it publishes is read back within the slot.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "VRSImgBuf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    // The first bytes choose the frame size and the flags; the rest is the transfer.
    const unsigned frameBytes = 1 + (unsigned(data[0]) | unsigned(data[1]) << 8) % 4096;
    const bool acceptProblematic = data[2] & 1;
    data += 3;
    size -= 3;
    VRSImgBuf ring(frameBytes);
    for (unsigned round = 0; round < VRSImgBuf::kSlots + 1; ++round) {
        unsigned char* slot = ring.IdleBufGet();
        if (!slot) break;
        const size_t copied = size < ring.SlotSize() ? size : ring.SlotSize();
        std::memcpy(slot, data, copied);
        // The received length may claim more than arrived, or more than the slot.
        const unsigned claimed = unsigned(copied) + (round == 1 ? 16 : 0);
        const VRSRingInsert result = ring.ImgBufInsert(claimed, acceptProblematic);
        if (std::strcmp(VRSRingInsertName(result), "unknown") == 0) std::abort();
        if (result != VRSRingInsert::Published) continue;
        // The payload, between the 12-byte head and the 4-byte tail.
        unsigned length = 0;
        const unsigned char* payload = ring.ImgBufGet(length, 0);
        if (payload != slot + VRSImgBuf::kPayloadOffset || length + VRSImgBuf::kEnvelope != claimed)
            std::abort();
        if (length) {
            volatile unsigned char sink = payload[length - 1];
            (void)sink;
        }
        ring.ImgBufDel();
    }
    return 0;
}
