// The key string and the shuffle partners read from it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "values/bytes.h"

namespace qorvane {

// 32 upper-case hexadecimal digits.
using KeyString = Text;

// md5HexOf(salt, mask, int32ToBytes(crc32Of(password))). A damaged token may
// give a salt shorter than 3 bytes or an empty mask; they are used as they are.
KeyString deriveKeyString(std::string_view salt, std::string_view mask, std::string_view password);

// The exchange partner of every key position: partners[p] = value of the key
// digit at position p, plus 3, for p in 1 .. len(key). Positions outside the
// key string read the empty text, whose value is 0, and so give partner 3.
class KeyPartners {
public:
    explicit KeyPartners(const KeyString& key);
    int length() const { return static_cast<int>(partners_.size()) - 1; }
    int at(std::int64_t position) const;

private:
    std::vector<std::uint8_t> partners_;  // index 0 unused
};

}  // namespace qorvane
