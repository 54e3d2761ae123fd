/*
 * Builds the one-line messages that refuse a text or password, with each place counted from 1.
 * Every message starts with the caller's `what`.
 */
#include "cli/refusal.h"

#include <cstdio>

#include "cli/failure.h"

namespace qorvane::cli {

const char* const kRawPassword =
    ", and takes the password's bytes as they are too: a password that is not plain ASCII must then be given "
    "in code page 936 (converted with iconv -t CP936, in a --password-file)";

// Offsets are counted from 0 and users count from 1: offset 0 is "byte 1".
std::string byteNumber(std::uint64_t offset) { return std::to_string(offset + 1); }

std::string describe(const Refusal& refusal, const std::string& what) {
    // "U+" plus up to eight hex digits and the terminator fits in 16 bytes, and snprintf truncates
    // anything longer.
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(refusal.character));
    switch (refusal.reason) {
        case Refusal::Reason::ZeroCharacter:
            return what + " holds a zero byte (at byte " + byteNumber(refusal.offset) + "), which a token cannot carry";
        case Refusal::Reason::Malformed:
            return what + " is not valid UTF-8 (first at byte " + byteNumber(refusal.offset) +
                   "); --raw takes code page 936 bytes as they are" + (what == "the text" ? kRawPassword : "");
        case Refusal::Reason::NotInCodePage:
            break;
    }
    return what + " holds " + code + " (character " + std::to_string(refusal.index + 1) + ", byte " +
           byteNumber(refusal.offset) + "), which neither code page 936 nor GB18030 can carry";
}

void refuseZeroByte(std::string_view bytes, std::uint64_t offset, const std::string& what) {
    if (const auto zero = bytes.find('\0'); zero != std::string_view::npos) {
        // The place is `offset` plus the first zero's position in `bytes`: a chunk at offset 100
        // with a zero at its index 5 is reported at byte 106.
        throw Failure{kBadInput, describe({Refusal::Reason::ZeroCharacter, 0, offset + zero, 0}, what)};
    }
}

}  // namespace qorvane::cli
