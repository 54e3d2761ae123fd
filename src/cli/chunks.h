// Reads the input from start to end in chunks of a megabyte, into one
// buffer that is used again for every chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cli/source.h"

namespace qorvane::cli {

class ChunkReader {
public:
    static constexpr std::size_t kChunk = std::size_t{1} << 20;

    explicit ChunkReader(const Source& source) : source_(source) {}

    // The next chunk, empty at the end; the caller may change its bytes
    // until the next call. Throws the Failure that reading met.
    std::span<char> next();

private:
    const Source& source_;
    std::uint64_t offset_ = 0;
    std::vector<char> buffer_;
};

}  // namespace qorvane::cli
