// Direct access to the memory of the process whose URBs are served, so that payload
// moves with one process_vm_readv/writev instead of umockdev's socket round trips.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

typedef struct _UMockdevIoctlData UMockdevIoctlData;

namespace vrs::sim {

class ClientMemory {
  public:
    explicit ClientMemory(pid_t pid) : pid_(pid) {}

    void setPid(pid_t pid) { pid_ = pid; }
    bool read(uint64_t address, void* to, size_t length) const;
    bool write(uint64_t address, const void* from, size_t length) const;
    struct Piece {
        uint64_t address;
        const void* from;
        size_t length;
    };
    // Several small writes in one system call.
    bool write(std::initializer_list<Piece> pieces) const;
    // Whether the client of `resolved` is this process: its bytes at the client
    // address are the ones umockdev fetched through the socket.
    bool owns(const UMockdevIoctlData* resolved) const;

  private:
    std::atomic<pid_t> pid_;
};

}  // namespace vrs::sim
