// An open file descriptor that closes itself.
#pragma once

#include <unistd.h>

#include <utility>

namespace qorvane::cli {

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { close(); }

    // -1 when it holds none (as open() says a failure).
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

    // Closes it now; ::close's result (0 when it held none), with errno.
    int close() { return fd_ >= 0 ? ::close(std::exchange(fd_, -1)) : 0; }

private:
    int fd_ = -1;
};

}  // namespace qorvane::cli
