/*
 * Builds the code page table from glibc's iconv converters and writes it out as C++ source.
 * readGlibcCodePage asks CP936 first and GB18030 second for every single byte, every two-byte pair
 * and every BMP four-byte sequence. It then encodes each BMP character and keeps the code only if
 * decoding gives the same character back. tableOf packs the result into the table's arrays: 16-bit
 * entries, separate lists for pair characters above U+FFFF, runs of consecutive four-byte codes,
 * and the encodings that CodePageMap would not derive. sourceOf prints those arrays. Converter and
 * GlibcConverters write each conversion into a member buffer that the next call overwrites.
 */
#include "glibc_code_page.h"

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

#include <cstdio>
#include <stdexcept>

#include "text/code_page_map.h"

namespace qorvane::tools {

namespace {

constexpr char32_t kFirstSupplementary = 0x10000;
constexpr std::uint32_t kQuadruplesOfBmp = 39420;
// 126 leads (0x81 .. 0xFE) times 191 second bytes (0x40 .. 0xFE).
constexpr std::size_t kPairs = 126 * 191;

// Row-major: lead 0x82 with second 0x41 gives 1 * 191 + 1 = 192. Callers keep both bytes in range.
std::size_t pairIndex(unsigned lead, unsigned second) { return (lead - 0x81) * 191 + (second - 0x40); }

std::uint32_t packedQuadruple(std::uint32_t linear) {
    // Uses the same byte order as GlibcConverters::packed, first byte lowest, so a quadruple can
    // be compared with a converter's code as a number.
    const auto q = quadrupleOf(linear);
    return q[0] | static_cast<std::uint32_t>(q[1]) << 8 | static_cast<std::uint32_t>(q[2]) << 16 |
           static_cast<std::uint32_t>(q[3]) << 24;
}

// An item or comment of the table's source, laid out by printf.
template <typename... Values>
std::string printed(const char* format, Values... values) {
    char text[64];
    // snprintf cuts any longer output at the 64-character buffer.
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

}  // namespace

std::array<unsigned char, 4> quadrupleOf(std::uint32_t linear) {
    // Mixed radix 126, 10, 126, 10 with b3 fastest, so one step of b0 is 12600 = 126 * 10 * 10.
    // For example, linear 1261 gives 0x81, 0x31, 0x81, 0x31.
    return {static_cast<unsigned char>(0x81 + linear / 12600), static_cast<unsigned char>(0x30 + linear / 1260 % 10),
            static_cast<unsigned char>(0x81 + linear / 10 % 126), static_cast<unsigned char>(0x30 + linear % 10)};
}

std::string_view Converter::convert(std::string_view in) {
    // Resets the descriptor's shift state, so nothing left by the previous call carries into this
    // one.
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    // iconv takes a non-const char**; the cast only fits that signature.
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out_.data();
    std::size_t dstLeft = out_.size();
    const std::size_t result = iconv(handle_, &src, &srcLeft, &dst, &dstLeft);
    // Both (size_t)-1 and a positive count of irreversible conversions differ from 0, so one test
    // covers both. If the 16 bytes of out_ were too small, iconv would fail here too.
    if (result != 0 || srcLeft != 0 || dst == out_.data()) return {};
    // The view points into out_, and the next convert overwrites it.
    return {out_.data(), static_cast<std::size_t>(dst - out_.data())};
}

GlibcConverters::GlibcConverters() {
#if !defined(__GLIBC__)
    // Other C libraries' converters, where they have these code pages, are
    // not the ones the table was made from.
    missing_ = "the C library is not glibc";
    return;
#endif
    // The four converters are already opened as members before the body runs; the body only
    // records what is missing, joining the reasons with "; " so both can be reported.
    if (!fromCodePage_.ok() || !toCodePage_.ok()) missing_ = "no iconv converter between CP936 and UTF-32BE";
    if (!fromGb18030_.ok() || !toGb18030_.ok()) {
        missing_ += (missing_.empty() ? "" : "; ") + std::string("no iconv converter between GB18030 and UTF-32BE");
    }
}

char32_t GlibcConverters::characterOf(std::string_view utf32) {
    // A single UTF-32BE character is exactly four bytes, so the empty view of a failed conversion,
    // like any other size, gives 0.
    if (utf32.size() != 4) return 0;
    char32_t c = 0;
    // Big-endian: bytes 00 00 4E 2D would give 0x4E2D.
    for (const char byte : utf32) c = (c << 8) | static_cast<unsigned char>(byte);
    return c;
}

std::uint32_t GlibcConverters::packed(std::string_view bytes) {
    std::uint32_t code = 0;
    // The first byte lands in the lowest bits: bytes 0x81, 0x30 pack as 0x3081. At most four bytes
    // are read, and an empty view packs as 0.
    for (std::size_t i = 0; i < bytes.size() && i < 4; ++i) {
        code |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return code;
}

std::string_view GlibcConverters::utf32Of(char32_t c) {
    // Writes the highest byte first, as UTF-32BE needs. The view refers to utf32_ and lasts until
    // the next call.
    for (int i = 0; i < 4; ++i) utf32_[static_cast<std::size_t>(i)] = static_cast<char>(c >> (24 - 8 * i));
    return {utf32_.data(), utf32_.size()};
}

std::optional<GlibcCodePage> readGlibcCodePage() {
    GlibcConverters glibc;
    if (!glibc.ok()) return std::nullopt;
    GlibcCodePage page;

    // Index byte - 0x80; bytes below 0x80 are not asked.
    page.single.assign(0x80, 0);
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
        const char in = static_cast<char>(byte);
        page.single[byte - 0x80] = glibc.fromCodePage({&in, 1});
    }
    page.pairs.assign(kPairs, 0);
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        // Every second byte from 0x40 through 0xFE, 0x7F included, is asked, so every slot that
        // pairIndex can give is set.
        for (unsigned second = 0x40; second <= 0xFE; ++second) {
            const char in[2] = {static_cast<char>(lead), static_cast<char>(second)};
            char32_t c = glibc.fromCodePage({in, 2});
            // A pair that CP936 refuses is asked of GB18030; the slot stays 0 when neither knows
            // it.
            if (c == 0) c = glibc.fromGb18030({in, 2});
            page.pairs[pairIndex(lead, second)] = c;
        }
    }
    page.quadruples.assign(kQuadruplesOfBmp, 0);
    for (std::uint32_t linear = 0; linear < kQuadruplesOfBmp; ++linear) {
        const auto q = quadrupleOf(linear);
        const char32_t c = glibc.fromGb18030({reinterpret_cast<const char*>(q.data()), 4});
        // A sequence that spells a character from U+10000 up leaves its slot at 0.
        page.quadruples[linear] = c < kFirstSupplementary ? c : 0;
    }

    page.encoded.assign(kFirstSupplementary, 0);
    // ASCII encodes as itself; U+0000 stays 0, the same value that means no code.
    for (char32_t c = 1; c < 0x80; ++c) page.encoded[c] = c;
    for (char32_t c = 0x80; c < kFirstSupplementary; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;  // surrogates are no characters
        std::uint32_t code = glibc.toCodePage(c);
        if (code == 0) code = glibc.toGb18030(c);
        if (code == 0) continue;
        const auto byte = [code](int i) { return static_cast<unsigned>(code >> (8 * i)) & 0xFF; };
        const int length = codeLength(code);
        char32_t back = 0;
        if (length == 1) {
            // & 0x7F gives byte - 0x80 for a byte in 0x80 .. 0xFF.
            back = page.single[byte(0) & 0x7F];
        } else if (length == 2) {
            // A second byte outside 0x40 .. 0xFE has no slot, so back stays 0 and the character
            // gets no code.
            if (byte(1) >= 0x40 && byte(1) <= 0xFE) back = page.pairs[pairIndex(byte(0), byte(1))];
        } else {
            // The inverse of quadrupleOf: 0x81 0x31 0x81 0x31 gives (0 * 10 + 1) * 1260 + 0 * 10 +
            // 1 = 1261. Re-packing the number and comparing it with code rejects bytes outside the
            // digit ranges whose arithmetic lands on a valid number.
            const std::uint32_t linear =
                ((byte(0) - 0x81) * 10 + (byte(1) - 0x30)) * 1260 + (byte(2) - 0x81) * 10 + (byte(3) - 0x30);
            if (linear < kQuadruplesOfBmp && packedQuadruple(linear) == code) back = page.quadruples[linear];
        }
        // A code kept here always reads back as the same character, so no text comes back changed.
        if (back == c) page.encoded[c] = code;
    }
    return page;
}

GeneratedTable tableOf(const GlibcCodePage& page) {
    GeneratedTable table;
    for (const char32_t c : page.single) {
        // single holds 16-bit characters, so a single byte above U+FFFF has no place and stops
        // generation.
        if (c >= kFirstSupplementary) throw std::runtime_error("a single byte spells a character above U+FFFF");
        table.single.push_back(static_cast<char16_t>(c));
    }
    for (std::size_t i = 0; i < page.pairs.size(); ++i) {
        const char32_t c = page.pairs[i];
        // Such a character goes to wide with code lead << 8 | second, and its slot in pairs is 0.
        // For example, index 192 is lead 0x82, second 0x41, code 0x8241.
        if (c >= kFirstSupplementary) {
            const auto code = static_cast<std::uint16_t>((0x81 + i / 191) << 8 | (0x40 + i % 191));
            table.wide.push_back({code, c});
        }
        table.pairs.push_back(c >= kFirstSupplementary ? 0 : static_cast<char16_t>(c));
    }
    for (std::uint32_t linear = 0; linear < page.quadruples.size(); ++linear) {
        const char32_t c = page.quadruples[linear];
        if (c == 0) continue;
        CodePageTable::Run* last = table.runs.empty() ? nullptr : &table.runs.back();
        // The last run grows only when both the linear number and the character follow on by one.
        // For example, linear 5, 6 and 7 spelling c, c + 1 and c + 2 make one run of length 3. A
        // zero entry breaks the run because the next linear number no longer follows.
        if (last != nullptr && last->linear + last->length == linear && last->first + last->length == c) {
            ++last->length;
        } else {
            table.runs.push_back({static_cast<std::uint16_t>(linear), static_cast<char16_t>(c), 1});
        }
    }
    // The encoding that the map derives from the decoding alone, and where
    // glibc's differs from it.
    const CodePageMap derived(table.view());
    // Every character whose glibc code differs from the derived one is listed, including those
    // that glibc leaves at 0 while the map would give a code.
    for (char32_t c = 0; c < kFirstSupplementary; ++c) {
        if (derived.encode(c) != page.encoded[c])
            table.encodings.push_back({static_cast<char16_t>(c), page.encoded[c]});
    }
    return table;
}

CodePageTable GeneratedTable::view() const { return {single, pairs, wide, runs, encodings}; }

std::string sourceOf(const GeneratedTable& table) {
#if defined(__GLIBC__)
    // The version goes into the first comment of the generated file.
    const std::string version = gnu_get_libc_version();
#else
    const std::string version = "?";
#endif
    std::string out = "// The code page of tokens as the converters of glibc " + version +
                      " have it: Windows\n"
                      "// code page 936 (GBK) where it has a character, GB18030 for the rest (see\n"
                      "// code_page_table.h). Written by tools/code_page_table/make_code_page_table;\n"
                      "// not edited by hand.\n"
                      "#include \"text/code_page_table.h\"\n\n"
                      "namespace qorvane {\n\nnamespace {\n\n// clang-format off\n";
    // An array of `count` items, `perLine` a line, a line of its own before
    // each item that has a comment; its name, or "{}" when it is empty.
    const auto list = [&out](const std::string& type, const std::string& name, std::size_t count, auto item,
                             std::size_t perLine, auto commentBefore) {
        // An empty array would not be valid C++, so nothing is written and "{}" takes the array's
        // place in the table.
        if (count == 0) return std::string("{}");
        out.append("const ").append(type).append(" ").append(name).append("[] = {\n");
        std::size_t column = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (const std::string comment = commentBefore(i); !comment.empty()) {
                // A partly filled line is ended first, so a comment always stands on its own line
                // before its item.
                if (column != 0) out += "\n";
                out.append("    // ").append(comment).append("\n");
                column = 0;
            }
            out.append(column == 0 ? "    " : " ").append(item(i)).append(",");
            // A line ends after perLine items or after the last item, so the closing brace starts
            // a fresh line.
            if (++column == perLine || i + 1 == count) {
                out += "\n";
                column = 0;
            }
        }
        out += "};\n\n";
        return name;
    };
    const auto none = [](std::size_t) { return std::string(); };
    const std::string single = list(
        "char16_t", "kSingle", table.single.size(),
        [&](std::size_t i) { return printed("0x%04X", unsigned{table.single[i]}); }, 8,
        [](std::size_t i) { return i == 0 ? std::string("bytes 0x80 .. 0xFF") : std::string(); });
    const std::string pairs = list(
        "char16_t", "kPairs", table.pairs.size(),
        [&](std::size_t i) { return printed("0x%04X", unsigned{table.pairs[i]}); }, 12,
        [](std::size_t i) { return i % 191 == 0 ? printed("lead 0x%02zX", 0x81 + i / 191) : std::string(); });
    const std::string wide = list(
        "CodePageTable::Wide", "kWide", table.wide.size(),
        [&](std::size_t i) {
            return printed("{0x%04X, 0x%05X}", unsigned{table.wide[i].code}, unsigned{table.wide[i].character});
        },
        3, none);
    const std::string runs = list(
        "CodePageTable::Run", "kRuns", table.runs.size(),
        [&](std::size_t i) {
            const CodePageTable::Run& run = table.runs[i];
            return printed("{%u, 0x%04X, %u}", unsigned{run.linear}, unsigned{run.first}, unsigned{run.length});
        },
        4, none);
    const std::string encodings = list(
        "CodePageTable::Encoding", "kEncodings", table.encodings.size(),
        [&](std::size_t i) {
            return printed("{0x%04X, 0x%08X}", unsigned{table.encodings[i].character},
                           unsigned{table.encodings[i].code});
        },
        4, none);
    out += "// clang-format on\n\n}  // namespace\n\n";
    // The array names, or "{}", fill the initializer in the order single, pairs, wide, runs,
    // encodings, the same order that view() uses.
    out += "constinit const CodePageTable kCodePageTable = {" + single + ", " + pairs + ", " + wide + ", " + runs +
           ", " + encodings + "};\n\n}  // namespace qorvane\n";
    return out;
}

}  // namespace qorvane::tools
