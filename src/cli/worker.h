// A thread that takes a share of a run's work.
#pragma once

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

}  // namespace qorvane::cli
