// Reads the input from start to end in chunks, the next chunk read on a
// thread of its own while the caller works on the current one: copying a
// file out of the page cache costs about as much as the cipher, and the two
// then take a core each.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "cli/source.h"

namespace qorvane::cli {

class ChunkReader {
public:
    static constexpr std::size_t kChunk = std::size_t{1} << 20;

    explicit ChunkReader(const Source& source);
    ~ChunkReader();
    ChunkReader(const ChunkReader&) = delete;
    ChunkReader& operator=(const ChunkReader&) = delete;

    // The next chunk, empty at the end; the caller may change its bytes
    // until the next call. Throws the Failure that reading met.
    std::span<char> next();

private:
    static constexpr std::size_t kBuffers = 3;

    void readAhead();

    const Source& source_;
    std::size_t chunks_;
    std::vector<std::vector<char>> buffers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t read_ = 0;      // chunks read so far (by the reading thread)
    std::size_t taken_ = 0;     // chunks handed to the caller
    bool stopping_ = false;
    std::exception_ptr error_;  // what stopped the reading thread
    std::thread thread_;
};

}  // namespace qorvane::cli
