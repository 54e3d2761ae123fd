// The two passes of a decryption over a long token in two halves, each on a
// thread of its own where the output takes bytes anywhere.
//
// The first half's opener starts at the token's start; the second half's
// at a block near the middle of the body, with the 64 characters before it.
// The halves' checksums are combined over the second's length. A character
// of the text that the second half's start cuts is carried over: the first
// half converts the text up to and with the first byte from that start on
// that ends a character in the code page (any byte below '0'), the second
// converts and writes the text after it, where the first half's output ends.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "cipher/decrypt.h"
#include "cli/options.h"
#include "cli/secret.h"
#include "cli/source.h"
#include "cli/target.h"
#include "stream/restored_text.h"
#include "text/whitespace.h"

namespace qorvane::cli {

// How the text restored from a token goes out: converted from the code
// page, up to a byte that spells nothing, or with --raw as it is.
inline TextForm textFormOf(const Options& options) {
    return options.raw ? TextForm::CodePage : TextForm::Utf8OrNothing;
}

// What a pass over a token found.
struct Opened {
    std::uint64_t characters = 0;  // the token's, white space left out
    bool verified = false;
    bool asAnnounced = false;
    std::uint32_t checksum = 0;                   // of the restored body
    std::optional<std::uint64_t> firstBadByte;    // of a text that is not code page text
    std::optional<TokenDigits::Foreign> foreign;  // a byte that no token holds: the pass stopped there
};

// Where a token's halves meet, and what the first pass found of each, for
// the second.
struct TokenHalves {
    std::uint64_t split = 0;                         // the input byte the second half is read from
    std::uint64_t from = 0;                          // the body byte its opener starts at
    std::uint64_t tailStart = 0;                     // the text byte it converts and writes from
    bool tailVoid = false;                           // the text ended (at a zero byte) before that
    std::uint64_t headWritten = 0, tailWritten = 0;  // output bytes of each
    std::vector<std::uint32_t> headCheckpoints, tailCheckpoints;
};

struct OpenedInHalves {
    Opened opened;
    TokenHalves halves;
};

// The first pass over the token in two halves, the second read from input
// byte `split` on (moved back to a character's start). Each half counts its
// characters and stops at a byte no token holds: `opened.foreign` then is
// the first such byte of the input. Nothing where the halves cannot say
// what one pass says: a token too short or with no blocks to start at,
// white space in the first half (the second half's start is then not
// known) or where the count of `end` assumed none, a split within bytes
// that are no character.
std::optional<OpenedInHalves> openInHalves(const Source& input, const TokenEnd& end, std::uint64_t split,
                                           const Secret& password, const Options& options);

// The second pass over the halves the first found: writes the text, the
// halves at once where the output takes bytes anywhere, else one after the
// other. Throws Failure, and the input changed where a half restores other
// text than the first pass did, before it writes that text. Nothing, with
// nothing written, where the halves cannot both get their memory at once
// (a limit on address space): one pass then writes the text.
std::optional<Opened> writeInHalves(const Source& input, const TokenEnd& end, const TokenHalves& halves,
                                    const Secret& password, const Options& options, Target& output);

}  // namespace qorvane::cli
