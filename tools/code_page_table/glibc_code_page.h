// The code page of tokens as glibc's converters (iconv) have it: Windows code
// page 936 (GBK) where it has a character, GB18030 for the rest. The source
// of the table in src/text/code_page_table.cpp, and the judge that the table
// has not drifted from glibc.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <iconv.h>

#include "text/code_page_table.h"

namespace qorvane::tools {

// The number of GB18030 four-byte sequences b0 b1 b2 b3 before `linear` ones,
// counting b3 fastest: b0 0x81 .. 0xFE, b1 0x30 .. 0x39, b2 0x81 .. 0xFE,
// b3 0x30 .. 0x39. The BMP's take 0 .. 39419; U+10000 and up start at 189000.
std::array<unsigned char, 4> quadrupleOf(std::uint32_t linear);

// One iconv conversion descriptor, used one character at a time.
class Converter {
public:
    Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // The conversion of exactly `in`, or the empty view when iconv refuses
    // it, takes only part of it, writes nothing (it skips some characters
    // without a word) or reports the conversion as irreversible.
    std::string_view convert(std::string_view in);

private:
    iconv_t handle_;
    std::array<char, 16> out_{};
};

// The four converters between UTF-32 and the two code pages.
class GlibcConverters {
public:
    GlibcConverters();
    // Whether the system has all four; when it does not, why not.
    bool ok() const { return missing_.empty(); }
    const std::string& missing() const { return missing_; }

    // The character that code page 936 or GB18030 bytes spell, 0 for none.
    char32_t fromCodePage(std::string_view bytes) { return characterOf(fromCodePage_.convert(bytes)); }
    char32_t fromGb18030(std::string_view bytes) { return characterOf(fromGb18030_.convert(bytes)); }
    // The bytes of a character, packed little-endian (the first byte in the
    // lowest 8 bits), 0 for none.
    std::uint32_t toCodePage(char32_t c) { return packed(toCodePage_.convert(utf32Of(c))); }
    std::uint32_t toGb18030(char32_t c) { return packed(toGb18030_.convert(utf32Of(c))); }

private:
    static char32_t characterOf(std::string_view utf32);
    static std::uint32_t packed(std::string_view bytes);
    std::string_view utf32Of(char32_t c);

    Converter fromCodePage_{"UTF-32BE", "CP936"}, fromGb18030_{"UTF-32BE", "GB18030"};
    Converter toCodePage_{"CP936", "UTF-32BE"}, toGb18030_{"GB18030", "UTF-32BE"};
    std::array<char, 4> utf32_{};
    std::string missing_;
};

// Every code of the code page of tokens below U+10000, and every BMP
// character's code, as glibc has them.
struct GlibcCodePage {
    std::vector<char32_t> single;        // decode: bytes 0x80 .. 0xFF
    std::vector<char32_t> pairs;         // decode: lead 0x81 .. 0xFE, second 0x40 .. 0xFE (191 a lead)
    std::vector<char32_t> quadruples;    // decode: the four-byte sequences of the BMP, by linear number
    std::vector<std::uint32_t> encoded;  // encode: U+0000 .. U+FFFF, packed; 0 when it cannot travel
};

// Decoding takes code page 936 first and GB18030 for what it does not know.
// Encoding takes code page 936 where it has the character, else GB18030, and
// keeps a character's code only when the decoding reads it back as the same
// character, so that no text ever comes back changed. Nothing when the system
// lacks a converter (see GlibcConverters::missing).
std::optional<GlibcCodePage> readGlibcCodePage();

// The table of `page`, in arrays of its own.
struct GeneratedTable {
    std::vector<char16_t> single, pairs;
    std::vector<CodePageTable::Wide> wide;
    std::vector<CodePageTable::Run> runs;
    std::vector<CodePageTable::Encoding> encodings;

    CodePageTable view() const;
};

// Its decoding, and the encodings where glibc's differ from those the map
// derives from the decoding alone.
GeneratedTable tableOf(const GlibcCodePage& page);

// The C++ source of src/text/code_page_table.cpp.
std::string sourceOf(const GeneratedTable& table);

}  // namespace qorvane::tools
