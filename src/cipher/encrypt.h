// Text and password to token.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "cipher/gather.h"
#include "cipher/key.h"
#include "values/bytes.h"

namespace qorvane {

// Turns the text into a token under the password, with a fresh mask byte and
// salt from randomByte. Never fails; the empty text and password are valid.
Text encryptText(std::string_view text, std::string_view password);

// The random bytes of one encryption, in the order they are drawn.
struct Draws {
    std::uint8_t mask;                 // R
    std::array<std::uint8_t, 3> salt;  // S1, S2, S3
};

// Fresh draws from randomByte.
Draws freshDraws();

// Encryption with given draws, for tests and benchmarks: a token made this
// way is only as unpredictable as the draws given.
Text encryptText(std::string_view text, std::string_view password, const Draws& draws);

// How many characters the token of a text of `textLength` bytes has.
std::uint64_t tokenLengthOf(std::uint64_t textLength);

// The same token written at `out`, which has room for exactly
// tokenLengthOf(text.size()) characters: for a caller that keeps the token in
// a buffer of its own rather than a copy of it.
void encryptTextTo(std::string_view text, std::string_view password, const Draws& draws, char* out);

// Encryption of a text whose length is known beforehand, piece by piece: the
// token comes out in order as the text goes in, and nothing is held but a
// hundred bytes or so. The checksum, which only the last 36 bytes of the body
// need, is worked out as the text passes.
class TokenSealer {
public:
    // The room to leave at `out` beyond twice the text fed.
    static constexpr std::size_t kSlack = 512;

    // The gather kernel is the one chosen for this machine unless a test
    // names another.
    TokenSealer(std::uint64_t textLength, std::string_view password, const Draws& draws,
                const gather::Kernel& kernel = gather::chosen());

    // A sealer that starts within the body, so that a second thread can seal
    // the text from `from` on while the first seals what comes before: it
    // writes the token characters of body bytes from `from` on (two for each
    // byte, so from character 2 * from of the token) and, at finish, the
    // rest. `from` is a block's start, as blockStartBefore gives it; `head`
    // holds the text's first headLength() bytes, and `checksum` is that of
    // the whole text, which goes into the token as it is. The sealer is then
    // fed the text from `from` on. A sealer started at the text's start and
    // fed up to from + 32 has written exactly the characters before these.
    TokenSealer(std::uint64_t textLength, std::string_view password, const Draws& draws, std::uint64_t from,
                std::string_view head, std::uint32_t checksum, const gather::Kernel& kernel = gather::chosen());

    // The last block's start at or before offset - 32 of the text, where a
    // sealer may start: 0 where there is none (a short text, a key that is
    // not sealed in blocks).
    std::uint64_t blockStartBefore(std::uint64_t offset) const;

    // How many of the text's first bytes a sealer that starts within the
    // body needs.
    std::size_t headLength() const { return below_ + 32; }

    // Takes the next bytes of the text and writes the token characters they
    // settle at `out` (room for 2 * text.size() + kSlack); returns how many.
    std::size_t feed(std::string_view text, char* out);

    // After exactly textLength bytes: writes the rest of the token (at most
    // kSlack characters); returns how many.
    std::size_t finish(char* out);

    // 2 * (textLength + 10): what feed and finish write in all.
    std::uint64_t tokenLength() const { return tokenLengthOf(textLength_); }

    // The checksum of the text fed so far (of a sealer started within the
    // body: the one it was given).
    std::uint32_t textChecksum() const { return checksum_; }

private:
    void takeBody(const std::uint8_t* data, std::size_t size, char*& out);
    char* sealBelow(char* out);

    std::uint64_t textLength_;
    std::uint64_t received_ = 0;
    std::uint32_t checksum_ = 0;
    bool summing_ = true;  // the checksum is summed from the text fed
    Draws draws_;
    KeyPartners key_;
    bool inBlocks_;
    std::size_t below_ = 0;  // body bytes below the blocks, 18 .. 49
    std::string start_;      // the body's first bytes: those below the blocks and 32 more (all of a short text)
    std::int32_t walkIndex_ = 0;
    const gather::Kernel* kernel_;
    gather::Plan plan_{};
    gather::Windows windows_;
};

}  // namespace qorvane
