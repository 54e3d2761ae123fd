// A thread that takes a share of a run's work.
#pragma once

#include <atomic>
#include <exception>
#include <thread>
#include <utility>

#include "cli/signals.h"

namespace qorvane::cli {

// Starts `work` on a thread of its own, which holds back the signals the
// run handles: they reach the main thread, whose handlers and held moments
// (signals::Held) they are meant for.
template <typename Work>
std::thread startWorker(Work&& work) {
    const signals::Held held;  // the new thread starts with them held, and keeps them so
    return std::thread(std::forward<Work>(work));
}

// Runs `second` on a worker thread while `first` runs on this one, and
// returns when both are done. A failure of either sets `stop`, for the other
// to give up early, and is thrown here: the first half's before the second's.
template <typename First, typename Second>
void runBoth(std::atomic<bool>& stop, First&& first, Second&& second) {
    std::exception_ptr failed;
    std::thread other = startWorker([&] {
        try {
            second();
        } catch (...) {
            failed = std::current_exception();
            stop = true;
        }
    });
    try {
        first();
    } catch (...) {
        stop = true;
        other.join();
        throw;
    }
    other.join();
    if (failed) std::rethrow_exception(failed);
}

}  // namespace qorvane::cli
