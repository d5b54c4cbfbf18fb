#include "PageBuffer.h"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace {

// The size of one large page on x86-64 and on aarch64 with 4 KiB base pages.
constexpr std::size_t kLargePage = std::size_t{2} << 20;

}  // namespace

PageBuffer::PageBuffer(std::size_t bytes) {
    if (bytes == 0) return;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    // A frame slot is written whole, frame after frame: in large pages its first
    // frame takes one fault per 2 MiB instead of one per 4 KiB, the copy out of it
    // misses the TLB far less often, and the kernel, which writes every transfer
    // into it, looks up and holds one page where it held 512 (61 MP video from
    // the virtual camera ran about a third faster so). Only advice: where the
    // system keeps large pages off it is ignored, and the buffer works the same.
    if (bytes >= kLargePage) madvise(p, bytes, MADV_HUGEPAGE);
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
