#include "text/code_page.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "text/code_page_map.h"

namespace qorvane {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Input is converted a block at a time, so that the output never needs room
// for more than one block's worst case beyond what it holds.
constexpr std::size_t kBlock = std::size_t{1} << 16;

unsigned char at(const char* p, std::size_t i) { return static_cast<unsigned char>(p[i]); }

// Whether the 8 bytes at p are all ASCII and none of them is zero.
bool plainAscii8(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    return ((word | (word - ones)) & highs) == 0;
}

// Whether every byte is ASCII and none is zero. A long text is looked at
// 64 bytes at a time with no branch among them, which compiles to vector
// code: the check then costs a small part of what reading the text does.
bool isPlainAscii(std::string_view bytes) {
    std::size_t i = 0;
    for (; i + 64 <= bytes.size(); i += 64) {
        // A byte minus one has its high bit set when the byte is zero; the
        // byte itself, when it is beyond ASCII.
        unsigned char flags = 0;
        for (std::size_t k = 0; k < 64; ++k) {
            const unsigned char byte = at(bytes.data(), i + k);
            flags |= static_cast<unsigned char>(byte | static_cast<unsigned char>(byte - 1));
        }
        if ((flags & 0x80) != 0) return false;
    }
    for (; i + 8 <= bytes.size(); i += 8) {
        if (!plainAscii8(bytes.data() + i)) return false;
    }
    for (; i < bytes.size(); ++i) {
        if (bytes[i] == '\0' || static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
    }
    return true;
}

// A character read from the input: what it is and how many bytes it takes.
// Broken bytes take one byte at a time.
struct Read {
    enum Kind { Character, Incomplete, Broken } kind;
    char32_t character = 0;
    std::size_t length = 1;
};

// One UTF-8 character from the n > 0 bytes at p, by the rules of RFC 3629:
// no overlong forms, no surrogates, nothing above U+10FFFF.
[[gnu::always_inline]] inline Read readUtf8(const char* p, std::size_t n) {
    const unsigned char lead = at(p, 0);
    if (lead < 0x80) return {Read::Character, lead, 1};
    std::size_t length;
    char32_t c;
    unsigned char low = 0x80, high = 0xBF;  // where the second byte may lie
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {Read::Broken};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= n) return {Read::Incomplete};
        const unsigned char b = at(p, i);
        if (i == 1 ? (b < low || b > high) : (b & 0xC0) != 0x80) return {Read::Broken};
        c = (c << 6) | (b & 0x3Fu);
    }
    return {Read::Character, c, length};
}

// One code page character from the n > 0 bytes at p: code page 936 or
// GB18030, one, two or four bytes.
[[gnu::always_inline]] inline Read readCodePage(const CodePageMap& map, const char* p, std::size_t n) {
    const unsigned char lead = at(p, 0);
    if (lead < 0x80) return {Read::Character, lead, 1};
    if (lead == 0x80 || lead == 0xFF) {
        const char32_t c = map.decodeSingle(lead);
        return c != 0 ? Read{Read::Character, c, 1} : Read{Read::Broken};
    }
    if (n < 2) return {Read::Incomplete};
    const unsigned char second = at(p, 1);
    if (second >= 0x30 && second <= 0x39) {
        if (n >= 3 && (at(p, 2) < 0x81 || at(p, 2) > 0xFE)) return {Read::Broken};
        if (n < 4) return {Read::Incomplete};
        const char32_t c = map.decodeQuadruple(lead, second, at(p, 2), at(p, 3));
        return c != 0 ? Read{Read::Character, c, 4} : Read{Read::Broken};
    }
    const char32_t c = second == 0x7F ? 0 : map.decodeDouble(lead, second);
    return c != 0 ? Read{Read::Character, c, 2} : Read{Read::Broken};
}

char* putUtf8(char32_t c, char* out) {
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

char16_t* putUtf16(char32_t c, char16_t* out) {
    if (c < 0x10000) {
        *out++ = static_cast<char16_t>(c);
    } else {
        *out++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        *out++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    return out;
}

// Puts the code page bytes of one character; the map is fetched at the
// first character that needs it, so that ASCII never builds it.
class CharEncoder {
public:
    // Writes at `to` (room for 4 bytes) and moves it on, or says why the
    // character cannot travel.
    std::optional<Refusal::Reason> put(char32_t c, char*& to) {
        if (c < 0x80) {
            if (c == 0) return Refusal::Reason::ZeroCharacter;
            *to++ = static_cast<char>(c);
            return std::nullopt;
        }
        if (map_ == nullptr) map_ = &CodePageMap::get();
        const std::uint32_t code = map_->encode(c);
        if (code == 0) return Refusal::Reason::NotInCodePage;
        for (int i = 0; i < 4; ++i) to[i] = static_cast<char>(code >> (8 * i));
        to += codeLength(code);
        return std::nullopt;
    }

private:
    const CodePageMap* map_ = nullptr;
};

// Runs `convert(p, n, last)` over the piece in blocks; it converts whole
// characters and returns how many bytes it took, or nothing to stop. A
// character that the end of the piece cuts short waits in `carry`, and is
// completed from the next piece first.
template <typename Convert>
bool feedInBlocks(std::string_view piece, char (&carry)[4], std::size_t& carried, Convert convert) {
    while (carried > 0 && !piece.empty()) {
        char joined[8];
        std::memcpy(joined, carry, carried);
        const std::size_t taken = std::min<std::size_t>(piece.size(), 4);
        std::memcpy(joined + carried, piece.data(), taken);
        const std::optional<std::size_t> used = convert(joined, carried + taken, false);
        if (!used) return false;
        if (*used >= carried) {
            piece.remove_prefix(*used - carried);
            carried = 0;
        } else {  // still cut short: the whole piece is in `joined`
            carried = carried + taken - *used;
            std::memmove(carry, joined + *used, carried);
            return true;
        }
    }
    while (!piece.empty()) {
        const std::size_t n = std::min(piece.size(), kBlock);
        const std::optional<std::size_t> used = convert(piece.data(), n, false);
        if (!used) return false;
        if (*used == 0) {  // fewer than 4 bytes left, the start of a character
            std::memcpy(carry, piece.data(), piece.size());
            carried = piece.size();
            return true;
        }
        piece.remove_prefix(*used);
    }
    return true;
}

// The conversion of `piece` at `out` by `convertWhole(p, n, last, to)`, fed
// in blocks as feedInBlocks feeds them; returns how many bytes it wrote.
template <typename ConvertWhole>
std::size_t convertInBlocks(std::string_view piece, char* out, char (&carry)[4], std::size_t& carried,
                            ConvertWhole convertWhole) {
    char* to = out;
    feedInBlocks(piece, carry, carried,
                 [&](const char* p, std::size_t n, bool last) { return convertWhole(p, n, last, to); });
    return static_cast<std::size_t>(to - out);
}

// Appends the conversion of `piece` to `out` a block at a time, each time
// making room for a block's worst case (`growth` per byte, and 16 more).
template <typename Converter>
bool appendInBlocks(Converter& converter, std::string_view piece, std::string& out, std::size_t growth) {
    do {
        const std::string_view block = piece.substr(0, kBlock);
        piece.remove_prefix(block.size());
        const std::size_t size = out.size();
        out.resize(size + growth * block.size() + 16);
        const std::size_t written = converter.convert(block, out.data() + size);
        out.resize(size + written);
        if (!converter.ok()) return false;
    } while (!piece.empty());
    return true;
}

}  // namespace

std::optional<std::size_t> Utf8ToCodePage::convertWhole(const char* p, std::size_t n, bool last, char*& to) {
    CharEncoder encoder;
    std::size_t i = 0;
    while (i < n) {
        if (i + 8 <= n && plainAscii8(p + i)) {
            std::memcpy(to, p + i, 8);
            to += 8, i += 8, offset_ += 8, index_ += 8;
            continue;
        }
        const Read read = readUtf8(p + i, n - i);
        if (read.kind == Read::Incomplete && !last) break;
        std::optional<Refusal::Reason> refused;
        if (read.kind != Read::Character) {
            refused = Refusal::Reason::Malformed;
        } else {
            refused = encoder.put(read.character, to);
        }
        if (refused) {
            refusal_ = Refusal{*refused, read.kind == Read::Character ? read.character : at(p, i), offset_, index_};
            return std::nullopt;
        }
        i += read.length, offset_ += read.length, ++index_;
    }
    return i;
}

std::size_t Utf8ToCodePage::convert(std::string_view piece, char* out) {
    return ok() ? convertInBlocks(piece, out, carry_, carried_, [this](auto&... a) { return convertWhole(a...); }) : 0;
}

bool Utf8ToCodePage::convert(std::string_view piece, std::string& out) {
    return ok() && appendInBlocks(*this, piece, out, 2);
}

std::string_view Utf8ToCodePage::pass(std::string_view piece, char* out) {
    if (ok() && carried_ == 0 && isPlainAscii(piece)) {
        offset_ += piece.size();
        index_ += piece.size();
        return piece;
    }
    return {out, convert(piece, out)};
}

bool Utf8ToCodePage::finish() {
    if (refusal_) return false;
    if (carried_ == 0) return true;
    refusal_ = Refusal{Refusal::Reason::Malformed, static_cast<unsigned char>(carry_[0]), offset_, index_};
    return false;
}

CodePageText utf8ToCodePage(std::string_view utf8) {
    CodePageText result;
    // Room for the worst case up front: the buffer is never moved, so no
    // copy of a password is left behind in freed memory.
    result.bytes.reserve(2 * utf8.size() + 16);
    Utf8ToCodePage converter;
    if (!converter.convert(utf8, result.bytes) || !converter.finish()) result.refusal = converter.refusal();
    return result;
}

CodePageText utf16ToCodePage(std::u16string_view utf16, bool lineFeedsAsCrLf) {
    CodePageText result;
    // Two bytes a unit hold ASCII, Chinese and emoji; only other characters
    // outside code page 936 (four bytes a unit) make it grow. Each block is
    // converted into a buffer of its own first, which has room for any.
    result.bytes.reserve(2 * utf16.size() + 8);
    std::string block(4 * std::min(utf16.size(), kBlock) + 8, '\0');
    CharEncoder encoder;
    std::uint64_t index = 0;
    std::size_t i = 0;
    while (i < utf16.size() && !result.refusal) {
        const std::size_t end = std::min(utf16.size(), i + kBlock);
        char* const start = block.data();
        char* to = start;
        for (; i < end; ++i, ++index) {
            char32_t c = utf16[i];
            if (c == u'\n' && lineFeedsAsCrLf) {
                *to++ = '\r', *to++ = '\n';
                continue;
            }
            std::optional<Refusal::Reason> refused;
            if (c >= 0xD800 && c <= 0xDFFF) {
                const bool paired =
                    c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF;
                if (paired) c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00u);
                refused = paired ? encoder.put(c, to) : Refusal::Reason::Malformed;
            } else {
                refused = encoder.put(c, to);
            }
            if (refused) {
                result.refusal = Refusal{*refused, c, i, index};
                break;
            }
            if (c >= 0x10000) ++i;  // the pair's second unit, which may lie past `end`
        }
        result.bytes.append(start, static_cast<std::size_t>(to - start));
    }
    return result;
}

std::optional<std::size_t> CodePageToUtf8::convertWhole(const char* p, std::size_t n, bool last, char*& to) {
    const CodePageMap* map = nullptr;
    std::size_t i = 0;
    while (i < n) {
        if (i + 8 <= n && plainAscii8(p + i)) {
            std::memcpy(to, p + i, 8);
            to += 8, i += 8;
            continue;
        }
        if (at(p, i) < 0x80) {
            *to++ = p[i++];
            continue;
        }
        if (map == nullptr) map = &CodePageMap::get();
        const Read read = readCodePage(*map, p + i, n - i);
        if (read.kind == Read::Incomplete && !last) break;
        if (read.kind != Read::Character && refuseBadBytes_) {
            firstBadByte_ = offset_ + i;
            break;
        }
        to = putUtf8(read.kind == Read::Character ? read.character : kReplacement, to);
        i += read.kind == Read::Character ? read.length : 1;
    }
    offset_ += i;
    if (!ok()) return std::nullopt;
    return i;
}

std::size_t CodePageToUtf8::convert(std::string_view piece, char* out) {
    return ok() ? convertInBlocks(piece, out, carry_, carried_, [this](auto&... a) { return convertWhole(a...); }) : 0;
}

bool CodePageToUtf8::convert(std::string_view piece, std::string& out) {
    return ok() && appendInBlocks(*this, piece, out, 3);
}

std::string_view CodePageToUtf8::pass(std::string_view piece, char* out) {
    if (ok() && carried_ == 0 && isAscii(piece)) {
        offset_ += piece.size();
        return piece;
    }
    return {out, convert(piece, out)};
}

std::size_t CodePageToUtf8::finish(char* out) {
    char* to = out;
    if (ok()) convertWhole(carry_, std::exchange(carried_, 0), /*last=*/true, to);
    return static_cast<std::size_t>(to - out);
}

bool CodePageToUtf8::finish(std::string& out) {
    const std::size_t size = out.size();
    out.resize(size + 16);
    out.resize(size + finish(out.data() + size));
    return ok();
}

std::string codePageToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(isAscii(bytes) ? bytes.size() + 16 : 3 * bytes.size() + 16);
    CodePageToUtf8 converter(/*refuseBadBytes=*/false);
    converter.convert(bytes, out);  // replacing, it never stops
    converter.finish(out);
    return out;
}

std::size_t codePageToUtf16(std::string_view bytes, char16_t* out) {
    const CodePageMap* map = nullptr;  // fetched at the first byte beyond ASCII
    char16_t* to = out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = at(bytes.data(), i);
        if (lead < 0x80) {
            *to++ = lead;
            ++i;
            continue;
        }
        if (map == nullptr) map = &CodePageMap::get();
        // The end of the bytes cuts the character short: it spells nothing.
        const Read read = readCodePage(*map, bytes.data() + i, bytes.size() - i);
        to = putUtf16(read.kind == Read::Character ? read.character : kReplacement, to);
        i += read.kind == Read::Character ? read.length : 1;
    }
    return static_cast<std::size_t>(to - out);
}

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

}  // namespace qorvane
