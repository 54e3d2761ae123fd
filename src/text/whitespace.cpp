#include "text/whitespace.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>

namespace qorvane {

namespace {

constexpr std::size_t kBlock = 64;
// A long run of digits is looked at a stretch of 512 at a time: the
// reduction of a stretch to one verdict costs as much as its bytes do.
constexpr std::size_t kStretch = 512;

// What a byte of a pasted token can be.
enum Kind : unsigned char { Digit, AsciiSpace, Lead, Other };

// Leads are the first bytes of the token spaces beyond ASCII in UTF-8:
// C2 (U+0085, U+00A0), E1 (U+1680, U+180E), E2 (U+2000-U+2060), E3 (U+3000)
// and EF (U+FEFF).
constexpr auto kKinds = [] {
    std::array<Kind, 256> kinds{};
    for (int b = 0; b < 256; ++b) {
        const bool digit = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f');
        const bool space = b == ' ' || (b >= '\t' && b <= '\r');
        const bool lead = b == 0xC2 || b == 0xE1 || b == 0xE2 || b == 0xE3 || b == 0xEF;
        kinds[b] = digit ? Digit : space ? AsciiSpace : lead ? Lead : Other;
    }
    return kinds;
}();

Kind kindOf(unsigned char b) { return kKinds[b]; }

// Whether the Length bytes at p (a block of 64, or a stretch of 512) are all
// hexadecimal digits. Only minima and
// maxima of bytes, which the compiler takes 16 or 32 bytes at a time: a
// digit (0x30-0x39, less 0x30 and then less 4 without going below 0) and a
// letter (either case, less 'a') both come to 5 or less, anything else to
// 6 or more.
template <std::size_t Length>
bool allDigits(const unsigned char* p) {
    unsigned char worst = 0;
    for (std::size_t i = 0; i < Length; ++i) {
        const auto decimal = static_cast<unsigned char>(p[i] - '0');
        const auto decimalLess4 = static_cast<unsigned char>((decimal > 4 ? decimal : 4) - 4);
        const auto letter = static_cast<unsigned char>((p[i] | 0x20) - 'a');
        const unsigned char nearer = decimalLess4 < letter ? decimalLess4 : letter;
        worst = worst > nearer ? worst : nearer;
    }
    return worst <= 5;
}

// The length of the token space beyond ASCII that starts at p (a Lead),
// of which `available` bytes are there; 0 when it is something else, kCut
// when its end is not there yet.
constexpr std::size_t kCut = std::numeric_limits<std::size_t>::max();

std::size_t spaceLength(const unsigned char* p, std::size_t available) {
    const std::size_t length = p[0] < 0xE0 ? 2 : 3;
    char32_t c = p[0] & (length == 2 ? 0x1F : 0x0F);
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= available) return kCut;
        if ((p[i] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    // An overlong form (E0 82 85 for U+0085) is no character.
    const char32_t least = length == 2 ? 0x80 : 0x800;
    return c >= least && isTokenSpace(c) ? length : 0;
}

}  // namespace

bool isTokenSpace(char32_t c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0 || c == 0x1680 || c == 0x180E ||
           (c >= 0x2000 && c <= 0x200D) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x2060 ||
           c == 0x3000 || c == 0xFEFF;
}

// The rest of a character that the last piece cut off: returns how many
// bytes of this piece it takes.
std::size_t TokenDigits::completePending(const unsigned char* data, std::size_t size) {
    if (pendingSize_ == 0) return 0;
    unsigned char character[3];
    std::memcpy(character, pending_, pendingSize_);
    const std::size_t added = std::min(size, sizeof character - pendingSize_);
    std::memcpy(character + pendingSize_, data, added);
    const std::size_t length = spaceLength(character, pendingSize_ + added);
    if (length == kCut) {  // a piece of one byte
        std::memcpy(pending_ + pendingSize_, data, added);
        pendingSize_ += added;
        return added;
    }
    if (length == 0) {
        foreign_ = Foreign{offset_ - pendingSize_, pending_[0]};
        return 0;
    }
    const std::size_t taken = length - pendingSize_;
    pendingSize_ = 0;
    return taken;
}

template <bool Move>
std::size_t TokenDigits::scan(char* data, std::size_t size) {
    if (foreign_) return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    std::size_t in = completePending(bytes, size);
    if (foreign_) return 0;
    std::size_t out = 0;  // with Move, the digits so far are data[0, out)
    // Where a failed stretch check reached: a wrapped token has white space
    // every line, and the stretch is tried again only past it.
    std::size_t noStretchBefore = 0;
    while (in < size) {
        if (in >= noStretchBefore && in + kStretch <= size) {
            if (allDigits<kStretch>(bytes + in)) {
                if (Move && out != in) std::memmove(data + out, data + in, kStretch);
                in += kStretch;
                out += kStretch;
                continue;
            }
            noStretchBefore = in + kStretch;
        }
        if (in + kBlock <= size && allDigits<kBlock>(bytes + in)) {
            if (Move && out != in) std::memmove(data + out, data + in, kBlock);
            in += kBlock;
            out += kBlock;
            continue;
        }
        // One byte at a time up to the first that is not a digit.
        while (in < size && kindOf(bytes[in]) == Digit) {
            if (Move) data[out] = data[in];
            ++in;
            ++out;
        }
        if (in == size) break;
        const Kind kind = kindOf(bytes[in]);
        const std::size_t length = kind == AsciiSpace ? 1 : kind == Lead ? spaceLength(bytes + in, size - in) : 0;
        if (length == 0) {
            foreign_ = Foreign{offset_ + in, bytes[in]};
            offset_ += in;
            return out;
        }
        if (length == kCut) {
            pendingSize_ = size - in;
            std::memcpy(pending_, bytes + in, pendingSize_);
            break;
        }
        in += length;
    }
    offset_ += size;
    return out;
}

std::size_t TokenDigits::take(char* data, std::size_t size) { return scan<true>(data, size); }

std::size_t TokenDigits::count(const char* data, std::size_t size) {
    // Nothing is written when nothing moves.
    return scan<false>(const_cast<char*>(data), size);
}

bool TokenDigits::finish() {
    if (pendingSize_ > 0 && !foreign_) foreign_ = Foreign{offset_ - pendingSize_, pending_[0]};
    pendingSize_ = 0;
    return !foreign_;
}

CodePageText tokenToCodePage(std::u16string_view units) {
    // A token's digits are ASCII, which code page 936 keeps as they are:
    // they are copied across, and only a box holding other characters goes
    // through the conversion. The bytes are appended a block at a time to
    // memory reserved beforehand, so that each is written once.
    CodePageText token;
    token.bytes.reserve(units.size());
    constexpr std::size_t kBlock = 64;
    char block[kBlock];
    std::size_t i = 0;
    while (i < units.size()) {
        std::size_t kept = 0;
        const std::size_t end = std::min(units.size(), i + kBlock);
        if (end - i == kBlock) {
            // Printable ASCII throughout, as a token without white space is:
            // copied without a branch, in vector instructions.
            unsigned other = 0;
            for (std::size_t k = 0; k < kBlock; ++k) other |= unsigned(units[i + k] - 0x21u > 0x7Eu - 0x21u);
            if (other == 0) {
                for (std::size_t k = 0; k < kBlock; ++k) block[k] = static_cast<char>(units[i + k]);
                token.bytes.append(block, kBlock);
                i = end;
                continue;
            }
        }
        for (; i < end; ++i) {
            const char16_t unit = units[i];
            if (unit > u' ' && unit < 0x80) {  // the digits, and what is not white space either
                block[kept++] = static_cast<char>(unit);
                continue;
            }
            if (isTokenSpace(unit)) continue;
            if (unit >= 0x80 || unit == 0) {  // converted (or refused) as any text is
                std::u16string rest;
                rest.reserve(units.size());
                for (const char16_t u : units) {
                    if (!isTokenSpace(u)) rest.push_back(u);
                }
                return utf16ToCodePage(rest, /*lineFeedsAsCrLf=*/true);
            }
            block[kept++] = static_cast<char>(unit);
        }
        token.bytes.append(block, kept);
    }
    return token;
}

}  // namespace qorvane
