#include "values/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace qorvane {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// One iconv conversion, opened for the length of a call.
class Converter {
public:
    // `growth`: output bytes to make room for per input byte; more is taken
    // when it does not suffice.
    Converter(const char* to, const char* from, std::size_t growth) : handle_(iconv_open(to, from)), growth_(growth) {}
    ~Converter() {
        if (ok()) iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of `in` as it can, appending to `out`, and consumes
    // what it converted. Returns errno of the stop (0 when all went through).
    int convert(std::string_view& in, std::string& out) {
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);  // fresh shift state
        while (!in.empty()) {
            const std::size_t before = out.size();
            out.resize(before + growth_ * in.size() + 16);
            char* src = const_cast<char*>(in.data());
            std::size_t srcLeft = in.size();
            char* dst = out.data() + before;
            std::size_t dstLeft = out.size() - before;
            const std::size_t result = iconv(handle_, &src, &srcLeft, &dst, &dstLeft);
            const int error = result == static_cast<std::size_t>(-1) ? errno : 0;
            out.resize(out.size() - dstLeft);
            in.remove_prefix(in.size() - srcLeft);
            if (error != 0 && error != E2BIG) return error;
        }
        return 0;
    }

private:
    iconv_t handle_;
    std::size_t growth_;
};

// Converts exactly `piece`; true when all of it went through.
bool convertWhole(Converter& converter, std::string_view piece, std::string& out) {
    const std::size_t mark = out.size();
    if (converter.convert(piece, out) == 0 && piece.empty()) return true;
    out.resize(mark);
    return false;
}

// The length of the UTF-8 sequence that starts with `lead`, 0 if none does.
std::size_t utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The length of the GB18030 multi-byte sequence at the start of `b` by its
// byte ranges (two or four bytes), 0 if none starts there.
std::size_t gb18030Length(std::string_view b) {
    const auto in = [&](std::size_t i, unsigned lo, unsigned hi) {
        return i < b.size() && static_cast<unsigned char>(b[i]) >= lo && static_cast<unsigned char>(b[i]) <= hi;
    };
    if (!in(0, 0x81, 0xFE)) return 0;
    if (in(1, 0x30, 0x39) && in(2, 0x81, 0xFE) && in(3, 0x30, 0x39)) return 4;
    if (in(1, 0x40, 0xFE) && !in(1, 0x7F, 0x7F)) return 2;
    return 0;
}

}  // namespace

bool isAscii(std::string_view bytes) {
    std::uint64_t bits = 0;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        bits |= word;
    }
    for (; i < bytes.size(); ++i) bits |= static_cast<unsigned char>(bytes[i]);
    return (bits & 0x8080808080808080ull) == 0;
}

std::optional<Text> utf8ToCodePage(std::string input) {
    if (isAscii(input)) return input;
    std::string_view utf8 = input;
    // A UTF-8 character never takes more bytes in code page 936.
    Converter codePage("CP936", "UTF-8", 1);
    Converter gb18030("GB18030", "UTF-8", 1);
    if (!codePage.ok() || !gb18030.ok()) return std::nullopt;
    Text out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        if (codePage.convert(utf8, out) == 0) break;
        // Stopped at a character code page 936 lacks, or at broken UTF-8.
        const std::size_t length = utf8Length(static_cast<unsigned char>(utf8.front()));
        if (length == 0 || length > utf8.size() || !convertWhole(gb18030, utf8.substr(0, length), out)) {
            return std::nullopt;
        }
        utf8.remove_prefix(length);
    }
    return out;
}

std::string codePageToUtf8(std::string input) {
    if (isAscii(input)) return input;
    std::string_view bytes = input;
    // At most three UTF-8 bytes for each code page byte (0x80 is the euro sign).
    Converter codePage("UTF-8", "CP936", 3);
    Converter gb18030("UTF-8", "GB18030", 3);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    while (!bytes.empty()) {
        if (codePage.ok() && codePage.convert(bytes, out) == 0) break;
        // Stopped at a sequence code page 936 does not know (a four-byte
        // one, or one of its user-defined area), or at one cut short.
        const std::size_t length = gb18030Length(bytes);
        if (length != 0 && gb18030.ok() && convertWhole(gb18030, bytes.substr(0, length), out)) {
            bytes.remove_prefix(length);
            continue;
        }
        out += kReplacement;
        bytes.remove_prefix(1);
    }
    return out;
}

}  // namespace qorvane
