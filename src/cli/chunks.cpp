#include "cli/chunks.h"

#include <algorithm>

#include "values/buffer.h"

namespace qorvane::cli {

namespace {

std::size_t sizeOf(const Source& source, std::size_t chunk) {
    const std::uint64_t rest = source.size() - std::min<std::uint64_t>(source.size(), std::uint64_t{chunk} * ChunkReader::kChunk);
    return static_cast<std::size_t>(std::min<std::uint64_t>(rest, ChunkReader::kChunk));
}

}  // namespace

ChunkReader::ChunkReader(const Source& source)
    : source_(source), chunks_(static_cast<std::size_t>((source.size() + kChunk - 1) / kChunk)) {
    const std::size_t buffers = std::min(kBuffers, std::max<std::size_t>(chunks_, 1));
    for (std::size_t i = 0; i < buffers; ++i) buffers_.emplace_back(sizeOf(source, i));
    // One chunk needs no second thread.
    if (chunks_ > 1) thread_ = std::thread(&ChunkReader::readAhead, this);
}

ChunkReader::~ChunkReader() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void ChunkReader::readAhead() {
    for (std::size_t chunk = 0; chunk < chunks_; ++chunk) {
        {
            // The buffer of chunk k is free once the caller has moved past chunk k - kBuffers.
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || chunk < taken_ + buffers_.size() - 1 || chunk == 0; });
            if (stopping_) return;
        }
        std::vector<char>& buffer = buffers_[chunk % buffers_.size()];
        buffer.resize(sizeOf(source_, chunk));
        try {
            source_.read(std::uint64_t{chunk} * kChunk, buffer.data(), buffer.size());
        } catch (...) {
            const std::lock_guard lock(mutex_);
            error_ = std::current_exception();
            changed_.notify_all();
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            read_ = chunk + 1;
        }
        changed_.notify_all();
    }
}

std::span<char> ChunkReader::next() {
    if (taken_ == chunks_) return {};
    std::vector<char>& buffer = buffers_[taken_ % buffers_.size()];
    if (!thread_.joinable()) {
        source_.read(0, buffer.data(), buffer.size());
    } else {
        std::unique_lock lock(mutex_);
        // The previous chunk is the caller's no more: its buffer may be read into.
        changed_.wait(lock, [&] { return read_ > taken_ || error_; });
        if (read_ <= taken_) std::rethrow_exception(error_);
    }
    {
        const std::lock_guard lock(mutex_);
        ++taken_;
    }
    changed_.notify_all();
    return {buffer.data(), buffer.size()};
}

}  // namespace qorvane::cli
