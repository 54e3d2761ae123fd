// Texts between Unicode and the code page of tokens: Windows code page 936
// (GBK) where it has a character, else its GB18030 sequence, so that tokens
// open the same on Linux and on Windows installations. A character that
// neither has is refused by name, never dropped or replaced.
//
// Every conversion is one pass in linear time. The streaming ones take their
// input piece by piece; a character cut at the end of a piece waits for the
// rest of it in the next.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "values/bytes.h"

namespace qorvane {

// Why a text cannot become code page bytes, and where.
struct Refusal {
    enum class Reason {
        NotInCodePage,  // neither code page 936 nor GB18030 has the character
        ZeroCharacter,  // U+0000: a text ends at its first zero byte
        Malformed,      // not UTF-8, or an unpaired surrogate in UTF-16
    };
    Reason reason;
    char32_t character;    // the character; for malformed input, its first byte or unit
    std::uint64_t offset;  // bytes (UTF-8) or units (UTF-16) before it in the input
    std::uint64_t index;   // characters before it
};

// The code page bytes of a text, or what stopped the conversion (the bytes
// then hold only what came before it).
struct CodePageText {
    Text bytes;
    std::optional<Refusal> refusal;
};

CodePageText utf8ToCodePage(std::string_view utf8);

// From UTF-16, as a window holds its text. With `lineFeedsAsCrLf`, every
// U+000A becomes CR LF, as line breaks travel in tokens.
CodePageText utf16ToCodePage(std::u16string_view utf16, bool lineFeedsAsCrLf);

// UTF-8 to code page bytes, piece by piece.
class Utf8ToCodePage {
public:
    // Writes the bytes of `piece` at `out` (room for 2 * piece.size() + 16)
    // and returns how many. At the first character that cannot travel it
    // stops (see refusal()); nothing from there on is converted.
    std::size_t convert(std::string_view piece, char* out);
    // The same, appended to `out`; false once refused.
    bool convert(std::string_view piece, std::string& out);
    // The code page bytes of `piece`: the piece itself when it is plain
    // ASCII (no zero byte) and no character waits, as it then needs no
    // conversion; else its conversion, written at `out` as by convert().
    std::string_view pass(std::string_view piece, char* out);
    // The end of the input: false when it cut a character short.
    bool finish();
    bool ok() const { return !refusal_; }
    const std::optional<Refusal>& refusal() const { return refusal_; }

private:
    std::optional<std::size_t> convertWhole(const char* p, std::size_t n, bool last, char*& to);

    char carry_[4] = {};
    std::size_t carried_ = 0;
    std::uint64_t offset_ = 0;  // input bytes converted so far
    std::uint64_t index_ = 0;   // characters converted so far
    std::optional<Refusal> refusal_;
};

// Code page bytes to UTF-8. Bytes that spell no character of code page 936
// or GB18030 become U+FFFD, one for each byte that cannot start a character.
std::string codePageToUtf8(std::string_view bytes);

// The same into UTF-16 at `out`, which has room for bytes.size() units;
// returns how many it wrote.
std::size_t codePageToUtf16(std::string_view bytes, char16_t* out);

// Code page bytes to UTF-8, piece by piece. Bytes that spell nothing are
// replaced by U+FFFD, or with `refuseBadBytes` stop the conversion.
class CodePageToUtf8 {
public:
    explicit CodePageToUtf8(bool refuseBadBytes) : refuseBadBytes_(refuseBadBytes) {}

    // Writes the UTF-8 of `piece` at `out` (room for 3 * piece.size() + 16)
    // and returns how many bytes. At the first byte that spells nothing, when
    // such bytes are refused, it stops; nothing from there on is converted.
    std::size_t convert(std::string_view piece, char* out);
    // The same, appended to `out`; false once stopped.
    bool convert(std::string_view piece, std::string& out);
    // The UTF-8 of `piece`: the piece itself when it is ASCII and no
    // sequence waits, as it then needs no conversion; else its conversion,
    // written at `out` as by convert().
    std::string_view pass(std::string_view piece, char* out);
    // The end of the input (room for 16 bytes): a sequence it cut short
    // spells nothing.
    std::size_t finish(char* out);
    bool finish(std::string& out);
    bool ok() const { return !firstBadByte_; }
    // The offset of the first byte that spells nothing, once one is refused.
    std::optional<std::uint64_t> firstBadByte() const { return firstBadByte_; }

private:
    std::optional<std::size_t> convertWhole(const char* p, std::size_t n, bool last, char*& to);

    bool refuseBadBytes_;
    char carry_[4] = {};
    std::size_t carried_ = 0;
    std::uint64_t offset_ = 0;  // input bytes converted so far
    std::optional<std::uint64_t> firstBadByte_;
};

// Whether every byte is below 0x80: such text reads the same in both encodings.
bool isAscii(std::string_view bytes);

}  // namespace qorvane
