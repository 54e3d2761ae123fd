// Large byte buffers.
#pragma once

#include <cstddef>
#include <string>

namespace qorvane {

// A byte string of `size` zero bytes (a std::string, as values/bytes.h holds
// byte strings and texts). A large one asks the system for huge pages before
// its memory is first touched: faulting in a buffer of tens of megabytes
// 4 KiB at a time costs more than the whole cipher pass over it.
std::string zeroedBuffer(std::size_t size);

}  // namespace qorvane
