#include "cli/token_halves.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/checkpoints.h"
#include "cli/failure.h"
#include "cli/halves_writer.h"
#include "digest/crc32.h"
#include "stream/token_reader.h"

namespace qorvane::cli {

namespace {

constexpr std::size_t kChunk = Source::kChunk;

// Characters the first half feeds at a time past the second half's start,
// where it looks for the byte that ends a character.
constexpr std::size_t kPiece = std::size_t{64} << 10;

// No byte below '0' continues a character of code page 936 or GB18030: in
// text that converts, each stands for itself, and a character starts after it.
bool endsACharacter(char byte) { return static_cast<unsigned char>(byte) < 0x30; }

using Put = std::function<void(std::string_view)>;

// Hands a half's text to `put`, where there is one.
void give(const Put* put, std::string_view text) {
    if (put != nullptr && !text.empty()) (*put)(text);
}

// What both halves work from.
struct Plan {
    const Source& input;
    const TokenEnd& end;
    const Secret& password;
    const Options& options;
    std::uint64_t split;
    std::uint64_t from;
    std::uint64_t textEnd;  // the text's length: the body's, less its checksum
};

// What one half found.
struct Half {
    std::uint64_t digits = 0;  // in the half's bytes
    std::optional<TokenDigits::Foreign> foreign;
    bool assumedWrongly = false;  // white space before the split, or a split within a character
    std::uint32_t checksum = 0;   // the first's of the text before `from`; the second's from there on
    std::optional<std::uint64_t> tailStart;
    bool ended = false;
    std::uint64_t written = 0;
    std::optional<std::uint64_t> firstBadByte;
    TokenOpener::Finished finished{};  // the second's
    std::uint32_t stored = 0;          // the second's: the checksum the token carried
};

// Where a half's restored bytes [at, at + size) find the first byte at or
// past `from` that ends a character, if they hold it: the text byte after it.
std::optional<std::uint64_t> tailStartIn(std::string_view restored, std::uint64_t at, std::uint64_t from) {
    for (std::size_t i = static_cast<std::size_t>(from - std::min(from, at)); i < restored.size(); ++i) {
        if (endsACharacter(restored[i])) return at + i + 1;
    }
    return std::nullopt;
}

// The first half: the token from its start, its characters counted up to
// the split. Its opener is fed up to the second half's start, and on (past
// the split where it must) until it has restored the byte that ends a
// character (with --raw: no further), or the text ended at a zero byte.
void openHead(const Plan& plan, Half& half, Checkpoints& checkpoints, const Put* put, const std::atomic<bool>& stop,
              StartTogether& meeting) {
    // The room for its text is taken at once, for the longest piece, when
    // the half starts: grown piece by piece, it would double at a piece a
    // little longer than the ones before, and hold the old room and the new
    // at once, while the other half holds its own; under a limit on address
    // space (ulimit -v) that failed or not with the two halves' timing.
    TokenReader reader(plan.end, plan.password.view(), textFormOf(plan.options), std::max(kChunk, kPiece));
    Source::Chunks chunks(plan.input, 0, plan.split);
    Source::Chunks rest(plan.input, plan.split, plan.input.size());  // on into the second half
    if (!meeting.ready(stop)) return;
    const RestoredText& out = reader.restoredText();
    const std::uint64_t start = 2 * plan.from;  // the second half's first character
    std::uint64_t fed = 0, restored = 0;
    if (plan.options.raw) half.tailStart = plan.from;
    const auto done = [&] { return fed >= start && (out.ended() || (half.tailStart && restored >= *half.tailStart)); };
    const auto takeRestored = [&](std::string_view bytes) {
        checkpoints.note(reader.textChecksum());
        if (!half.tailStart && restored + bytes.size() > plan.from) {
            half.tailStart = tailStartIn(bytes, restored, plan.from);
        }
        const std::uint64_t kept =
            half.tailStart ? *half.tailStart - std::min(*half.tailStart, restored) : bytes.size();
        give(put, reader.text(bytes.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(kept, bytes.size())))));
        restored += bytes.size();
    };
    const auto feed = [&](std::string_view characters) {
        while (!characters.empty() && !done()) {
            const std::size_t piece =
                fed < start
                    ? static_cast<std::size_t>(std::min<std::uint64_t>({characters.size(), start - fed, kChunk}))
                    : std::min(characters.size(), kPiece);
            takeRestored(reader.restore(characters.substr(0, piece)));
            fed += piece;
            characters.remove_prefix(piece);
            if (fed == start) half.checksum = reader.textChecksum();
        }
    };
    for (std::span<char> chunk; !stop && !(chunk = chunks.next()).empty();) {
        const std::size_t taken = reader.digits(chunk.data(), chunk.size());
        if (reader.foreign()) break;
        if (taken < chunk.size()) {  // white space: the second half's start is not where it was assumed
            half.assumedWrongly = true;
            return;
        }
        feed({chunk.data(), taken});
    }
    half.digits = reader.characters();
    if (stop) return;
    if (!reader.endOfInput()) {
        half.foreign = reader.foreign();
        return;
    }
    // On into the second half, whose bytes the second half checks and counts.
    for (std::span<char> chunk; !done() && !stop && !(chunk = rest.next()).empty();) {
        const std::size_t taken = reader.digits(chunk.data(), chunk.size());
        if (reader.foreign()) return;
        feed({chunk.data(), taken});
    }
    if (!done() && !stop) {  // no byte past the second half's start ends a character: all the text is here
        if (!reader.endOfInput()) return;
        takeRestored(reader.finishRestoring());
        if (!half.tailStart) half.tailStart = plan.textEnd;
    }
    if (out.ended() || half.tailStart == plan.textEnd) give(put, reader.finishText());
    half.ended = out.ended();
    half.written = out.written();
    half.firstBadByte = out.firstBadByte();
}

// The second half: the token from the body byte `from` on, its characters
// counted from the split on; its text from the byte after the first that
// ends a character (with --raw: all of it).
void openTail(const Plan& plan, Half& half, Checkpoints& checkpoints, const Put* put, const std::atomic<bool>& stop,
              StartTogether& meeting) {
    // The characters before the split that it needs: the 64 of its first
    // window, and those up to the split. The first half holds no white space.
    const std::uint64_t leadAt = 2 * plan.from - 64;
    std::string before(static_cast<std::size_t>(plan.split - leadAt), '\0');
    plan.input.read(leadAt, before.data(), before.size());
    TokenDigits leading;
    if (leading.take(before.data(), before.size()) != before.size() || !leading.finish()) {
        half.assumedWrongly = true;
        meeting.ready(stop);  // the run ends as one whose input changed, the other half's text or not
        return;
    }
    TokenReader reader(plan.end, plan.password.view(), plan.from, std::string_view(before).substr(0, 64),
                       textFormOf(plan.options), kChunk);
    Source::Chunks chunks(plan.input, plan.split, plan.input.size());
    if (!meeting.ready(stop)) return;
    const RestoredText& out = reader.restoredText();
    std::uint64_t restored = plan.from;
    if (plan.options.raw) half.tailStart = plan.from;
    const auto takeRestored = [&](std::string_view bytes) {
        checkpoints.note(reader.textChecksum());
        if (!half.tailStart) half.tailStart = tailStartIn(bytes, restored, plan.from);
        // The bytes up to the one that ends a character are the first half's.
        const std::uint64_t theirs =
            half.tailStart ? *half.tailStart - std::min(*half.tailStart, restored) : bytes.size();
        give(put, reader.text(bytes.substr(static_cast<std::size_t>(std::min<std::uint64_t>(theirs, bytes.size())))));
        restored += bytes.size();
    };
    takeRestored(reader.restore(std::string_view(before).substr(64)));
    for (std::span<char> chunk; !stop && !(chunk = chunks.next()).empty();) {
        const std::size_t taken = reader.digits(chunk.data(), chunk.size());
        if (reader.foreign()) break;
        takeRestored(reader.restore({chunk.data(), taken}));
    }
    half.digits = reader.characters();
    if (stop) return;
    if (!reader.endOfInput()) {
        half.foreign = TokenDigits::Foreign{reader.foreign()->offset + plan.split, reader.foreign()->byte};
        return;
    }
    takeRestored(reader.finishRestoring());
    half.finished = reader.finished();
    if (!half.tailStart) half.tailStart = plan.textEnd;
    give(put, reader.finishText());
    half.checksum = reader.textChecksum();
    half.stored = reader.storedChecksum();
    half.ended = out.ended();
    half.written = out.written();
    if (out.firstBadByte()) half.firstBadByte = *half.tailStart + *out.firstBadByte();
}

// Runs the halves, the second on a thread of its own where one starts: a
// half that fails stops the other, and its failure is the run's. With a
// writer, the text goes out as it runs them: false, with nothing written,
// where they found too little memory for both.
bool runHalves(const Plan& plan, Half& head, Half& tail, TokenHalves& halves, bool checking,
               HalvesWriter* writer = nullptr) {
    Checkpoints headCheckpoints(halves.headCheckpoints, checking);
    Checkpoints tailCheckpoints(halves.tailCheckpoints, checking);
    const Put headPut = [&](std::string_view text) { writer->writeFirst(text); };
    const Put tailPut = [&](std::string_view text) { writer->writeSecond(text); };
    const auto openHalf = [&](std::atomic<bool>& stop, StartTogether& meeting) {
        openHead(plan, head, headCheckpoints, writer != nullptr ? &headPut : nullptr, stop, meeting);
        // A byte no token holds, or white space where none was assumed,
        // in the first half settles what the second half finds.
        if (head.foreign || head.assumedWrongly) stop = true;
    };
    const auto openOther = [&](std::atomic<bool>& stop, StartTogether& meeting) {
        openTail(plan, tail, tailCheckpoints, writer != nullptr && !halves.tailVoid ? &tailPut : nullptr, stop,
                 meeting);
    };
    if (writer != nullptr) {
        if (!writer->run(openHalf, openOther)) return false;
    } else {
        std::atomic<bool> stop = false;
        StartTogether meeting(false);
        runAtOnce(stop, meeting, openHalf, openOther);
    }
    if (checking && (!headCheckpoints.allMet() || !tailCheckpoints.allMet())) throw inputChanged();
    return true;
}

// What the halves found together, as one pass would have found it.
Opened together(const Plan& plan, const Half& head, const Half& tail) {
    Opened opened;
    opened.characters = head.digits + tail.digits;
    opened.checksum = crc32Combine(head.checksum, tail.checksum, plan.textEnd - plan.from);
    opened.asAnnounced = tail.finished.asAnnounced;
    opened.verified = tail.finished.asAnnounced && tail.stored == opened.checksum;
    opened.firstBadByte = head.firstBadByte;
    if (!head.firstBadByte && !head.ended) opened.firstBadByte = tail.firstBadByte;
    return opened;
}

}  // namespace

std::optional<OpenedInHalves> openInHalves(const Source& input, const TokenEnd& end, std::uint64_t split,
                                           const Secret& password, const Options& options) {
    if (split == 0 || split >= input.size()) return std::nullopt;
    // A split within a character moves back to its start (at most three
    // bytes before); one within bytes that are no character stays unsplit.
    const std::optional<std::uint64_t> start = characterStartIn(input, split);
    if (!start) return std::nullopt;
    split = *start;
    // The first half is assumed to hold no white space: the second half's
    // start is then its `split`-th character.
    const TokenOpener shape(end, password.view());
    const std::uint64_t from = shape.blockStartBefore(split / 2);
    if (from == 0) return std::nullopt;
    const Plan plan{input, end, password, options, split, from, textLengthIn(end.characters)};
    OpenedInHalves result;
    result.halves.split = split;
    result.halves.from = from;
    Half head, tail;
    runHalves(plan, head, tail, result.halves, /*checking=*/false);
    if (head.foreign) {
        result.opened.foreign = head.foreign;
        return result;
    }
    if (head.assumedWrongly || tail.assumedWrongly || head.digits != split) return std::nullopt;
    if (tail.foreign) {
        result.opened.foreign = tail.foreign;
        return result;
    }
    // White space after the split that the end's count assumed not there:
    // the halves started from the wrong count.
    if (head.digits + tail.digits != end.characters) return std::nullopt;
    // Both halves read the text past the second one's start.
    if (!head.ended && head.tailStart != tail.tailStart) throw inputChanged();
    result.opened = together(plan, head, tail);
    result.halves.tailStart = *tail.tailStart;
    result.halves.tailVoid = head.ended;
    result.halves.headWritten = head.written;
    result.halves.tailWritten = head.ended ? 0 : tail.written;
    return result;
}

std::optional<Opened> writeInHalves(const Source& input, const TokenEnd& end, const TokenHalves& halves,
                                    const Secret& password, const Options& options, Target& output) {
    const Plan plan{input, end, password, options, halves.split, halves.from, textLengthIn(end.characters)};
    Half head, tail;
    // The checkpoint lists are only read in the second pass.
    TokenHalves checked = halves;
    HalvesWriter writer(output, halves.headWritten);
    if (!runHalves(plan, head, tail, checked, /*checking=*/true, &writer)) {
        return std::nullopt;  // too little memory for both halves at once: nothing written
    }
    if (head.foreign || tail.foreign || head.assumedWrongly || tail.assumedWrongly ||
        head.written != halves.headWritten || tail.tailStart != halves.tailStart ||
        (!halves.tailVoid && tail.written != halves.tailWritten)) {
        throw inputChanged();
    }
    writer.finish();
    return together(plan, head, tail);
}

}  // namespace qorvane::cli
