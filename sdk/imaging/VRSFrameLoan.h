// A frame lent out of the ring: its memory, taken out of its slot, is the
// holder's until the loan ends, when it goes back to the ring as the memory of
// a later exchange (or is freed, if the ring is gone or keeps one already).
#pragma once

#include <cstdint>
#include <memory>

#include "PageBuffer.h"

class VRSImgBuf;

class VRSFrameLoan {
  public:
    VRSFrameLoan() = default;
    // `bytes` of pixels from `offset` in `memory`, which came out of `ring`.
    VRSFrameLoan(PageBuffer memory, uint32_t offset, uint32_t bytes, std::weak_ptr<VRSImgBuf> ring);
    ~VRSFrameLoan();
    VRSFrameLoan(VRSFrameLoan&& other) noexcept = default;
    VRSFrameLoan& operator=(VRSFrameLoan&& other) noexcept;
    VRSFrameLoan(const VRSFrameLoan&) = delete;
    VRSFrameLoan& operator=(const VRSFrameLoan&) = delete;

    const unsigned char* Pixels() const { return memory_ ? memory_.get() + offset_ : nullptr; }
    uint32_t Bytes() const { return bytes_; }
    explicit operator bool() const { return bool(memory_); }
    // Ends the loan now.
    void Return();

  private:
    PageBuffer memory_;
    uint32_t offset_ = 0, bytes_ = 0;
    std::weak_ptr<VRSImgBuf> ring_;
};
