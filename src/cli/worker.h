// A thread that takes a share of a run's work.
#pragma once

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

}  // namespace qorvane::cli
