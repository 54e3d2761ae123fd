#include "cli/commands.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cipher/encrypt.h"
#include "cli/failure.h"
#include "cli/measure.h"
#include "cli/password.h"
#include "cli/refusal.h"
#include "cli/secret.h"
#include "cli/source.h"
#include "cli/target.h"
#include "cli/halves_writer.h"
#include "cli/worker.h"
#include "digest/crc32.h"
#include "text/code_page.h"
#include "text/utf8.h"

namespace qorvane::cli {

namespace {

constexpr std::size_t kChunk = Source::kChunk;

// The second pass over input bytes [from, to): their code page bytes,
// chunk by chunk, which must be those the first pass measured there, else
// the input changed. Its buffers are taken when it is made, so that a half
// holds all of its memory before it writes.
class SecondPass {
public:
    SecondPass(const Source& input, const Options& options, std::uint64_t from, std::uint64_t to)
        : options_(options),
          chunks_(input, from, to),
          offset_(from),
          converted_(2 * static_cast<std::size_t>(std::min<std::uint64_t>(to - from, kChunk)) + 16, '\0') {}

    // Hands each chunk's code page bytes to `take`; `measured` is what the
    // first pass found of them, their checksum left to the caller where
    // `summed` (a sealer from the text's start sums it anyway). Stops early,
    // without a word, once `stop` is set.
    template <typename Take>
    void run(const Measured& measured, bool summed, const std::atomic<bool>& stop, Take&& take) {
        Measured got;
        for (std::span<char> chunk; !stop && !(chunk = chunks_.next()).empty(); offset_ += chunk.size()) {
            std::string_view text;
            try {
                text = textOf({chunk.data(), chunk.size()}, offset_, options_, converter_, converted_);
            } catch (const Failure&) {
                throw inputChanged();  // the first pass let this text through
            }
            got.length += text.size();
            if (!summed) got.checksum = crc32Update(got.checksum, text);
            if (got.length > measured.length) throw inputChanged();
            take(text);
        }
        if (stop) return;
        if (!converter_.finish() || got.length != measured.length || (!summed && got.checksum != measured.checksum)) {
            throw inputChanged();
        }
    }

private:
    const Options& options_;
    Source::Chunks chunks_;
    std::uint64_t offset_;
    Utf8ToCodePage converter_;
    std::string converted_;
};

// The code page bytes of input bytes [from, to), or nothing where they do
// not convert whole: the start skips what continues a character begun
// before it, and the end may cut a character short when `whole` is false.
std::optional<std::string> codePageOf(const Source& input, const Options& options, std::uint64_t from, std::uint64_t to,
                                      bool whole) {
    std::string bytes(static_cast<std::size_t>(to - from), '\0');
    input.read(from, bytes.data(), bytes.size());
    if (options.raw) return bytes;
    const std::size_t skipped = from > 0 ? characterStartAfter(bytes) : 0;
    Utf8ToCodePage converter;
    std::string converted;
    if (!converter.convert(std::string_view(bytes).substr(skipped), converted)) return std::nullopt;
    if (whole && !converter.finish()) return std::nullopt;
    return converted;
}

// The second pass over a text measured in halves, into an output that
// takes bytes anywhere: the first half sealed on this thread and written in
// order, the second sealed on another and written ahead of it, at the place
// its offset gives (one after the other where no second thread starts). The
// second half's sealer starts at a block that begins up to 64 bytes before
// the first half's end, and takes the code page bytes from there, and the
// text's head. False, with nothing written, where the text offers no such
// block, or its bytes there do not convert alone, or the halves cannot both
// have their memory at once.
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
    HalvesWriter writer(output, 2 * from);
    const bool sealed = writer.run(
        [&](const std::atomic<bool>& stop, StartTogether& meeting) {
            std::string token(4 * kChunk + 64 + TokenSealer::kSlack, '\0');
            SecondPass pass(input, options, 0, halves.split);
            if (!meeting.ready(stop)) return;
            std::uint64_t length = 0;
            pass.run(halves.first, /*summed=*/false, stop, [&](std::string_view text) {
                // Only up to 32 bytes past the second half's start: the first
                // sealer has then written all before it.
                const auto fed = static_cast<std::size_t>(
                    std::min<std::uint64_t>(text.size(), from + 32 - std::min(from + 32, length)));
                length += text.size();
                if (fed > 0) {
                    writer.writeFirst(std::string_view(token.data(), first.feed(text.substr(0, fed), token.data())));
                }
            });
        },
        [&](const std::atomic<bool>& stop, StartTogether& meeting) {
            TokenSealer second(whole.length, password.view(), draws, from, *head, whole.checksum);
            std::string token(4 * kChunk + 64 + 2 * lead + TokenSealer::kSlack, '\0');
            SecondPass pass(input, options, halves.split, input.size());
            if (!meeting.ready(stop)) return;
            const auto put = [&](std::size_t count) { writer.writeSecond(std::string_view(token.data(), count)); };
            put(second.feed(std::string_view(*before).substr(before->size() - lead), token.data()));
            pass.run(halves.second, /*summed=*/false, stop,
                     [&](std::string_view text) { put(second.feed(text, token.data())); });
            if (!stop) put(second.finish(token.data()));
        });
    if (!sealed) return false;  // too little memory for both halves: nothing written
    writer.finish();
    return true;
}

// The second pass over the whole text, in order.
void sealInOnePass(const Source& input, const Options& options, const Measured& measured, const Secret& password,
                   Target& output) {
    TokenSealer sealer(measured.length, password.view(), freshDraws());
    SecondPass pass(input, options, 0, input.size());
    // Room for a chunk's token: a short text needs no more than its own size.
    const auto chunkSize = static_cast<std::size_t>(std::min<std::uint64_t>(input.size(), kChunk));
    std::string token(4 * chunkSize + 32 + TokenSealer::kSlack, '\0');
    const std::atomic<bool> never = false;
    pass.run(measured, /*summed=*/true, never, [&](std::string_view text) {
        output.write(std::string_view(token.data(), sealer.feed(text, token.data())));
    });
    output.write(std::string_view(token.data(), sealer.finish(token.data())));
    if (sealer.textChecksum() != measured.checksum) throw inputChanged();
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
    if (!measurement.halves || !output.writesAnywhere() ||
        !sealInHalves(input, options, *measurement.halves, password, output)) {
        sealInOnePass(input, options, measured, password, output);
    }
    output.write("\n");
    input.checkUnchanged();
    input.finish();
    output.commit();
}

}  // namespace qorvane::cli
