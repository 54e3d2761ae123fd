#include "cli/commands.h"

#include <algorithm>
#include <cstdint>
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
#include "digest/crc32.h"
#include "text/code_page.h"

namespace qorvane::cli {

namespace {

constexpr std::size_t kChunk = Source::kChunk;

}  // namespace

void encrypt(const Options& options) {
    Target::check(options.output, options.input);
    // A spooled input is measured as it comes: an endless one with a zero
    // byte (/dev/zero) is refused at once, not once the disk is full.
    Measure spooled(options);
    Source input = Source::open(options.input, [&](std::string_view piece) { spooled.take(piece); });
    const Secret password = passwordFor(options, /*confirm=*/true);
    Measured measured;
    if (input.spooled()) {
        spooled.finish();
        measured = spooled.measured();
    } else {
        measured = measure(input, options);
    }
    input.checkUnchanged();
    TokenSealer sealer(measured.length, password.view(), freshDraws());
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
