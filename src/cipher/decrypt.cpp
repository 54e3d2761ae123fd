#include "cipher/decrypt.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "cipher/shuffle.h"
#include "cipher/shuffle_path.h"
#include "cipher/token_layout.h"
#include "digest/crc32.h"
#include "platform/buffer.h"
#include "values/hex.h"

namespace qorvane {

namespace {

// Bodies from this length on are opened block by block: besides a block, they
// hold the front (positions 1 .. 18) apart from the last 32 bytes, which
// are read from the token's end first. Shorter ones are walked step by step
// over a copy of the whole token.
constexpr std::uint64_t kOpenedInBlocks = 64;
constexpr std::uint64_t kFront = layout::kLastPartner;  // positions 1 .. 18

// Cuts the last `count` bytes off (all of them when there are fewer).
void dropLast(ByteString& bytes, std::size_t count) { bytes.resize(bytes.size() - std::min(count, bytes.size())); }

// What the end of the sealed bytes says: the mask byte, and under it the salt
// and the walk index. A token too short to hold them gives what is there, cut
// by the clamping rules, so these depend only on the last few bytes.
struct Trailer {
    ByteString mask;
    ByteString salt;
    std::int32_t walkIndex;
};

Trailer trailerOf(std::string_view sealed) {
    Trailer trailer;
    trailer.mask = rightBytes(sealed, 1);
    ByteString unmasked = leftBytes(sealed, static_cast<std::int64_t>(sealed.size()) - 1);
    if (!trailer.mask.empty()) {
        for (char& c : unmasked) c = static_cast<char>(c ^ trailer.mask.front());
    }
    const auto length = static_cast<std::int64_t>(unmasked.size());
    trailer.salt = midBytes(unmasked, length - 2, 3);
    trailer.walkIndex = readInt16(midBytes(unmasked, length - 4, 2));
    return trailer;
}

struct Restored {
    ByteString body;  // without its checksum
    bool verified;
};

// The plain reference: the sealed bytes unmasked and cut, and the whole walk
// replayed backwards step by step over them.
Restored openStepByStep(ByteString bytes, const KeyPartners& key, const Trailer& trailer) {
    dropLast(bytes, 1);
    if (!trailer.mask.empty()) {
        for (char& c : bytes) c = static_cast<char>(c ^ trailer.mask.front());
    }
    dropLast(bytes, 5);
    const bool walked = unshuffleWalk(bytes, key, trailer.walkIndex);
    // A body too short to hold its checksum never came from encryption; its
    // "checksum" would be compared against the checksum of nothing.
    const bool holdsChecksum = bytes.size() >= layout::kChecksumSize;
    const std::int32_t stored = readInt32(rightBytes(bytes, layout::kChecksumSize));
    dropLast(bytes, layout::kChecksumSize);
    const bool verified = walked && holdsChecksum && static_cast<std::uint32_t>(stored) == crc32Of(bytes);
    return {std::move(bytes), verified};
}

KeyPartners keyOf(const Trailer& trailer, std::string_view password) {
    return KeyPartners(deriveKeyString(trailer.salt, trailer.mask, password));
}

// The sealed bytes of the token's last characters: those of whole pairs, an
// unpaired last character left out.
ByteString tailBytesOf(const TokenEnd& end) {
    std::string_view last = end.last;
    if (end.characters % 2 == 1) last.remove_suffix(1);
    if (last.size() % 2 == 1) last.remove_prefix(1);
    return hexDecode(last);
}

// Each place of a decryption block (the first stands at position 19, and
// the partners repeat every 32 steps) takes the byte of the nearest place
// behind it with its partner.
gather::Sources openSources(const std::array<std::uint8_t, 32>& partners) {
    const auto partner = [&](int t) { return partners[static_cast<std::size_t>(((18 + t) % 32 + 32) % 32)]; };
    gather::Sources sources{};
    for (int t = 0; t < 32; ++t) {
        int d = 1;
        while (partner(t - d) != partner(t)) ++d;
        sources[static_cast<std::size_t>(t)] = static_cast<std::uint8_t>(32 + t - d);
    }
    return sources;
}

}  // namespace

TokenEnd tokenEndOf(std::string_view token) {
    return {token.size(), std::string(token.substr(token.size() - std::min(token.size(), TokenEnd::kCharacters)))};
}

std::uint64_t textLengthIn(std::uint64_t characters) {
    constexpr std::uint64_t kAround = layout::kChecksumSize + layout::kTrailerSize;
    const std::uint64_t bytes = characters / 2;
    return bytes > kAround ? bytes - kAround : 0;
}

// A body of n bytes: steps 1 .. 18 exchange only within the front, so the
// blocks start at position 19. The window of the first block begins 32
// bytes before it: for each place, the front byte (after step 18) that its
// partner stands for. The restored front itself is what the last step with
// each partner left there: a byte among the last 32 of the body, known from
// the token's end before the first block is read.
TokenOpener::TokenOpener(const TokenEnd& end, std::string_view password, const gather::Kernel& kernel)
    : end_(end), key_(keyOf(trailerOf(tailBytesOf(end)), password)), mode_(Mode::Whole), kernel_(&kernel) {
    const std::uint64_t pairs = end.characters / 2;
    const std::uint64_t n = pairs > layout::kTrailerSize ? pairs - layout::kTrailerSize : 0;
    if (n < kOpenedInBlocks || key_.length() != layout::kKeyLength) return;
    const ByteString tail = tailBytesOf(end);
    std::copy(tail.begin(), tail.end(), tail_.begin());
    const Trailer trailer = trailerOf(tail);
    bodyLength_ = n;
    mask_ = static_cast<std::uint8_t>(trailer.mask.front());
    if (static_cast<std::int64_t>(n) < trailer.walkIndex) {
        mode_ = Mode::Unshuffled;
        return;
    }
    mode_ = Mode::Blocks;
    partners_ = unshufflePartners(key_, trailer.walkIndex);
    plan_ = gather::makePlan(openSources(partners_));
}

// Past the front: the window of the first block is the 32 sealed bytes of
// the lead, as they are.
TokenOpener::TokenOpener(const TokenEnd& end, std::string_view password, std::uint64_t from, std::string_view lead,
                         const gather::Kernel& kernel)
    : TokenOpener(end, password, kernel) {
    if (from == 0 || blockStartBefore(from) != from || lead.size() != 64) {
        std::fprintf(stderr, "TokenOpener: cannot start at byte %llu\n", static_cast<unsigned long long>(from));
        std::abort();
    }
    withinBody_ = true;
    position_ = from;
    emitted_ = from;
    charactersFed_ = 2 * from;
    std::array<std::uint8_t, 32> window{};
    hexDecodeInto(lead, reinterpret_cast<char*>(window.data()));
    windows_.feed(window.data(), window.size(), [](const std::uint8_t*, std::size_t) {});
}

// Blocks start at body bytes 18 + 32 k; the first (k = 0) has the front
// in its window.
std::uint64_t TokenOpener::blockStartBefore(std::uint64_t offset) const {
    if (mode_ != Mode::Blocks) return 0;
    const std::uint64_t last = std::min(offset, bodyLength_ - 32);
    if (last < kFront + 32) return 0;
    return kFront + 32 * ((last - kFront) / 32);
}

std::uint32_t TokenOpener::storedChecksum() const {
    return static_cast<std::uint32_t>(readInt32(std::string_view(reinterpret_cast<const char*>(stored_.data()), 4)));
}

std::size_t TokenOpener::feed(std::string_view characters, char* out) {
    charactersFed_ += characters.size();
    if (mode_ == Mode::Whole) {  // a short token: gathered, never more than announced
        whole_.append(characters.substr(
            0, static_cast<std::size_t>(end_.characters - std::min<std::uint64_t>(end_.characters, whole_.size()))));
        return 0;
    }
    char* to = out;
    if (pending_ && !characters.empty()) {
        const char pair[2] = {pendingCharacter_, characters.front()};
        std::uint8_t byte = 0;
        hexDecodeInto(std::string_view(pair, 2), reinterpret_cast<char*>(&byte));
        take(&byte, 1, to);
        characters.remove_prefix(1);
        pending_ = false;
    }
    std::array<std::uint8_t, 16384> decoded;
    while (characters.size() >= 2) {
        const std::size_t count = std::min(characters.size() / 2, decoded.size());
        hexDecodeInto(characters.substr(0, 2 * count), reinterpret_cast<char*>(decoded.data()));
        take(decoded.data(), count, to);
        characters.remove_prefix(2 * count);
    }
    if (!characters.empty()) {
        pendingCharacter_ = characters.front();
        pending_ = true;
    }
    return static_cast<std::size_t>(to - out);
}

// Sealed bytes at positions position_ + 1 .. position_ + count.
void TokenOpener::take(const std::uint8_t* bytes, std::size_t count, char*& out) {
    const std::uint64_t first = position_ + 1;
    position_ += count;
    // The end of the token must be the one announced.
    const std::uint64_t tailStart = bodyLength_ - 31;
    for (std::uint64_t p = std::max(first, tailStart); p <= position_ && p < tailStart + tail_.size(); ++p) {
        tailMatches_ = tailMatches_ && bytes[p - first] == tail_[p - tailStart];
    }
    const std::uint64_t last = std::min(position_, bodyLength_);  // the trailer is known already
    if (first > last) return;
    if (mode_ == Mode::Unshuffled) {  // its checksum is never looked at: it cannot hold
        const std::uint64_t textEnd = bodyLength_ - layout::kChecksumSize;
        for (std::uint64_t p = first; p <= std::min(last, textEnd); ++p)
            *out++ = static_cast<char>(bytes[p - first] ^ mask_);
        return;
    }
    std::uint64_t p = first;
    for (; p <= std::min(last, kFront); ++p) front_[p - 1] = bytes[p - first];
    if (p == kFront + 1 && first <= kFront) startBlocks(out);
    if (p > last) return;
    windows_.feed(bytes + (p - first), static_cast<std::size_t>(last - p + 1),
                  [&](const std::uint8_t* window, std::size_t blocks) {
                      kernel_->gather(plan_, window, blocks, mask_, reinterpret_cast<std::uint8_t*>(out));
                      settle(32 * blocks, emitted_ + 1, out);
                  });
}

void TokenOpener::startBlocks(char*& out) {
    // The front after steps 1 .. 18, positions 1-based.
    std::array<std::uint8_t, kFront + 1> front{};
    for (std::size_t i = 1; i <= kFront; ++i) front[i] = front_[i - 1] ^ mask_;
    for (std::size_t i = 1; i <= kFront; ++i) std::swap(front[i], front[partners_[(i - 1) % 32]]);
    const auto partnerAt = [&](std::int64_t position) {
        return partners_[static_cast<std::size_t>(((position - 1) % 32 + 32) % 32)];
    };
    // The restored front: positions 1 and 2 are never partners.
    std::array<std::uint8_t, kFront> restored{};
    for (std::size_t m = 1; m <= kFront; ++m) {
        restored[m - 1] = front[m];
        for (std::uint64_t p = bodyLength_; m >= layout::kFirstPartner && p + 32 > bodyLength_; --p) {
            if (partnerAt(static_cast<std::int64_t>(p)) == m) {
                restored[m - 1] = tail_[p - (bodyLength_ - 31)] ^ mask_;
                break;
            }
        }
    }
    std::copy(restored.begin(), restored.end(), out);
    settle(restored.size(), 1, out);
    // The first window's lead: positions -13 .. 18, each the front byte its
    // partner stands for, masked like the rest of the window.
    std::array<std::uint8_t, 32> lead{};
    for (std::int64_t z = 0; z < 32; ++z) lead[static_cast<std::size_t>(z)] = front[partnerAt(z - 13)] ^ mask_;
    windows_.feed(lead.data(), lead.size(), [](const std::uint8_t*, std::size_t) {});
}

// The restored body bytes at positions first .. first + count - 1, already
// written at `out`: the text's are kept (out moves past them) and summed, the
// checksum's are put aside.
void TokenOpener::settle(std::size_t count, std::uint64_t first, char*& out) {
    const std::uint64_t textEnd = bodyLength_ - layout::kChecksumSize;
    const std::size_t text =
        first > textEnd ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(count, textEnd - first + 1));
    checksum_ = crc32Update(checksum_, std::string_view(out, text));
    for (std::size_t i = text; i < count; ++i) stored_[first + i - textEnd - 1] = static_cast<std::uint8_t>(out[i]);
    out += text;
    emitted_ = first + count - 1;
}

TokenOpener::Finished TokenOpener::finish(char* out) {
    const bool complete = charactersFed_ == end_.characters;
    if (mode_ == Mode::Whole) {
        const ByteString sealed = hexDecode(whole_);
        Restored restored = openStepByStep(sealed, key_, trailerOf(sealed));
        std::copy(restored.body.begin(), restored.body.end(), out);
        const bool asAnnounced = complete && whole_.size() >= end_.last.size() &&
                                 std::string_view(whole_).substr(whole_.size() - end_.last.size()) == end_.last;
        return {restored.body.size(), restored.verified && asAnnounced, asAnnounced};
    }
    const bool asAnnounced = complete && tailMatches_;
    if (mode_ == Mode::Unshuffled || position_ < bodyLength_ + layout::kTrailerSize) return {0, false, asAnnounced};
    // The last places, fewer than a block, from the window that waits.
    const std::span<const std::uint8_t> waiting = windows_.waiting();
    const std::size_t remaining = static_cast<std::size_t>(bodyLength_ - emitted_);
    char* to = out;
    for (std::size_t t = 0; t < remaining; ++t) to[t] = static_cast<char>(waiting[plan_.sources[t]] ^ mask_);
    settle(remaining, emitted_ + 1, to);
    return {static_cast<std::size_t>(to - out), asAnnounced && !withinBody_ && storedChecksum() == checksum_,
            asAnnounced};
}

OpenedToken openToken(std::string_view token, std::string_view password, ShufflePath path) {
    if (path == ShufflePath::Blocks) return openToken(token, password);
    const ByteString sealed = hexDecode(token);
    const Trailer trailer = trailerOf(sealed);
    Restored restored = openStepByStep(sealed, keyOf(trailer, password), trailer);
    return {bytesToText(std::move(restored.body)), restored.verified};
}

OpenedToken openToken(std::string_view token, std::string_view password) {
    TokenOpener opener(tokenEndOf(token), password);
    ByteString restored = zeroedBuffer(token.size() / 2 + TokenOpener::kSlack);
    std::size_t length = opener.feed(token, restored.data());
    const TokenOpener::Finished finished = opener.finish(restored.data() + length);
    restored.resize(length + finished.written);
    return {bytesToText(std::move(restored)), finished.verified};
}

Text decryptToken(std::string_view token, std::string_view password, bool verify) {
    OpenedToken opened = openToken(token, password);
    if (verify && !opened.verified) return Text();
    return std::move(opened.text);
}

}  // namespace qorvane
