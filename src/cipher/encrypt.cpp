#include "cipher/encrypt.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "cipher/shuffle.h"
#include "cipher/shuffle_path.h"
#include "cipher/token_layout.h"
#include "digest/crc32.h"
#include "random/random.h"
#include "platform/buffer.h"
#include "values/hex.h"

namespace qorvane {

namespace {

// Bodies from this length on are sealed block by block: they hold one block
// above the front at least. Shorter ones are walked step by step over a copy.
constexpr std::uint64_t kSealedInBlocks = layout::kLastPartner + 32;

ByteString bytesOf(const std::array<std::uint8_t, 3>& salt) {
    return ByteString(reinterpret_cast<const char*>(salt.data()), salt.size());
}

KeyString keyFor(std::string_view password, const Draws& draws) {
    return deriveKeyString(bytesOf(draws.salt), ByteString(1, static_cast<char>(draws.mask)), password);
}

// Writes the bytes, XORed with the mask, as hexadecimal at `to`.
char* putMaskedHex(std::string_view bytes, std::uint8_t mask, char* to) {
    for (const char byte : bytes) {
        const auto& pair = kHexPairs[static_cast<std::uint8_t>(byte) ^ mask];
        *to++ = pair[0];
        *to++ = pair[1];
    }
    return to;
}

// Walk index, salt and mask byte after the body.
char* putTrailer(std::int32_t walkIndex, const Draws& draws, char* to) {
    to = putMaskedHex(int16ToBytes(static_cast<std::int16_t>(walkIndex)) + bytesOf(draws.salt), draws.mask, to);
    const auto& pair = kHexPairs[draws.mask];
    *to++ = pair[0];
    *to++ = pair[1];
    return to;
}

Text encryptStepByStep(ByteString body, const KeyPartners& key, const Draws& draws) {
    const std::int32_t walkIndex = shuffleWalk(body, key);
    Text token = zeroedBuffer(2 * (body.size() + layout::kTrailerSize));
    putTrailer(walkIndex, draws, putMaskedHex(body, draws.mask, token.data()));
    return token;
}

// The partner of place t of an encryption block (the block's first place is
// walked last, 31 steps after its last one), for any t: places past the
// block continue the cycle.
int sealPartner(const KeyPartners& key, int t) { return key.at(((31 - t) % 32 + 32) % 32 + 1); }

// Each place's byte comes from the nearest place ahead with its partner.
gather::Sources sealSources(const KeyPartners& key) {
    gather::Sources sources{};
    for (int t = 0; t < 32; ++t) {
        int d = 1;
        while (sealPartner(key, t + d) != sealPartner(key, t)) ++d;
        sources[static_cast<std::size_t>(t)] = static_cast<std::uint8_t>(t + d);
    }
    return sources;
}

}  // namespace

Draws freshDraws() {
    Draws draws{};
    draws.mask = randomByte();
    for (auto& s : draws.salt) s = randomByte();
    return draws;
}

// The body is n = textLength + 4 bytes. The blocks cover its top, from
// position below + 1 to n, where below = n - 32 k lies in 18 .. 49: each
// block's window runs 32 bytes past it, and past the body the window holds
// for each place the front byte its partner would have handed back, so that
// the top blocks gather like all others. The bytes below the blocks are
// walked step by step at the end of the walk, with the front as the blocks
// left it; they need only the body's first below + 32 bytes (in a short
// body, the checksum among them: they then come out at the end).
TokenSealer::TokenSealer(std::uint64_t textLength, std::string_view password, const Draws& draws,
                         const gather::Kernel& kernel)
    : textLength_(textLength),
      draws_(draws),
      key_(keyFor(password, draws)),
      inBlocks_(textLength + layout::kChecksumSize >= kSealedInBlocks && key_.length() == layout::kKeyLength),
      kernel_(&kernel) {
    if (inBlocks_) {
        const std::uint64_t n = textLength + layout::kChecksumSize;
        below_ = static_cast<std::size_t>(n - 32 * ((n - layout::kLastPartner) / 32));
        plan_ = gather::makePlan(sealSources(key_));
    }
}

// Below the blocks it starts with the head, as a sealer from the start
// has it once the first block comes; the walk index is the one the bytes
// below the blocks give.
TokenSealer::TokenSealer(std::uint64_t textLength, std::string_view password, const Draws& draws, std::uint64_t from,
                         std::string_view head, std::uint32_t checksum, const gather::Kernel& kernel)
    : TokenSealer(textLength, password, draws, kernel) {
    if (!inBlocks_ || from < below_ || (from - below_) % 32 != 0 || from + 32 > textLength ||
        head.size() < headLength()) {
        std::fprintf(stderr, "TokenSealer: cannot start at byte %llu\n", static_cast<unsigned long long>(from));
        std::abort();
    }
    received_ = from;
    checksum_ = checksum;
    summing_ = false;
    start_ = std::string(head.substr(0, headLength()));
    std::string below(2 * below_, '\0');
    sealBelow(below.data());
}

std::uint64_t TokenSealer::blockStartBefore(std::uint64_t offset) const {
    if (!inBlocks_ || offset < below_ + 32) return 0;
    return below_ + 32 * ((offset - 32 - below_) / 32);
}

std::size_t TokenSealer::feed(std::string_view text, char* out) {
    received_ += text.size();
    if (summing_) checksum_ = crc32Update(checksum_, text);
    if (!inBlocks_) {
        start_.append(text);
        return 0;
    }
    char* to = out;
    takeBody(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), to);
    return static_cast<std::size_t>(to - out);
}

std::size_t TokenSealer::finish(char* out) {
    if (received_ != textLength_) {
        std::fprintf(stderr, "TokenSealer: %llu bytes of text given, %llu announced\n",
                     static_cast<unsigned long long>(received_), static_cast<unsigned long long>(textLength_));
        std::abort();
    }
    const ByteString checksum = int32ToBytes(static_cast<std::int32_t>(checksum_));
    if (!inBlocks_) {
        const Text token = encryptStepByStep(start_ + checksum, key_, draws_);
        std::copy(token.begin(), token.end(), out);
        return token.size();
    }
    // The body's last bytes, and past the body, for each place, the front
    // byte (a text byte, 3 .. 18) that its partner stands for.
    std::array<std::uint8_t, 32 + layout::kChecksumSize> top{};
    std::copy(checksum.begin(), checksum.end(), top.begin());
    for (int j = 0; j < 32; ++j) {
        top[layout::kChecksumSize + static_cast<std::size_t>(j)] =
            static_cast<std::uint8_t>(start_[static_cast<std::size_t>(sealPartner(key_, 32 + j) - 1)]);
    }
    char* to = out;
    takeBody(top.data(), top.size(), to);
    to = putTrailer(walkIndex_, draws_, to);
    return static_cast<std::size_t>(to - out);
}

// Body bytes in order, then the bytes past the body. The first below + 32
// are gathered first: the bytes below the blocks come out once they are all
// there; from then on every block as soon as its window is complete.
void TokenSealer::takeBody(const std::uint8_t* data, std::size_t size, char*& out) {
    const auto seal = [&](const std::uint8_t* from, std::size_t count) {
        windows_.feed(from, count, [&](const std::uint8_t* window, std::size_t blocks) {
            kernel_->gatherHex(plan_, window, blocks, draws_.mask, out);
            out += 64 * blocks;
        });
    };
    if (start_.size() < below_ + 32) {
        const std::size_t taken = std::min(size, below_ + 32 - start_.size());
        start_.append(reinterpret_cast<const char*>(data), taken);
        data += taken;
        size -= taken;
        if (start_.size() < below_ + 32) return;
        out = sealBelow(out);
        seal(reinterpret_cast<const std::uint8_t*>(start_.data()) + below_, 32);
    }
    seal(data, size);
}

// The bytes below the blocks: the front as the blocks leave it holds, for
// each partner, the byte of the lowest block place with that partner.
char* TokenSealer::sealBelow(char* out) {
    ByteString below = start_.substr(0, below_);
    for (int slot = layout::kFirstPartner; slot <= layout::kLastPartner; ++slot) {
        for (std::size_t t = 0; t < 32; ++t) {
            if (sealPartner(key_, static_cast<int>(t)) == slot) {
                below[static_cast<std::size_t>(slot - 1)] = start_[below_ + t];
                break;
            }
        }
    }
    walkIndex_ = shuffleWalk(below, key_);
    return putMaskedHex(below, draws_.mask, out);
}

Text encryptText(std::string_view text, std::string_view password, const Draws& draws, ShufflePath path) {
    if (path == ShufflePath::Blocks) return encryptText(text, password, draws);
    return encryptStepByStep(textToBytes(text) + int32ToBytes(static_cast<std::int32_t>(crc32Of(text))),
                             KeyPartners(keyFor(password, draws)), draws);
}

std::uint64_t tokenLengthOf(std::uint64_t textLength) {
    return 2 * (textLength + layout::kChecksumSize + layout::kTrailerSize);
}

void encryptTextTo(std::string_view text, std::string_view password, const Draws& draws, char* out) {
    TokenSealer sealer(text.size(), password, draws);
    // Feed and finish write exactly the token, so it is made in place. The
    // text goes in a quarter megabyte at a time: the checksum and the gather
    // then read each piece while it is still in the cache.
    constexpr std::size_t kPiece = std::size_t{256} << 10;
    for (std::size_t at = 0; at < text.size(); at += kPiece) out += sealer.feed(text.substr(at, kPiece), out);
    sealer.finish(out);
}

Text encryptText(std::string_view text, std::string_view password, const Draws& draws) {
    Text token = zeroedBuffer(static_cast<std::size_t>(tokenLengthOf(text.size())));
    encryptTextTo(text, password, draws, token.data());
    return token;
}

Text encryptText(std::string_view text, std::string_view password) { return encryptText(text, password, freshDraws()); }

}  // namespace qorvane
