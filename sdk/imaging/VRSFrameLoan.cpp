/*
 * Gives a lent frame's memory back on destruction, reassignment or Return, through a weak
 * reference that lets a loan outlive its ring.
 */
#include "VRSFrameLoan.h"

#include <utility>

#include "VRSImgBuf.h"

VRSFrameLoan::VRSFrameLoan(PageBuffer memory, uint32_t offset, uint32_t bytes, std::weak_ptr<VRSImgBuf> ring)
    : memory_(std::move(memory)), offset_(offset), bytes_(bytes), ring_(std::move(ring)) {}

VRSFrameLoan::~VRSFrameLoan() {
    Return();
}

VRSFrameLoan& VRSFrameLoan::operator=(VRSFrameLoan&& other) noexcept {
    if (this != &other) {
        // Must come first, while ring_ still names the ring the old memory belongs to.
        Return();
        memory_ = std::move(other.memory_);
        offset_ = std::exchange(other.offset_, 0);
        bytes_ = std::exchange(other.bytes_, 0);
        ring_ = std::move(other.ring_);
    }
    return *this;
}

void VRSFrameLoan::Return() {
    if (!memory_) return;
    if (const std::shared_ptr<VRSImgBuf> ring = ring_.lock()) ring->TakeBack(std::move(memory_));
    // Frees the memory if lock() found the ring gone.
    memory_.reset();
    offset_ = bytes_ = 0;
    ring_.reset();
}
