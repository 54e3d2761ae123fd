/*
 * Packs 32- and 16-bit integers into little-endian bytes and reads them back, cuts a byte string
 * at its first zero byte, and slices strings by 1-based positions. The byte slicers pass every
 * count through clampCount so that substr always gets an in-range start, while midText returns the
 * empty text for an out-of-range start.
 */
#include "values/bytes.h"

#include <algorithm>

namespace qorvane {

namespace {

// Forces n into 0 .. len; for len 4, n = -3 gives 0 and n = 9 gives 4.
std::int64_t clampCount(std::int64_t n, std::size_t len) {
    return std::clamp<std::int64_t>(n, 0, static_cast<std::int64_t>(len));
}

// Reads up to `width` bytes little-endian; absent bytes count as zero.
std::uint32_t readLittleEndian(std::string_view bytes, std::size_t width) {
    std::uint32_t value = 0;
    const std::size_t count = std::min(width, bytes.size());
    for (std::size_t i = 0; i < count; ++i) {
        // Byte i lands at bit 8 * i, so "\x01\x02" reads as 0x0201 = 513.
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return value;
}

ByteString writeLittleEndian(std::uint32_t value, std::size_t width) {
    ByteString out(width, '\0');
    for (std::size_t i = 0; i < width; ++i) {
        out[i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
    }
    return out;
}

}  // namespace

ByteString textToBytes(std::string_view text) { return ByteString(text); }

Text bytesToText(ByteString bytes) {
    const auto zero = bytes.find('\0');
    // Without a zero byte the whole buffer is returned unchanged.
    if (zero != ByteString::npos) bytes.resize(zero);
    return bytes;
}

ByteString int32ToBytes(std::int32_t value) { return writeLittleEndian(static_cast<std::uint32_t>(value), 4); }

ByteString int16ToBytes(std::int16_t value) { return writeLittleEndian(static_cast<std::uint16_t>(value), 2); }

std::int32_t readInt32(std::string_view bytes) { return static_cast<std::int32_t>(readLittleEndian(bytes, 4)); }

std::int32_t readInt16(std::string_view bytes) {
    // Narrowing to 16 bits and then to int16 sign-extends, so bytes FF FF read as -1, not 65535.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(readLittleEndian(bytes, 2)));
}

ByteString leftBytes(std::string_view b, std::int64_t n) {
    return ByteString(b.substr(0, static_cast<std::size_t>(clampCount(n, b.size()))));
}

ByteString rightBytes(std::string_view b, std::int64_t n) {
    const auto k = static_cast<std::size_t>(clampCount(n, b.size()));
    // k never exceeds size, so size - k cannot wrap; "abcd" with n = 2 gives "cd".
    return ByteString(b.substr(b.size() - k));
}

ByteString midBytes(std::string_view b, std::int64_t start, std::int64_t n) {
    // start - 1 cannot overflow once start is clamped to at least 1.
    const auto s = static_cast<std::size_t>(clampCount(std::max<std::int64_t>(start, 1) - 1, b.size()));
    // The count is clamped to the bytes left after s: "abcd", start 3, n 10 gives s = 2, k = 2,
    // "cd".
    const auto k = static_cast<std::size_t>(clampCount(n, b.size() - s));
    return ByteString(b.substr(s, k));
}

Text midText(std::string_view t, std::int64_t start, std::int64_t n) {
    const auto len = static_cast<std::int64_t>(t.size());
    if (start < 1 || start > len || n < 1) return Text();
    const auto s = static_cast<std::size_t>(start - 1);
    // Only len - start + 1 bytes remain from start; "abc" with start 2 and n 9 takes 2, "bc".
    return Text(t.substr(s, static_cast<std::size_t>(std::min(n, len - start + 1))));
}

}  // namespace qorvane
