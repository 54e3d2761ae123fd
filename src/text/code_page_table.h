// The code page of tokens as data: Windows code page 936 (GBK) where it has a
// character, GB18030 for the rest, as glibc's converters have them. The
// checked-in table (code_page_table.cpp) is written by
// tools/code_page_table/make_code_page_table, so that tokens read the same
// on every system, whatever converters it has or lacks; a test compares it
// with glibc's converters where they exist.
//
// Only the decoding side is stored; CodePageMap derives the encoding from it.
#pragma once

#include <cstdint>
#include <span>

namespace qorvane {

struct CodePageTable {
    // A two-byte code whose character lies above U+FFFF.
    struct Wide {
        std::uint16_t code;  // lead << 8 | second
        char32_t character;
    };
    // Four-byte sequences of the BMP with consecutive linear numbers (see
    // CodePageMap::decodeQuadruple) that spell consecutive characters.
    struct Run {
        std::uint16_t linear;  // of the first sequence
        char16_t first;        // its character
        std::uint16_t length;
    };
    // A BMP character whose code is not the first that decodes to it (in the
    // order single bytes, pairs, four-byte sequences), or that cannot travel
    // although some code decodes to it (code 0).
    struct Encoding {
        char16_t character;
        std::uint32_t code;  // packed as by CodePageMap::encode
    };

    std::span<const char16_t> single;  // bytes 0x80 .. 0xFF; 0 for none
    std::span<const char16_t> pairs;   // lead 0x81 .. 0xFE, second 0x40 .. 0xFE (191 a lead); 0 for none or wide
    std::span<const Wide> wide;
    std::span<const Run> runs;
    std::span<const Encoding> encodings;
};

// The table in the tree.
extern const CodePageTable kCodePageTable;

}  // namespace qorvane
