#include "text/code_page_map.h"

#include <iconv.h>

#include <array>
#include <string_view>

namespace qorvane {

namespace {

constexpr char32_t kFirstSupplementary = 0x10000;
constexpr char32_t kLastCodePoint = 0x10FFFF;
// GB18030 four-byte sequences b0 b1 b2 b3 count b3 fastest: b0 0x81 .. 0xFE,
// b1 0x30 .. 0x39, b2 0x81 .. 0xFE, b3 0x30 .. 0x39. The BMP's take linear
// numbers 0 .. 39419; U+10000 and up are linear from 0x90308130.
constexpr std::uint32_t kQuadruplesOfBmp = 39420;
constexpr std::uint32_t kFirstSupplementaryLinear = (0x90 - 0x81) * 12600;

std::uint32_t linearOf(unsigned char b0, unsigned char b1, unsigned char b2, unsigned char b3) {
    return ((b0 - 0x81u) * 10 + (b1 - 0x30u)) * 1260 + (b2 - 0x81u) * 10 + (b3 - 0x30u);
}

std::array<unsigned char, 4> quadrupleOf(std::uint32_t linear) {
    return {static_cast<unsigned char>(0x81 + linear / 12600), static_cast<unsigned char>(0x30 + linear / 1260 % 10),
            static_cast<unsigned char>(0x81 + linear / 10 % 126), static_cast<unsigned char>(0x30 + linear % 10)};
}

std::size_t doubleIndex(unsigned char lead, unsigned char second) {
    return static_cast<std::size_t>(lead - 0x81) * 191 + (second - 0x40);
}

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
    std::string_view convert(std::string_view in) {
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        char* dst = out_.data();
        std::size_t dstLeft = out_.size();
        const std::size_t result = iconv(handle_, &src, &srcLeft, &dst, &dstLeft);
        if (result != 0 || srcLeft != 0 || dst == out_.data()) return {};
        return {out_.data(), static_cast<std::size_t>(dst - out_.data())};
    }

private:
    iconv_t handle_;
    std::array<char, 16> out_{};
};

std::string_view utf32Of(char32_t c, std::array<char, 4>& buffer) {
    for (int i = 0; i < 4; ++i) buffer[static_cast<std::size_t>(i)] = static_cast<char>(c >> (24 - 8 * i));
    return {buffer.data(), buffer.size()};
}

// The one character of a UTF-32BE conversion, 0 for anything else.
char32_t characterOf(std::string_view utf32) {
    if (utf32.size() != 4) return 0;
    char32_t c = 0;
    for (const char byte : utf32) c = (c << 8) | static_cast<unsigned char>(byte);
    return c;
}

std::uint32_t packed(std::string_view bytes) {
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < bytes.size() && i < 4; ++i) {
        code |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return code;
}

}  // namespace

const CodePageMap* CodePageMap::get() {
    static const CodePageMap* const map = [] {
        static CodePageMap built;
        return built.build() ? &built : nullptr;
    }();
    return map;
}

bool CodePageMap::build() {
    Converter fromCodePage("UTF-32BE", "CP936"), fromGb18030("UTF-32BE", "GB18030");
    Converter toCodePage("CP936", "UTF-32BE"), toGb18030("GB18030", "UTF-32BE");
    if (!fromCodePage.ok() || !fromGb18030.ok() || !toCodePage.ok() || !toGb18030.ok()) return false;

    // Decoding: code page 936 first, GB18030 for what it does not know.
    single_.assign(0x80, 0);
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
        const char in = static_cast<char>(byte);
        single_[byte - 0x80] = characterOf(fromCodePage.convert({&in, 1}));
    }
    double_.assign(doubleIndex(0xFE, 0xFE) + 1, 0);
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned second = 0x40; second <= 0xFE; ++second) {
            const char in[2] = {static_cast<char>(lead), static_cast<char>(second)};
            char32_t c = characterOf(fromCodePage.convert({in, 2}));
            if (c == 0) c = characterOf(fromGb18030.convert({in, 2}));
            double_[doubleIndex(static_cast<unsigned char>(lead), static_cast<unsigned char>(second))] = c;
        }
    }
    quadrupleBmp_.assign(kQuadruplesOfBmp, 0);
    for (std::uint32_t linear = 0; linear < kQuadruplesOfBmp; ++linear) {
        const auto q = quadrupleOf(linear);
        const char32_t c = characterOf(fromGb18030.convert({reinterpret_cast<const char*>(q.data()), 4}));
        quadrupleBmp_[linear] = c < kFirstSupplementary ? static_cast<char16_t>(c) : 0;
    }

    supplementaryHigh_.resize((kLastCodePoint - kFirstSupplementary) / 1260 + 1);
    for (std::uint32_t high = 0; high < supplementaryHigh_.size(); ++high) {
        const auto q = quadrupleOf(kFirstSupplementaryLinear + 1260 * high);
        supplementaryHigh_[high] = q[0] | static_cast<std::uint32_t>(q[1]) << 8;
    }
    supplementaryLow_.resize(1260);
    for (std::uint32_t low = 0; low < 1260; ++low) {
        const auto q = quadrupleOf(low);
        supplementaryLow_[low] = static_cast<std::uint32_t>(q[2]) << 16 | static_cast<std::uint32_t>(q[3]) << 24;
    }

    // Encoding: code page 936 where it has the character, else GB18030. A
    // character travels only when its bytes read back as itself, so that no
    // text ever comes back changed.
    bmp_.assign(kFirstSupplementary, 0);
    for (char32_t c = 1; c < 0x80; ++c) bmp_[c] = c;
    std::array<char, 4> utf32{};
    for (char32_t c = 0x80; c < kFirstSupplementary; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;  // surrogates are no characters
        std::uint32_t code = packed(toCodePage.convert(utf32Of(c, utf32)));
        if (code == 0) code = packed(toGb18030.convert(utf32Of(c, utf32)));
        if (code == 0) continue;
        const auto byte = [code](int i) { return static_cast<unsigned char>(code >> (8 * i)); };
        const int length = codeLength(code);
        const char32_t back = length == 1   ? decodeSingle(byte(0))
                              : length == 2 ? decodeDouble(byte(0), byte(1))
                                            : decodeQuadruple(byte(0), byte(1), byte(2), byte(3));
        if (back == c) bmp_[c] = code;
    }
    return true;
}

char32_t CodePageMap::decodeQuadruple(unsigned char b0, unsigned char b1, unsigned char b2, unsigned char b3) const {
    if (b0 < 0x81 || b0 > 0xFE || b1 < 0x30 || b1 > 0x39 || b2 < 0x81 || b2 > 0xFE || b3 < 0x30 || b3 > 0x39) return 0;
    const std::uint32_t linear = linearOf(b0, b1, b2, b3);
    if (linear < kQuadruplesOfBmp) return quadrupleBmp_[linear];
    if (linear < kFirstSupplementaryLinear) return 0;
    const std::uint32_t c = kFirstSupplementary + (linear - kFirstSupplementaryLinear);
    return c <= kLastCodePoint ? c : 0;
}

}  // namespace qorvane
