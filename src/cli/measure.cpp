#include "cli/measure.h"

#include <algorithm>
#include <atomic>
#include <span>

#include "cli/failure.h"
#include "cli/refusal.h"
#include "cli/worker.h"
#include "digest/crc32.h"

namespace qorvane::cli {

namespace {

// Measures input bytes [from, to); stops early, with a measure that counts
// for nothing, once `stop` is set.
Measured measureRange(const Source& input, const Options& options, std::uint64_t from, std::uint64_t to,
                      const std::atomic<bool>& stop) {
    Measure measure(options, from);
    Source::Chunks chunks(input, from, to);
    for (std::span<char> chunk; !stop && !(chunk = chunks.next()).empty();) {
        measure.take({chunk.data(), chunk.size()});
    }
    measure.finish();
    return measure.measured();
}

}  // namespace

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

void Measure::take(std::string_view piece) {
    for (std::size_t at = 0; at < piece.size(); at += Source::kChunk) {
        takeChunk(piece.substr(at, Source::kChunk), offset_ + at);
    }
    offset_ += piece.size();
    if (!piece.empty() && (options_.raw || (piece.back() & 0x80) == 0)) checkpoints_.push_back({offset_, measured_});
}

// The second half's checksum from the whole's and the first's: with
// crc(a b) = crc(a) * x^(8 len b) + crc(b), crc(b) = crc(a) * x^(8 len b) + crc(a b).
std::optional<Halves> Measure::halvesNear(std::uint64_t split) const {
    const Checkpoint* nearest = nullptr;
    for (const Checkpoint& c : checkpoints_) {
        const auto distance = [&](const Checkpoint& d) {
            return d.offset > split ? d.offset - split : split - d.offset;
        };
        if (c.offset < offset_ && (nearest == nullptr || distance(c) < distance(*nearest))) nearest = &c;
    }
    if (nearest == nullptr) return std::nullopt;
    Halves halves{nearest->offset, nearest->measured, {}};
    halves.second.length = measured_.length - halves.first.length;
    halves.second.checksum = crc32Combine(halves.first.checksum, measured_.checksum, halves.second.length);
    return halves;
}

void Measure::finish() {
    if (!converter_.finish()) throw Failure{kBadInput, describe(*converter_.refusal(), "the text")};
}

void Measure::takeChunk(std::string_view chunk, std::uint64_t offset) {
    if (converted_.size() < 2 * chunk.size() + 16) converted_.resize(2 * chunk.size() + 16);
    const std::string_view text = textOf(chunk, offset, options_, converter_, converted_);
    measured_.length += text.size();
    measured_.checksum = crc32Update(measured_.checksum, text);
}

Measured measureWhole(const Source& input, const Options& options) {
    const std::atomic<bool> never = false;
    return measureRange(input, options, 0, input.size(), never);
}

Measured Halves::whole() const {
    return {first.length + second.length, crc32Combine(first.checksum, second.checksum, second.length)};
}

std::optional<Halves> measureInHalves(const Source& input, const Options& options, std::uint64_t split) {
    // A split inside a UTF-8 character moves back to its start (its first
    // byte is at most three before), so that each half converts whole
    // characters. Bytes that are no such character fail a half, and are
    // then described by the whole pass.
    if (!options.raw) split = characterStartIn(input, split).value_or(split);
    // A half that fails stops the other: the whole pass then says why.
    Measured first, second;
    std::atomic<bool> failed = false;
    try {
        if (!runBoth(
                failed, [] {}, [&] { first = measureRange(input, options, 0, split, failed); },
                [&] { second = measureRange(input, options, split, input.size(), failed); })) {
            return std::nullopt;  // no second thread: measured whole
        }
    } catch (...) {
        return std::nullopt;
    }
    if (failed) return std::nullopt;
    return Halves{split, first, second};
}

Measurement measure(const Source& input, const Options& options) {
    if (const std::uint64_t split = splitPoint(input); split > 0) {
        if (std::optional<Halves> halves = measureInHalves(input, options, split)) return {halves->whole(), halves};
    }
    return {measureWhole(input, options), std::nullopt};
}

}  // namespace qorvane::cli
