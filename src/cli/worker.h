// A thread that takes a share of a run's work.
#pragma once

#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "cli/signals.h"

namespace qorvane::cli {

// Starts `work` on a thread of its own, which holds back the signals the
// run handles: they reach the main thread, whose handlers and held moments
// (signals::Held) they are meant for.
// No thread (one that is not joinable) where the system gives none (a
// process short of memory, as under ulimit -v, or of threads): the caller
// then does all of the work on its own thread.
template <typename Work>
std::thread startWorker(Work&& work) {
    const signals::Held held;  // the new thread starts with them held, and keeps them so
    try {
        return std::thread(std::forward<Work>(work));
    } catch (const std::system_error&) {
        return std::thread();
    }
}

// Runs `second` on a worker thread while `first` runs on this one, and
// returns true when both are done; false, having run neither, when no
// thread can be started. A failure of either sets `stop`, for the other to
// give up early, and is thrown here (the first half's before the second's)
// once `failing` has run, with both halves ended.
template <typename Failing, typename First, typename Second>
bool runBoth(std::atomic<bool>& stop, Failing&& failing, First&& first, Second&& second) {
    std::exception_ptr failed;
    std::thread other = startWorker([&] {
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

}  // namespace qorvane::cli
