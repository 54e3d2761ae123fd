/*
 * Coordinates a run's two halves. StartTogether holds each half until both arrive, and counts a
 * half that is short of memory as arrived, so the other does not wait for it. HalvesWriter sends
 * the first half's bytes in order and the second's from secondAt onward, or in order where the
 * target cannot write anywhere.
 */
#include "cli/halves_writer.h"

#include <thread>

namespace qorvane::cli {

bool StartTogether::ready(const std::atomic<bool>& stop) {
    if (!waits_) return true;
    ++arrived_;
    while (arrived_ < 2 && !stop) std::this_thread::yield();
    return !short_;
}

void StartTogether::shortOfMemory() {
    short_ = true;
    ++arrived_;
}

HalvesWriter::HalvesWriter(Target& output, std::uint64_t secondAt)
    : output_(output),
      anywhere_(output.writesAnywhere()),
      cut_(output.dropWrittenAheadOnSignal()),
      secondAt_(secondAt),
      at_(secondAt) {}

HalvesWriter::~HalvesWriter() {
    if (!finished_) output_.dropWrittenAhead();
}

void HalvesWriter::writeFirst(std::string_view bytes) {
    wroteInOrder_ = wroteInOrder_ || !bytes.empty();
    output_.write(bytes);
}

void HalvesWriter::writeSecond(std::string_view bytes) {
    if (anywhere_) {
        output_.writeAt(at_, bytes);
    } else {
        wroteInOrder_ = wroteInOrder_ || !bytes.empty();
        output_.write(bytes);
    }
    // Advances in both modes, so finish() skips exactly the second half's length.
    at_ += bytes.size();
}

void HalvesWriter::finish() {
    if (anywhere_) output_.skip(at_ - secondAt_);
    finished_ = true;
}

}  // namespace qorvane::cli
