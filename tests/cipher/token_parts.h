// Takes tokens apart and puts edited ones together again, for tests.
#pragma once

#include <cstdint>
#include <string>

#include "values/bytes.h"
#include "values/hex.h"

namespace qorvane::testing {

// A token's sealed bytes with the mask taken off.
struct TokenParts {
    ByteString body;  // still shuffled
    std::int32_t walkIndex;
    ByteString salt;
    std::uint8_t mask;
};

inline TokenParts partsOf(const std::string& token) {
    ByteString sealed = hexDecode(token);
    const auto mask = static_cast<std::uint8_t>(sealed.back());
    sealed.pop_back();
    for (char& c : sealed) c = static_cast<char>(c ^ mask);
    const std::size_t n = sealed.size() - 5;
    return {sealed.substr(0, n), readInt16(sealed.substr(n, 2)), sealed.substr(n + 2), mask};
}

inline std::string tokenOf(const TokenParts& parts) {
    ByteString sealed = parts.body + int16ToBytes(static_cast<std::int16_t>(parts.walkIndex)) + parts.salt;
    for (char& c : sealed) c = static_cast<char>(c ^ parts.mask);
    return hexEncode(sealed + static_cast<char>(parts.mask));
}

}  // namespace qorvane::testing
