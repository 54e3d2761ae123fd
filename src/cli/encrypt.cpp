#include "cli/commands.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "cipher/encrypt.h"
#include "cli/failure.h"
#include "cli/measure.h"
#include "cli/password.h"
#include "cli/refusal.h"
#include "cli/secret.h"
#include "cli/signals.h"
#include "cli/source.h"
#include "cli/target.h"
#include "cli/worker.h"
#include "digest/crc32.h"
#include "text/code_page.h"

namespace qorvane::cli {

namespace {

constexpr std::size_t kChunk = Source::kChunk;

// Converts the input's bytes [from, to) chunk by chunk and hands their code
// page bytes to `take`: they must be those the first pass measured there,
// else the input changed. Stops early, without a word, once `stop` is set.
template <typename Take>
void convertRange(const Source& input, const Options& options, std::uint64_t from, std::uint64_t to,
                  const Measured& measured, const std::atomic<bool>& stop, Take&& take) {
    Source::Chunks chunks(input, from, to);
    Utf8ToCodePage converter;
    std::string converted(2 * static_cast<std::size_t>(std::min<std::uint64_t>(to - from, kChunk)) + 16, '\0');
    Measured got;
    std::uint64_t offset = from;
    for (std::span<char> chunk; !stop && !(chunk = chunks.next()).empty(); offset += chunk.size()) {
        std::string_view text;
        try {
            text = textOf({chunk.data(), chunk.size()}, offset, options, converter, converted);
        } catch (const Failure&) {
            throw inputChanged();  // the first pass let this text through
        }
        got.length += text.size();
        got.checksum = crc32Update(got.checksum, text);
        if (got.length > measured.length) throw inputChanged();
        take(text);
    }
    if (stop) return;
    if (!converter.finish() || got.length != measured.length || got.checksum != measured.checksum) {
        throw inputChanged();
    }
}

// The code page bytes of input bytes [from, to), or nothing where they do
// not convert whole: the start skips what continues a character begun
// before it, and the end may cut a character short when `whole` is false.
std::optional<std::string> codePageOf(const Source& input, const Options& options, std::uint64_t from, std::uint64_t to,
                                      bool whole) {
    std::string bytes(static_cast<std::size_t>(to - from), '\0');
    input.read(from, bytes.data(), bytes.size());
    if (options.raw) return bytes;
    std::size_t skipped = 0;
    while (from > 0 && skipped < std::min<std::size_t>(bytes.size(), 3) && (bytes[skipped] & 0xC0) == 0x80) ++skipped;
    Utf8ToCodePage converter;
    std::string converted;
    if (!converter.convert(std::string_view(bytes).substr(skipped), converted)) return std::nullopt;
    if (whole && !converter.finish()) return std::nullopt;
    return converted;
}

// The second pass over a text measured in halves, into an output that
// takes bytes anywhere: the first half sealed on this thread and written in
// order, the second sealed on another and written after it, at the place
// its offset gives. The second half's sealer starts at a block that begins
// up to 64 bytes before the first half's end, and takes the code page bytes
// from there, and the text's head. False, with nothing written, where the
// text offers no such block, or its bytes there do not convert alone.
bool sealInHalves(const Source& input, const Options& options, const Halves& halves, const Secret& password,
                  Target& output) {
    const Measured whole = halves.whole();
    const Draws draws = freshDraws();
    TokenSealer first(whole.length, password.view(), draws);
    const std::uint64_t from = first.blockStartBefore(halves.first.length);
    constexpr std::uint64_t kAround = 512;  // input bytes that convert to more than 81 code page bytes
    if (from == 0 || halves.split < kAround) return false;
    const std::optional<std::string> head = codePageOf(input, options, 0, kAround, false);
    const std::optional<std::string> before = codePageOf(input, options, halves.split - kAround, halves.split, true);
    const std::uint64_t lead = halves.first.length - from;  // 32 .. 63
    if (!head || head->size() < first.headLength() || !before || before->size() < lead) return false;
    // The second half, sealed on a thread of its own; where that thread
    // finds too little memory, on this one once the first half is done.
    std::atomic<bool> stop = false;
    const auto sealSecond = [&] {
        TokenSealer second(whole.length, password.view(), draws, from, *head, whole.checksum);
        std::string token(4 * kChunk + 64 + 2 * lead + TokenSealer::kSlack, '\0');
        std::uint64_t at = 2 * from;
        const auto put = [&](std::size_t count) {
            output.writeAt(at, std::string_view(token.data(), count));
            at += count;
        };
        put(second.feed(std::string_view(*before).substr(before->size() - lead), token.data()));
        convertRange(input, options, halves.split, input.size(), halves.second, stop,
                     [&](std::string_view text) { put(second.feed(text, token.data())); });
        if (!stop) put(second.finish(token.data()));
    };
    bool secondLeft = false;
    // The first half allocates all it needs before it writes: where it finds
    // too little memory by then, nothing went out in order, and the text is
    // sealed in one pass, which needs less.
    bool firstShort = false;

    // A failure, or a signal, that ends the run leaves a file written in
    // place holding what went out in order.
    const signals::CutOnSignal cut = output.dropWrittenAheadOnSignal();
    const bool started = runBoth(
        stop, [&] { output.dropWrittenAhead(); },
        [&] {
            bool wrote = false;
            try {
                std::string token(4 * kChunk + 64 + TokenSealer::kSlack, '\0');
                std::uint64_t length = 0;
                convertRange(input, options, 0, halves.split, halves.first, stop, [&](std::string_view text) {
                    // Only up to 32 bytes past the second half's start: the first
                    // sealer has then written all before it.
                    const auto fed = static_cast<std::size_t>(
                        std::min<std::uint64_t>(text.size(), from + 32 - std::min(from + 32, length)));
                    length += text.size();
                    if (fed > 0) {
                        wrote = true;
                        output.write(std::string_view(token.data(), first.feed(text.substr(0, fed), token.data())));
                    }
                });
            } catch (const std::bad_alloc&) {
                if (wrote) throw;
                firstShort = true;
                stop = true;
            }
        },
        [&] {
            try {
                sealSecond();
            } catch (const std::bad_alloc&) {
                secondLeft = true;  // what it wrote ahead is written again
            }
        });
    if (!started) return false;  // no second thread: nothing written yet
    if (firstShort) {
        output.dropWrittenAhead();  // what the second half wrote ahead: the one pass writes it all again
        return false;
    }
    if (secondLeft) {
        try {
            sealSecond();
        } catch (...) {
            output.dropWrittenAhead();
            throw;
        }
    }
    output.skip(2 * (whole.length + 10) - 2 * from);
    return true;
}

}  // namespace

void encrypt(const Options& options) {
    Target::check(options.output, options.input);
    // A spooled input is measured as it comes: an endless one with a zero
    // byte (/dev/zero) is refused at once, not once the disk is full.
    Measure spooled(options);
    Source input = Source::open(options.input, [&](std::string_view piece) { spooled.take(piece); });
    const Secret password = passwordFor(options, /*confirm=*/true);
    Measurement measurement;
    if (input.spooled()) {
        spooled.finish();
        measurement.whole = spooled.measured();
        if (const std::uint64_t split = splitPoint(input); split > 0) measurement.halves = spooled.halvesNear(split);
    } else {
        measurement = measure(input, options);
    }
    const Measured& measured = measurement.whole;
    input.checkUnchanged();
    Target output = Target::open(options.output, input.file());
    if (measurement.halves && output.writesAnywhere()) {
        if (sealInHalves(input, options, *measurement.halves, password, output)) {
            output.write("\n");
            input.checkUnchanged();
            input.finish();
            output.commit();
            return;
        }
    }
    TokenSealer sealer(measured.length, password.view(), freshDraws());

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
        if (length > measured.length) throw inputChanged();
        output.write(std::string_view(token.data(), sealer.feed(text, token.data())));
    }
    if (length != measured.length || !converter.finish()) throw inputChanged();
    output.write(std::string_view(token.data(), sealer.finish(token.data())));
    output.write("\n");
    if (sealer.textChecksum() != measured.checksum) throw inputChanged();
    input.checkUnchanged();
    input.finish();
    output.commit();
}

}  // namespace qorvane::cli
