/*
 * Copies bytes between this process and the one pid_ names, and reports success only when the
 * system call moved the full length asked for.
 */
#include "ClientMemory.h"

#include <sys/uio.h>
#include <umockdev.h>

#include <cstring>
#include <vector>

namespace vrs::sim {

bool ClientMemory::read(uint64_t address, void* to, size_t length) const {
    iovec local{to, length}, remote{reinterpret_cast<void*>(address), length};
    return process_vm_readv(pid_, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(length);
}

bool ClientMemory::write(uint64_t address, const void* from, size_t length) const {
    iovec local{const_cast<void*>(from), length}, remote{reinterpret_cast<void*>(address), length};
    return process_vm_writev(pid_, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(length);
}

bool ClientMemory::write(std::initializer_list<Piece> pieces) const {
    iovec local[8], remote[8];
    size_t n = 0, total = 0;
    for (const Piece& p : pieces) {
        // The arrays hold eight pieces; a ninth fails the call before anything is written.
        if (n == 8) return false;
        local[n] = {const_cast<void*>(p.from), p.length};
        remote[n] = {reinterpret_cast<void*>(p.address), p.length};
        total += p.length;
        ++n;
    }
    // A short count returns false, yet some of the pieces may already be written.
    return process_vm_writev(pid_, local, n, remote, n, 0) == static_cast<ssize_t>(total);
}

// An address that cannot be read in pid_ counts as not owned, just like differing bytes.
bool ClientMemory::owns(const UMockdevIoctlData* resolved) const {
    std::vector<uint8_t> bytes(resolved->data_len);
    return read(resolved->client_addr, bytes.data(), bytes.size()) &&
           memcmp(bytes.data(), resolved->data, bytes.size()) == 0;
}

}  // namespace vrs::sim
