// A zeroed buffer mapped straight from the system in whole pages and unmapped when
// freed. Frame slots are large and come and go with every camera initialisation:
// through malloc they stay with the allocator whenever the program around the SDK
// tunes it to keep large blocks, and every page is touched to zero it. Mapped, a
// slot costs only the pages a frame writes, and all of them go back at once.
// Buffers of 2 MiB or more are asked for in large pages where the system offers
// them (they come as the frame writes them, 2 MiB at a time).
#pragma once

#include <cstddef>

class PageBuffer {
  public:
    PageBuffer() = default;
    // Raises std::bad_alloc when the system refuses the mapping.
    explicit PageBuffer(std::size_t bytes);
    ~PageBuffer();
    PageBuffer(PageBuffer&& other) noexcept;
    PageBuffer& operator=(PageBuffer&& other) noexcept;
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;

    unsigned char* get() const { return data_; }
    std::size_t size() const { return size_; }
    explicit operator bool() const { return data_ != nullptr; }
    void reset();

  private:
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};
