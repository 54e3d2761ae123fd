#include "cli/chunks.h"

#include <algorithm>

namespace qorvane::cli {

// Reading happens on this thread, right before the chunk is used: a thread
// that read ahead was measured no faster, as the chunk then has to travel
// from the other core's cache.
std::span<char> ChunkReader::next() {
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(source_.size() - offset_, kChunk));
    if (size == 0) return {};
    if (buffer_.size() < size) buffer_.resize(size);  // the first chunk is the largest
    source_.read(offset_, buffer_.data(), size);
    offset_ += size;
    return {buffer_.data(), size};
}

}  // namespace qorvane::cli
