#include "cipher/encrypt.h"

#include <algorithm>
#include <cstring>
#include <vector>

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

// Takes the body by value: callers hand over a fresh one, shuffled in place.
Text encryptStepByStep(ByteString shuffled, const KeyPartners& key, const Draws& draws) {
    const std::int32_t walkIndex = shuffleWalk(shuffled, key);
    Text token = zeroedBuffer(2 * (shuffled.size() + layout::kTrailerSize));
    putMaskedHex(shuffled, draws.mask, token.data());
    putTrailer(walkIndex, draws, token.data() + 2 * shuffled.size());
    return token;
}

// The shuffle of a body 32 steps at a time: blocks 0, 1, .. walk down from
// the top of the body, block b starting at byte n - 32 (b + 1). The highest
// block, which holds the checksum, is gathered into a buffer of its own;
// the others are read straight from the text.
class BlockWalk {
public:
    BlockWalk(std::string_view plain, std::string_view checksum, const KeyPartners& key)
        : plain_(plain), n_(plain.size() + checksum.size()), blockCount_((n_ - layout::kLastPartner) / 32) {
        const auto bodyByte = [&](std::size_t index) -> std::uint8_t {
            return static_cast<std::uint8_t>(index < plain.size() ? plain[index] : checksum[index - plain.size()]);
        };
        std::array<std::uint8_t, 32> partners{};
        for (std::size_t step = 0; step < 32; ++step) partners[step] = static_cast<std::uint8_t>(key.at(step + 1));
        plan_ = blocks::makePlan(partners, /*descending=*/true);
        for (std::size_t k = 0; k < 16; ++k) front_[k] = bodyByte(layout::kFirstPartner - 1 + k);
        for (std::size_t k = 0; k < 32; ++k) highest_[k] = bodyByte(n_ - 32 + k);
    }

    std::size_t bodyLength() const { return n_; }
    std::size_t blockCount() const { return blockCount_; }
    std::array<std::uint8_t, 16>& front() { return front_; }

    // Runs blocks first .. first + count - 1, writing them masked as
    // hexadecimal; `hex` is where block `first` goes, lower blocks below it.
    void seal(std::size_t first, std::size_t count, std::uint8_t mask, char* hex) {
        if (count > 0 && first == 0) {
            blocks::sealBlocks(plan_, front_, highest_.data(), 1, mask, hex);
            ++first, --count, hex -= 64;
        }
        if (count > 0) blocks::sealBlocks(plan_, front_, source(first), count, mask, hex);
    }

    // The same walk with no output.
    void advance(std::size_t first, std::size_t count) {
        if (count > 0 && first == 0) {
            blocks::advanceFront(plan_, front_, highest_.data(), 1);
            ++first, --count;
        }
        if (count > 0) blocks::advanceFront(plan_, front_, source(first), count);
    }

    // Once every block is walked: the bytes below the blocks, shuffled. The
    // rest of the walk is the whole walk of a body made of them, since it
    // starts at key position 1 and every partner lies in it. Gives the walk index.
    std::int32_t finish(const KeyPartners& key, ByteString& below) const {
        below.assign(plain_.substr(0, n_ - 32 * blockCount_));
        std::copy(front_.begin(), front_.end(), below.begin() + (layout::kFirstPartner - 1));
        return shuffleWalk(below, key);
    }

private:
    const std::uint8_t* source(std::size_t block) const {
        return reinterpret_cast<const std::uint8_t*>(plain_.data()) + (n_ - 32 * (block + 1));
    }

    std::string_view plain_;
    std::size_t n_;
    std::size_t blockCount_;
    blocks::Plan plan_{};
    std::array<std::uint8_t, 16> front_{};
    std::array<std::uint8_t, 32> highest_{};
};

// One pass, each block straight from the text into the token.
Text encryptInBlocks(std::string_view plain, std::string_view checksum, const KeyPartners& key, const Draws& draws) {
    BlockWalk walk(plain, checksum, key);
    const std::size_t n = walk.bodyLength();
    Text token = zeroedBuffer(2 * (n + layout::kTrailerSize));
    walk.seal(0, walk.blockCount(), draws.mask, token.data() + 2 * (n - 32));
    ByteString below;
    const std::int32_t walkIndex = walk.finish(key, below);
    putMaskedHex(below, draws.mask, token.data());
    putTrailer(walkIndex, draws, token.data() + 2 * n);
    return token;
}

// Two passes, so that the token can leave in order through a small buffer:
// the first only walks the front down through the body, noting where it
// stands at the top of each chunk of blocks and where it ends; the token
// begins with the bytes below the blocks, which need that end. The second
// pass then writes the chunks from the lowest up, each from its noted front.
void streamInBlocks(std::string_view plain, std::string_view checksum, const KeyPartners& key, const Draws& draws,
                    const TokenSink& sink) {
    constexpr std::size_t kChunkBlocks = std::size_t{1} << 16;  // 2 MiB of text, 4 MiB of token
    BlockWalk walk(plain, checksum, key);
    const std::size_t chunkCount = (walk.blockCount() + kChunkBlocks - 1) / kChunkBlocks;
    std::vector<std::array<std::uint8_t, 16>> frontAtChunk;
    for (std::size_t chunk = 0; chunk < chunkCount; ++chunk) {
        frontAtChunk.push_back(walk.front());
        walk.advance(chunk * kChunkBlocks, std::min(kChunkBlocks, walk.blockCount() - chunk * kChunkBlocks));
    }

    ByteString below;
    const std::int32_t walkIndex = walk.finish(key, below);
    std::string hex(2 * below.size(), '\0');
    putMaskedHex(below, draws.mask, hex.data());
    sink(hex);

    hex.assign(64 * std::min(kChunkBlocks, walk.blockCount()), '\0');
    for (std::size_t chunk = chunkCount; chunk-- > 0;) {
        const std::size_t first = chunk * kChunkBlocks;
        const std::size_t count = std::min(kChunkBlocks, walk.blockCount() - first);
        walk.front() = frontAtChunk[chunk];
        walk.seal(first, count, draws.mask, hex.data() + 64 * (count - 1));
        sink(std::string_view(hex).substr(0, 64 * count));
    }
    std::array<char, 2 * layout::kTrailerSize> trailer{};
    putTrailer(walkIndex, draws, trailer.data());
    sink(std::string_view(trailer.data(), trailer.size()));
}

// What both kinds of encryption start from.
struct Prepared {
    ByteString checksum;
    KeyPartners key;
    bool inBlocks;
};

Prepared prepare(std::string_view plain, std::string_view password, const Draws& draws, ShufflePath path) {
    ByteString checksum = int32ToBytes(static_cast<std::int32_t>(crc32Of(plain)));
    KeyPartners key(deriveKeyString(bytesOf(draws.salt), ByteString(1, static_cast<char>(draws.mask)), password));
    // The block path needs at least one whole block above position 18.
    const bool inBlocks = path == ShufflePath::Blocks && blocks::available() &&
                          key.length() == layout::kKeyLength && plain.size() + checksum.size() >= 50;
    return {std::move(checksum), std::move(key), inBlocks};
}

Draws freshDraws() {
    Draws draws{};
    draws.mask = randomByte();
    for (auto& s : draws.salt) s = randomByte();
    return draws;
}

}  // namespace

Text encryptText(std::string_view text, std::string_view password, const Draws& draws, ShufflePath path) {
    const Prepared prepared = prepare(text, password, draws, path);
    if (prepared.inBlocks) return encryptInBlocks(text, prepared.checksum, prepared.key, draws);
    return encryptStepByStep(textToBytes(text) + prepared.checksum, prepared.key, draws);
}

Text encryptText(std::string_view text, std::string_view password, const Draws& draws) {
    return encryptText(text, password, draws, ShufflePath::Blocks);
}

Text encryptText(std::string_view text, std::string_view password) { return encryptText(text, password, freshDraws()); }

void encryptTextTo(std::string_view text, std::string_view password, const Draws& draws, ShufflePath path,
                   const TokenSink& sink) {
    const Prepared prepared = prepare(text, password, draws, path);
    if (prepared.inBlocks) return streamInBlocks(text, prepared.checksum, prepared.key, draws, sink);
    sink(encryptStepByStep(textToBytes(text) + prepared.checksum, prepared.key, draws));
}

void encryptTextTo(std::string_view text, std::string_view password, const TokenSink& sink) {
    encryptTextTo(text, password, freshDraws(), ShufflePath::Blocks, sink);
}

}  // namespace qorvane
