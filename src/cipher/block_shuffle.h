// The shuffle 32 steps at a time.
//
// Every partner lies in positions 3 .. 18 (the front), so once the walk is
// past position 18 each step hands the walking byte to the front and takes
// the front byte in its place: the walking position is never touched again.
// The partners repeat every 32 steps, so 32 such steps are one fixed
// rearrangement of 32 body bytes and the 16 front bytes. It is worked out
// once per key and applied block after block with byte shuffles.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qorvane::blocks {

// Whether this processor runs the block shuffle (SSSE3).
bool available();

// For each of the three outputs (block bytes 0..15, block bytes 16..31, the
// front after the block) and each of the three inputs (the same three before
// it): a byte-shuffle mask, 0x80 where the output byte comes from another input.
struct Plan {
    alignas(16) std::array<std::array<std::array<std::uint8_t, 16>, 3>, 3> masks;
};

// The rearrangement of 32 steps whose partners, in step order, are given.
// A descending walk visits the block's last byte first (encryption), an
// ascending one its first byte first (decryption).
Plan makePlan(const std::array<std::uint8_t, 32>& partners, bool descending);

// Encryption: runs `count` blocks downward from `source` (the first byte of
// the highest block) and writes each block, XORed with `mask`, as upper-case
// hexadecimal at `hex` (the first character of the highest block). Block k
// lies 32 * k bytes below, its hexadecimal 64 * k characters below.
void sealBlocks(const Plan& plan, std::array<std::uint8_t, 16>& front, const std::uint8_t* source,
                std::size_t count, std::uint8_t mask, char* hex);

// Encryption without output: only the front moves on, as sealBlocks would
// move it over the same blocks.
void advanceFront(const Plan& plan, std::array<std::uint8_t, 16>& front, const std::uint8_t* source,
                  std::size_t count);

// Decryption: runs `count` blocks upward in place from `bytes`.
void openBlocks(const Plan& plan, std::array<std::uint8_t, 16>& front, std::uint8_t* bytes,
                std::size_t count);

}  // namespace qorvane::blocks
