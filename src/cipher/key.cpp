/*
 * Turns a salt, mask and password into the hexadecimal key string, then reads that string digit by
 * digit into the 1-based exchange partners the shuffle walks use.
 */
#include "cipher/key.h"

#include "cipher/token_layout.h"
#include "digest/crc32.h"
#include "digest/md5.h"
#include "values/hex.h"

namespace qorvane {

KeyString deriveKeyString(std::string_view salt, std::string_view mask, std::string_view password) {
    // The password is read where it lies: no copy of it is made.
    const auto passwordSum = static_cast<std::int32_t>(crc32Of(password));
    ByteString seed;
    seed.reserve(salt.size() + mask.size() + 4);
    // The seed is the salt, the mask, and then the password's CRC-32 as four bytes.
    seed.append(salt).append(mask).append(int32ToBytes(passwordSum));
    return md5HexOf(seed);
}

KeyPartners::KeyPartners(const KeyString& key) : partners_(key.size() + 1, 0) {
    for (std::int64_t p = 1; p <= static_cast<std::int64_t>(key.size()); ++p) {
        // Position p takes the one digit there and adds 3; digit 'A' gives 10 + 3 = 13.
        partners_[static_cast<std::size_t>(p)] =
            static_cast<std::uint8_t>(hexToInt(midText(key, p, 1)) + layout::kFirstPartner);
    }
}

int KeyPartners::at(std::int64_t position) const {
    // Out-of-range positions give 3, the same value as an empty digit.
    if (position < 1 || position > length()) return layout::kFirstPartner;
    return partners_[static_cast<std::size_t>(position)];
}

}  // namespace qorvane
