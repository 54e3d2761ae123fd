// Token and password back to text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "cipher/encrypt.h"
#include "cipher/gather.h"
#include "cipher/key.h"
#include "values/bytes.h"

namespace qorvane {

// What a token opens to: the restored text (up to its first zero byte), and
// whether the checksum that travelled in the token matches it. A wrong
// password or a damaged token gives verified == false and scrambled text.
struct OpenedToken {
    Text text;
    bool verified;
};

OpenedToken openToken(std::string_view token, std::string_view password);

// The restored text. With verify on, a token that does not check out gives
// the empty text; with verify off, whatever the restored bytes spell. The
// empty text is also what the token of the empty text opens to.
Text decryptToken(std::string_view token, std::string_view password, bool verify = true);

// What decryption must know of a token before it reads it from the start:
// how many characters it has, and its last ones (which hold the walk index,
// the salt, the mask byte and the last bytes of the body).
struct TokenEnd {
    static constexpr std::size_t kCharacters = 77;
    std::uint64_t characters;
    std::string last;  // the last min(characters, kCharacters) characters
};

TokenEnd tokenEndOf(std::string_view token);

// How many bytes of text a token of `characters` characters holds, its
// checksum and trailer left out: tokenLengthOf backwards, and 0 for a token
// too short to hold any.
std::uint64_t textLengthIn(std::uint64_t characters);

// Decryption of a token piece by piece, from its start: the text comes out
// in order as the token goes in, and nothing is held but a hundred bytes or
// so. The checksum is worked out as the text passes; the text is only
// known to be right once finish() says so.
class TokenOpener {
public:
    // The room to leave at `out` beyond half the characters fed.
    static constexpr std::size_t kSlack = 512;

    // The gather kernel is the one chosen for this machine unless a test
    // names another.
    TokenOpener(const TokenEnd& end, std::string_view password, const gather::Kernel& kernel = gather::chosen());

    // An opener that starts within the body, so that a second thread can
    // open the token from body byte `from` on while the first opens what
    // comes before: `from` is a block's start, as blockStartBefore gives it,
    // and `lead` holds the 64 token characters before character 2 * from
    // (the sealed bytes its first block reaches back to). It is then fed the
    // characters from 2 * from on, and restores the body bytes from `from`
    // on. Its textChecksum() is that of the text from `from` on, so finish()
    // cannot tell alone whether the checksum holds and leaves `verified`
    // false: storedChecksum() is the one the token carried, for the caller
    // to compare with the whole text's. An opener started at the token's
    // start and fed its first 2 * from characters has restored exactly the
    // body bytes before `from`.
    TokenOpener(const TokenEnd& end, std::string_view password, std::uint64_t from, std::string_view lead,
                const gather::Kernel& kernel = gather::chosen());

    // The last block's start at or before body byte `offset` where an
    // opener may start: past the first block, and at least 32 bytes before
    // the body's end. 0 where there is none (a short token, one whose walk
    // index lies beyond its body).
    std::uint64_t blockStartBefore(std::uint64_t offset) const;

    // Takes the next characters of the token and writes the restored bytes
    // they settle at `out` (room for characters.size() / 2 + kSlack); returns
    // how many. The restored bytes are all of the body without its checksum,
    // a zero byte among them too: a text ends at its first zero byte, and
    // callers cut it there (openToken through bytesToText).
    std::size_t feed(std::string_view characters, char* out);

    struct Finished {
        std::size_t written;  // the last restored bytes (at most kSlack)
        bool verified;        // the checksum holds
        bool asAnnounced;     // the characters fed were the ones the TokenEnd described
    };
    Finished finish(char* out);

    // The checksum of the restored bytes so far (the body less its own).
    std::uint32_t textChecksum() const { return checksum_; }

    // After finish(): the checksum the token carried, restored with the body.
    std::uint32_t storedChecksum() const;

private:
    enum class Mode { Whole, Unshuffled, Blocks };

    void take(const std::uint8_t* bytes, std::size_t count, char*& out);
    void startBlocks(char*& out);
    void settle(std::size_t count, std::uint64_t first, char*& out);

    TokenEnd end_;
    KeyPartners key_;
    Mode mode_;
    const gather::Kernel* kernel_;
    std::string whole_;             // Whole: a short token, opened step by step at the end
    std::uint64_t bodyLength_ = 0;  // n
    std::uint8_t mask_ = 0;
    std::array<std::uint8_t, 32> partners_{};  // of decryption steps 1 .. 32, repeating
    std::array<std::uint8_t, 38> tail_{};      // the last sealed bytes: 32 of the body, walk index, salt, mask
    std::array<std::uint8_t, 18> front_{};     // the first sealed bytes, until the blocks start
    std::uint64_t position_ = 0;               // sealed bytes taken so far
    std::uint64_t emitted_ = 0;                // body bytes restored so far
    std::uint64_t charactersFed_ = 0;
    char pendingCharacter_ = 0;  // the first of a pair, while its second has not come
    bool pending_ = false;
    bool tailMatches_ = true;
    bool withinBody_ = false;  // started at a block within the body
    std::uint32_t checksum_ = 0;
    std::array<std::uint8_t, 4> stored_{};
    gather::Plan plan_{};
    gather::Windows windows_;
};

}  // namespace qorvane
