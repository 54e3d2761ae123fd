// The output of a run that works on its input in two halves at once: the
// first half's bytes go out in order, and the second half's, on a thread of
// its own, ahead of them at the place they belong, where the output takes
// bytes anywhere (a regular file, the null device). Where it does not, or
// no second thread starts, the halves run one after the other on this
// thread, the second's bytes after the first's.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <string_view>

#include "cli/signals.h"
#include "cli/target.h"
#include "cli/worker.h"

namespace qorvane::cli {

// Where the halves run at once and write, each takes all of its memory
// first and writes only once the other has too: a half that cannot get its
// memory (a limit on address space, ulimit -v) then stops both before
// either has written, and the run writes in one pass, which needs less.
class StartTogether {
public:
    explicit StartTogether(bool waits) : waits_(waits) {}
    // This half has its memory: whether both have (false: stop, write nothing).
    bool ready(const std::atomic<bool>& stop);
    // This half found too little memory.
    void shortOfMemory();
    bool waits() const { return waits_; }

private:
    bool waits_;
    std::atomic<int> arrived_ = 0;
    std::atomic<bool> short_ = false;
};

// Runs `first` on this thread and `second` on a thread of its own, each
// called with `stop` (set where either fails, for the other to give up
// early) and `meeting`; where no thread starts, one after the other on this
// thread, with a meeting that waits for no one. The failure of either is
// thrown once both are done, the first half's before the second's.
template <typename First, typename Second>
void runAtOnce(std::atomic<bool>& stop, StartTogether& meeting, First&& first, Second&& second) {
    if (runBoth(
            stop, [] {}, [&] { first(stop, meeting); }, [&] { second(stop, meeting); })) {
        return;
    }
    StartTogether alone(false);
    first(stop, alone);
    second(stop, alone);
}

class HalvesWriter {
public:
    // The second half's bytes belong `secondAt` bytes past where the output
    // stands now. For as long as the writer lives, a signal that ends the
    // run leaves a file written in place holding what went out in order.
    HalvesWriter(Target& output, std::uint64_t secondAt);
    // Without finish(), after a failure or where the halves gave way to one
    // pass: drops what was written ahead (a file written in place keeps
    // what went out in order).
    ~HalvesWriter();
    HalvesWriter(const HalvesWriter&) = delete;
    HalvesWriter& operator=(const HalvesWriter&) = delete;

    // Runs the halves, each called with the run's stop flag, which it
    // checks to give up early, and a StartTogether to be ready at once it
    // holds its memory and before it writes. A failure of either stops the
    // other and is thrown. False where a half found too little memory and
    // nothing went out in order: the caller then works in one pass, which
    // writes it all again.
    template <typename First, typename Second>
    bool run(First&& first, Second&& second);

    // The first half's bytes, in order.
    void writeFirst(std::string_view bytes);
    // The second half's, from its own thread: ahead of the first's, at
    // their place, where the output takes bytes anywhere.
    void writeSecond(std::string_view bytes);

    // After run(): the output goes on past the second half's bytes.
    void finish();

private:
    Target& output_;
    const bool anywhere_;
    const signals::CutOnSignal cut_;
    const std::uint64_t secondAt_;
    std::uint64_t at_;           // where the second half's next bytes go
    bool wroteInOrder_ = false;  // bytes that cannot be taken back
    bool finished_ = false;
};

template <typename First, typename Second>
bool HalvesWriter::run(First&& first, Second&& second) {
    std::atomic<bool> stop = false;
    std::atomic<bool> shortOfMemory = false;
    // A half short of memory stops both, the other one before it writes
    // where it waits at the meeting: the run then gives way to one pass,
    // unless bytes went out in order already.
    const auto guarded = [&shortOfMemory](auto& half) {
        return [&shortOfMemory, &work = half](std::atomic<bool>& stopping, StartTogether& meeting) {
            try {
                work(stopping, meeting);
            } catch (const std::bad_alloc&) {
                shortOfMemory = true;
                meeting.shortOfMemory();
                stopping = true;
            }
        };
    };
    StartTogether meeting(anywhere_);
    if (anywhere_) {
        runAtOnce(stop, meeting, guarded(first), guarded(second));
    } else {
        guarded(first)(stop, meeting);
        guarded(second)(stop, meeting);
    }
    if (shortOfMemory && wroteInOrder_) throw std::bad_alloc();
    return !shortOfMemory;
}

}  // namespace qorvane::cli
