#include "cipher/encrypt.h"

#include <algorithm>
#include <cstring>

#include "cipher/block_shuffle.h"
#include "cipher/key.h"
#include "cipher/shuffle.h"
#include "cipher/token_layout.h"
#include "digest/crc32.h"
#include "digest/random.h"
#include "values/buffer.h"
#include "values/hex.h"

namespace qorvane {

namespace {

ByteString bytesOf(const std::array<std::uint8_t, 3>& salt) {
    return ByteString(reinterpret_cast<const char*>(salt.data()), salt.size());
}

// Writes the bytes, XORed with the mask, as hexadecimal at `to`.
void putMaskedHex(std::string_view bytes, std::uint8_t mask, char* to) {
    for (const char byte : bytes) {
        const auto& pair = kHexPairs[static_cast<std::uint8_t>(byte) ^ mask];
        *to++ = pair[0];
        *to++ = pair[1];
    }
}

// Walk index, salt and mask byte after the body.
void putTrailer(std::int32_t walkIndex, const Draws& draws, char* to) {
    const ByteString masked = int16ToBytes(static_cast<std::int16_t>(walkIndex)) + bytesOf(draws.salt);
    putMaskedHex(masked, draws.mask, to);
    const auto& pair = kHexPairs[draws.mask];
    to[2 * masked.size()] = pair[0];
    to[2 * masked.size() + 1] = pair[1];
}

Text encryptStepByStep(const ByteString& body, const KeyPartners& key, const Draws& draws) {
    ByteString shuffled = body;
    const std::int32_t walkIndex = shuffleWalk(shuffled, key);
    Text token = zeroedBuffer(2 * (shuffled.size() + layout::kTrailerSize));
    putMaskedHex(shuffled, draws.mask, token.data());
    putTrailer(walkIndex, draws, token.data() + 2 * shuffled.size());
    return token;
}

// The body's blocks go straight from the text to the token; only the highest
// block, which holds the checksum, and the bytes below the last whole block
// are gathered into small buffers first.
Text encryptInBlocks(std::string_view plain, std::string_view checksum, const KeyPartners& key, const Draws& draws) {
    const std::size_t n = plain.size() + checksum.size();
    const std::size_t blockCount = (n - layout::kLastPartner) / 32;
    const auto bodyByte = [&](std::size_t index) -> std::uint8_t {
        return static_cast<std::uint8_t>(index < plain.size() ? plain[index] : checksum[index - plain.size()]);
    };

    std::array<std::uint8_t, 32> partners{};
    for (std::size_t step = 0; step < 32; ++step) partners[step] = static_cast<std::uint8_t>(key.at(step + 1));
    const blocks::Plan plan = blocks::makePlan(partners, /*descending=*/true);

    Text token = zeroedBuffer(2 * (n + layout::kTrailerSize));
    std::array<std::uint8_t, 16> front{};
    for (std::size_t k = 0; k < 16; ++k) front[k] = bodyByte(layout::kFirstPartner - 1 + k);

    std::array<std::uint8_t, 32> highest{};
    for (std::size_t k = 0; k < 32; ++k) highest[k] = bodyByte(n - 32 + k);
    blocks::sealBlocks(plan, front, highest.data(), 1, draws.mask, token.data() + 2 * (n - 32));
    if (blockCount > 1) {
        blocks::sealBlocks(plan, front, reinterpret_cast<const std::uint8_t*>(plain.data()) + (n - 64),
                           blockCount - 1, draws.mask, token.data() + 2 * (n - 64));
    }

    // The rest of the walk is the whole walk of a body made of the bytes below
    // the blocks: it starts at key position 1 and every partner lies in it.
    const std::size_t rest = n - 32 * blockCount;
    ByteString below(plain.substr(0, rest));
    std::copy(front.begin(), front.end(), below.begin() + (layout::kFirstPartner - 1));
    const std::int32_t walkIndex = shuffleWalk(below, key);
    putMaskedHex(below, draws.mask, token.data());
    putTrailer(walkIndex, draws, token.data() + 2 * n);
    return token;
}

}  // namespace

Text encryptText(std::string_view text, std::string_view password, const Draws& draws, ShufflePath path) {
    const std::string_view plain = text;
    const ByteString checksum = int32ToBytes(static_cast<std::int32_t>(crc32Of(plain)));
    const KeyPartners key(deriveKeyString(bytesOf(draws.salt), ByteString(1, static_cast<char>(draws.mask)), password));

    // The block path needs at least one whole block above position 18.
    const std::size_t n = plain.size() + checksum.size();
    if (path == ShufflePath::Blocks && blocks::available() && key.length() == layout::kKeyLength && n >= 50) {
        return encryptInBlocks(plain, checksum, key, draws);
    }
    return encryptStepByStep(textToBytes(plain) + checksum, key, draws);
}

Text encryptText(std::string_view text, std::string_view password, const Draws& draws) {
    return encryptText(text, password, draws, ShufflePath::Blocks);
}

Text encryptText(std::string_view text, std::string_view password) {
    Draws draws{};
    draws.mask = randomByte();
    for (auto& s : draws.salt) s = randomByte();
    return encryptText(text, password, draws);
}

}  // namespace qorvane
