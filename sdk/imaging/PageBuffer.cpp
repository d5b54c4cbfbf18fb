/*
 * Owns a zero-filled block of pages mapped from the kernel, which moves from object to object and
 * is unmapped by its last holder.
 */
#include "PageBuffer.h"

#include <sys/mman.h>

#include <new>
#include <utility>

PageBuffer::PageBuffer(std::size_t bytes) {
    // mmap rejects a length of 0, so an empty buffer maps nothing.
    if (bytes == 0) return;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<unsigned char*>(p);
    size_ = bytes;
}

PageBuffer::~PageBuffer() {
    reset();
}

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
    if (this != &other) {
        reset();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void PageBuffer::reset() {
    // munmap needs the mapped length, so size_ is cleared afterwards.
    if (data_) munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}
