// Memory for an input that comes through a pipe: reserved up front as one
// stretch of addresses, taken by the system page by page as it is written,
// in huge pages where the system offers them without stalling, so that it
// never has to be moved as it grows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace qorvane::cli {

// How much of a piped input is kept in memory: an eighth of what the machine
// has, or of what the process may use (its cgroup's limit, ulimit -v), and
// never less than 16 MiB.
std::size_t memoryForInput();

// The memory limit of the process's cgroup, from what /proc/self/cgroup
// says (`groups`) and the cgroup file systems under `root` (/sys/fs/cgroup):
// version 2's memory.max, version 1's memory.limit_in_bytes under
// root/memory; the least of the group's and those of the groups above it,
// which limit all below them. UINT64_MAX where none is set.
std::uint64_t cgroupMemoryLimit(const std::string& root, std::string_view groups);

// Whether asking for huge pages costs no wait, by the setting in
// /sys/kernel/mm/transparent_hugepage/defrag (the chosen word in brackets):
// "defer" and "never" hand out a free huge page or a small one at once,
// the others may first compact memory in the faulting thread.
bool hugePagesWithoutStall(std::string_view defrag);

class ReservedMemory {
public:
    ReservedMemory() = default;
    // Reserves `capacity` bytes; holds none when the system refuses.
    explicit ReservedMemory(std::size_t capacity);
    ReservedMemory(ReservedMemory&& other) noexcept { *this = std::move(other); }
    ReservedMemory& operator=(ReservedMemory&& other) noexcept {
        if (this != &other) {
            release();
            mapped_ = std::exchange(other.mapped_, nullptr);
            mappedSize_ = std::exchange(other.mappedSize_, 0);
            data_ = std::exchange(other.data_, nullptr);
            capacity_ = std::exchange(other.capacity_, 0);
            populated_ = std::exchange(other.populated_, 0);
        }
        return *this;
    }
    ReservedMemory(const ReservedMemory&) = delete;
    ReservedMemory& operator=(const ReservedMemory&) = delete;
    ~ReservedMemory() { release(); }

    char* data() const { return data_; }
    std::size_t capacity() const { return capacity_; }
    bool valid() const { return data_ != nullptr; }

    // Asks the system to hand over the pages up to `size` bytes now, a
    // stretch at a time ahead of where they are written: taken one fault at
    // a time, on a virtual machine, they cost twice as long.
    void populateUpTo(std::size_t size);

    // Gives the memory back to the system now.
    void release();

private:
    void* mapped_ = nullptr;  // what was reserved, from a little before data_
    std::size_t mappedSize_ = 0;
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t populated_ = 0;
};

}  // namespace qorvane::cli
