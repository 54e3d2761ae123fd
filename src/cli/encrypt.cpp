#include "cli/commands.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "cipher/encrypt.h"
#include "cli/failure.h"
#include "cli/password.h"
#include "cli/refusal.h"
#include "cli/secret.h"
#include "cli/source.h"
#include "cli/target.h"
#include "digest/crc32.h"
#include "text/code_page.h"

namespace qorvane::cli {

namespace {

constexpr std::size_t kChunk = Source::kChunk;

// The code page bytes of a chunk of the text: the chunk itself with --raw or
// when it is plain ASCII, else its conversion in `converted`.
std::string_view textOf(std::string_view bytes, std::uint64_t offset, const Options& options, Utf8ToCodePage& converter,
                        std::string& converted) {
    if (options.raw) {
        refuseZeroByte(bytes, offset, "the text");
        return bytes;
    }
    const std::string_view text = converter.pass(bytes, converted.data());
    if (!converter.ok()) throw Failure{kBadInput, describe(*converter.refusal(), "the text")};
    return text;
}

// The first pass over a text: its length in the code page and its checksum
// (against which the second pass is held), refusing what cannot travel.
class Measure {
public:
    explicit Measure(const Options& options) : options_(options) {}

    void take(std::string_view piece) {
        for (std::size_t at = 0; at < piece.size(); at += kChunk) take(piece.substr(at, kChunk), offset_ + at);
        offset_ += piece.size();
    }
    void finish() {
        if (!converter_.finish()) throw Failure{kBadInput, describe(*converter_.refusal(), "the text")};
    }
    std::uint64_t length() const { return length_; }
    std::uint32_t checksum() const { return checksum_; }

private:
    void take(std::string_view chunk, std::uint64_t offset) {
        if (converted_.size() < 2 * chunk.size() + 16) converted_.resize(2 * chunk.size() + 16);
        const std::string_view text = textOf(chunk, offset, options_, converter_, converted_);
        length_ += text.size();
        checksum_ = crc32Update(checksum_, text);
    }

    const Options& options_;
    Utf8ToCodePage converter_;
    std::string converted_;
    std::uint64_t offset_ = 0;
    std::uint64_t length_ = 0;
    std::uint32_t checksum_ = 0;
};

}  // namespace

void encrypt(const Options& options) {
    Target::check(options.output, options.input);
    // A spooled input is measured as it comes: an endless one with a zero
    // byte (/dev/zero) is refused at once, not once the disk is full.
    Measure measured(options);
    Source input = Source::open(options.input, [&](std::string_view piece) { measured.take(piece); });
    const Secret password = passwordFor(options, /*confirm=*/true);
    if (!input.spooled()) {
        Source::Chunks chunks = input.chunks();
        for (std::span<char> chunk; !(chunk = chunks.next()).empty();) measured.take({chunk.data(), chunk.size()});
    }
    measured.finish();
    input.checkUnchanged();
    TokenSealer sealer(measured.length(), password.view(), freshDraws());
    Target output = Target::open(options.output, input.file());

    Source::Chunks chunks = input.chunks();
    Utf8ToCodePage converter;
    // Buffers for a chunk: a short text needs no more than its own size.
    const auto chunkSize = static_cast<std::size_t>(std::min<std::uint64_t>(input.size(), kChunk));
    std::string converted(2 * chunkSize + 16, '\0');
    std::string token(2 * converted.size() + TokenSealer::kSlack, '\0');
    std::uint64_t offset = 0, length = 0;
    for (std::span<char> chunk; !(chunk = chunks.next()).empty(); offset += chunk.size()) {
        std::string_view text;
        try {
            text = textOf({chunk.data(), chunk.size()}, offset, options, converter, converted);
        } catch (const Failure&) {
            throw inputChanged();  // the first pass let this text through
        }
        length += text.size();
        if (length > measured.length()) throw inputChanged();
        output.write(std::string_view(token.data(), sealer.feed(text, token.data())));
    }
    if (length != measured.length() || !converter.finish()) throw inputChanged();
    output.write(std::string_view(token.data(), sealer.finish(token.data())));
    output.write("\n");
    if (sealer.textChecksum() != measured.checksum()) throw inputChanged();
    input.checkUnchanged();
    input.finish();
    output.commit();
}

}  // namespace qorvane::cli
