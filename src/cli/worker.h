// A thread that takes a share of a run's work, and where a run is split for it.
#pragma once

#include <pthread.h>
#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <new>
#include <utility>

#include "cli/signals.h"
#include "cli/source.h"

namespace qorvane::cli {

// Runs `work` on a thread of its own, which holds back the signals the run
// handles: they reach the main thread, whose handlers and held moments
// (signals::Held) they are meant for. The thread runs on a stack of its own
// that goes back to the system once it is joined: the C library keeps the
// stacks of ended threads for threads to come, and under a limit on address
// space (ulimit -v) the 8 MiB it kept left a run that gives up its halves
// too little for the one pass after them.
// No thread (not joinable()) where the system gives none (a process short of
// memory, as under ulimit -v, or of threads): the caller then does all of
// the work on its own thread.
class Worker {
public:
    template <typename Work>
    explicit Worker(Work&& work) {
        try {
            work_ = std::forward<Work>(work);
        } catch (const std::bad_alloc&) {
            return;
        }
        start();
    }
    ~Worker() { join(); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    bool joinable() const { return started_; }
    void join();

private:
    void start();

    // Room for the work's frames (a few kilobytes) many times over, and a
    // page below it that stops a run past its end.
    static constexpr std::size_t kStack = std::size_t{1} << 20, kGuard = std::size_t{4} << 10;

    std::function<void()> work_;
    pthread_t thread_{};
    bool started_ = false;
    void* stack_ = MAP_FAILED;
};

inline void Worker::start() {
    stack_ = ::mmap(nullptr, kStack + kGuard, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack_ == MAP_FAILED) return;
    ::mprotect(stack_, kGuard, PROT_NONE);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, static_cast<char*>(stack_) + kGuard, kStack);
    const signals::Held held;  // the new thread starts with them held, and keeps them so
    started_ = ::pthread_create(
                   &thread_, &attributes,
                   [](void* self) -> void* {
                       static_cast<Worker*>(self)->work_();
                       return nullptr;
                   },
                   this) == 0;
    pthread_attr_destroy(&attributes);
    if (!started_) {
        ::munmap(stack_, kStack + kGuard);
        stack_ = MAP_FAILED;
    }
}

inline void Worker::join() {
    if (started_) ::pthread_join(thread_, nullptr);
    started_ = false;
    if (stack_ != MAP_FAILED) ::munmap(stack_, kStack + kGuard);
    stack_ = MAP_FAILED;
}

// Runs `second` on a worker thread while `first` runs on this one, and
// returns true when both are done; false, having run neither, when no
// thread can be started. A failure of either sets `stop`, for the other to
// give up early, and is thrown here (the first half's before the second's)
// once `failing` has run, with both halves ended.
template <typename Failing, typename First, typename Second>
bool runBoth(std::atomic<bool>& stop, Failing&& failing, First&& first, Second&& second) {
    std::exception_ptr failed;
    Worker other([&] {
        try {
            second();
        } catch (...) {
            failed = std::current_exception();
            stop = true;
        }
    });
    if (!other.joinable()) return false;
    try {
        first();
    } catch (...) {
        stop = true;
        other.join();
        failing();
        throw;
    }
    other.join();
    if (failed) {
        failing();
        std::rethrow_exception(failed);
    }
    return true;
}

// Where an input is best split so that its halves are worked on at once:
// near its middle, or 0 where one pass is as quick (one core to run on, an
// input so short that a thread costs more than it gives, or one spooled to
// a temporary file).
std::uint64_t splitPoint(const Source& input);

}  // namespace qorvane::cli
