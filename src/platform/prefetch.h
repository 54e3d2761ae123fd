// Asking for memory ahead of its use. The loops that stream through tens of
// megabytes (hexadecimal decoding, the checksum, the gather) ask for the
// bytes a couple of kilobytes ahead of where they read: on the
// virtual machines measured, the processor's own prefetching left a plain
// forward pass over a large token at a third of its speed.
#pragma once

#include <cstddef>

namespace qorvane {

// How far ahead of a forward stream to ask.
inline constexpr std::size_t kPrefetchAhead = 2048;

inline void prefetchForReading(const void* at) {
#if defined(__GNUC__)
    __builtin_prefetch(at, 0);
#else
    (void)at;
#endif
}

}  // namespace qorvane
