#include "cipher/decrypt.h"

#include <algorithm>

#include "cipher/block_shuffle.h"
#include "cipher/key.h"
#include "cipher/shuffle.h"
#include "cipher/token_layout.h"
#include "digest/crc32.h"
#include "values/hex.h"

namespace qorvane {

namespace {

// Cuts the last `count` bytes off (all of them when there are fewer).
void dropLast(ByteString& bytes, std::size_t count) { bytes.resize(bytes.size() - std::min(count, bytes.size())); }

// Decryption steps first .. last (1-based) with partners that repeat every 32 steps.
void unshuffleSteps(ByteString& body, const std::array<std::uint8_t, 32>& partners, std::size_t first,
                    std::size_t last) {
    for (std::size_t i = first; i <= last; ++i) swapBytes(body, static_cast<std::int64_t>(i), partners[(i - 1) % 32]);
}

// The same exchanges as unshuffleWalk for a body of at least 50 bytes and a
// walk index that fits it: steps 1 .. 18 one by one, then whole blocks of 32
// steps, then the steps left over.
void unshuffleInBlocks(ByteString& body, const KeyPartners& key, std::int32_t walkIndex) {
    const std::size_t n = body.size();
    const std::size_t frontEnd = layout::kLastPartner;
    const auto partners = unshufflePartners(key, walkIndex);
    unshuffleSteps(body, partners, 1, frontEnd);

    std::array<std::uint8_t, 32> blockPartners{};
    for (std::size_t step = 0; step < 32; ++step) blockPartners[step] = partners[(frontEnd + step) % 32];
    const blocks::Plan plan = blocks::makePlan(blockPartners, /*descending=*/false);
    const std::size_t blockCount = (n - frontEnd) / 32;
    auto* bytes = reinterpret_cast<std::uint8_t*>(body.data());
    std::array<std::uint8_t, 16> front{};
    std::copy_n(bytes + layout::kFirstPartner - 1, 16, front.begin());
    blocks::openBlocks(plan, front, bytes + frontEnd, blockCount);
    std::copy(front.begin(), front.end(), bytes + layout::kFirstPartner - 1);

    unshuffleSteps(body, partners, frontEnd + 32 * blockCount + 1, n);
}

}  // namespace

OpenedToken openToken(std::string_view token, std::string_view password, ShufflePath path) {
    // The sealed bytes are worked on in one buffer, cut down step by step,
    // which ends as the restored text.
    ByteString bytes = hexDecode(token);
    const ByteString mask = rightBytes(bytes, 1);
    dropLast(bytes, 1);
    if (!mask.empty()) {
        const char r = mask.front();
        for (char& c : bytes) c = static_cast<char>(c ^ r);
    }
    const std::int64_t sealedLength = static_cast<std::int64_t>(bytes.size());
    const ByteString salt = midBytes(bytes, sealedLength - 2, 3);
    const std::int32_t walkIndex = readInt16(midBytes(bytes, sealedLength - 4, 2));
    dropLast(bytes, 5);

    const KeyPartners key(deriveKeyString(salt, mask, password));
    const std::size_t n = bytes.size();
    bool walked = true;
    if (path == ShufflePath::Blocks && blocks::available() && key.length() == layout::kKeyLength && n >= 50 &&
        static_cast<std::int64_t>(n) >= walkIndex) {
        unshuffleInBlocks(bytes, key, walkIndex);
    } else {
        walked = unshuffleWalk(bytes, key, walkIndex);
    }

    // A body too short to hold its checksum never came from encryption; its
    // "checksum" would be compared against the checksum of nothing.
    const bool holdsChecksum = bytes.size() >= layout::kChecksumSize;
    const std::int32_t stored = readInt32(rightBytes(bytes, layout::kChecksumSize));
    dropLast(bytes, layout::kChecksumSize);
    const bool verified = walked && holdsChecksum && static_cast<std::uint32_t>(stored) == crc32Of(bytes);
    return {bytesToText(std::move(bytes)), verified};
}

Text decryptToken(std::string_view token, std::string_view password, bool verify) {
    OpenedToken opened = openToken(token, password);
    if (verify && !opened.verified) return Text();
    return std::move(opened.text);
}

}  // namespace qorvane
