/*
 * Keeps a password in a heap buffer that Secret owns alone, and overwrites bytes as they stop
 * being part of it: when it grows, trims, clears, is move-assigned or is destroyed. adopt copies a
 * std::string in and wipes that string's whole buffer.
 */
#include "cli/secret.h"

#include <strings.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace qorvane::cli {

void wipe(char* data, std::size_t size) {
    if (data != nullptr) ::explicit_bzero(data, size);
}

void keepMemoryPrivate() {
    // Zeroed limits set both the soft and hard core size to 0.
    const struct rlimit none {};
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

Secret Secret::adopt(std::string& from) {
    Secret secret;
    secret.append(from);
    // Covers bytes past size(), e.g. "abc" in a 15-byte buffer wipes all 15.
    from.resize(from.capacity());  // the whole buffer, and past a short string's end
    wipe(from.data(), from.size());
    from.clear();
    return secret;
}

Secret::Secret(Secret&& other) noexcept
    : data_(std::move(other.data_)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

Secret& Secret::operator=(Secret&& other) noexcept {
    if (this != &other) {
        // The buffer being replaced is wiped before it is freed.
        clear();
        data_ = std::move(other.data_);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

void Secret::append(std::string_view bytes) {
    if (size_ + bytes.size() > capacity_) {
        // From empty, appending 10 gives max(64,0,10)=64; at 60 of 64, appending 10 gives 128.
        const std::size_t capacity = std::max<std::size_t>({64, 2 * capacity_, size_ + bytes.size()});
        std::unique_ptr<char[]> larger(new char[capacity]);
        if (size_ > 0) std::memcpy(larger.get(), data_.get(), size_);
        wipe(data_.get(), capacity_);
        data_ = std::move(larger);
        capacity_ = capacity;
    }
    if (!bytes.empty()) std::memcpy(data_.get() + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
}

void Secret::removePrefix(std::size_t count) {
    count = std::min(count, size_);
    // Ranges overlap, so memmove; size 10, count 3 moves bytes 3..9 to 0..6, then removeSuffix
    // wipes 7..9.
    std::memmove(data_.get(), data_.get() + count, size_ - count);
    removeSuffix(count);
}

void Secret::removeSuffix(std::size_t count) {
    count = std::min(count, size_);
    size_ -= count;
    wipe(data_.get() + size_, count);
}

void Secret::clear() {
    // The buffer and capacity_ stay, so a later append reuses them.
    wipe(data_.get(), capacity_);
    size_ = 0;
}

}  // namespace qorvane::cli
