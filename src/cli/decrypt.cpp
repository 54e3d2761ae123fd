#include "cli/commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/decrypt.h"
#include "cli/checkpoints.h"
#include "cli/failure.h"
#include "cli/password.h"
#include "cli/refusal.h"
#include "cli/secret.h"
#include "cli/source.h"
#include "cli/target.h"
#include "cli/token_halves.h"
#include "cli/worker.h"
#include "stream/token_end.h"
#include "stream/token_reader.h"
#include "text/code_page.h"
#include "text/utf8.h"
#include "text/whitespace.h"

namespace qorvane::cli {

namespace {

constexpr std::size_t kChunk = Source::kChunk;

// A decryption's input that is not a token, and why (in the words of
// `why`): named as the user named it.
Failure notAToken(const Options& options, const std::string& why) {
    return Failure{kBadInput, (options.input ? *options.input : "standard input") + " is not a token: " + why};
}

// `from` holds the input's bytes from the foreign one on, as many as are at
// hand (up to four): a character beyond ASCII that they hold whole, such as
// an invisible one pasted into a token (U+200E), is named, as in a text.
Failure notAToken(const Options& options, const TokenDigits::Foreign& foreign, std::string_view from = {}) {
    char code[16];
    std::string what = "byte " + byteNumber(foreign.offset) + " is ";
    if (const std::optional<char32_t> character = characterAt(from)) {
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*character));
        what += code;
    } else {
        std::snprintf(code, sizeof code, "0x%02X", foreign.byte);
        what += code;
        if (foreign.byte > ' ' && foreign.byte < 0x7F)
            what += std::string(" (") + static_cast<char>(foreign.byte) + ")";
    }
    return notAToken(options, what + ", and a token holds only hexadecimal digits and white space");
}

// The input's bytes from `offset` on, up to four: a character's.
std::string bytesAt(const Source& input, std::uint64_t offset) {
    std::string bytes(
        static_cast<std::size_t>(std::min<std::uint64_t>(4, input.size() - std::min(offset, input.size()))), '\0');
    input.read(offset, bytes.data(), bytes.size());
    return bytes;
}

// A token has an even number of digits, two for each byte.
void checkDigitCount(const Options& options, const Source& input, std::uint64_t digits) {
    if (input.bytesCame() == 0) throw notAToken(options, "it is empty");
    if (digits == 0) throw notAToken(options, "it holds no hexadecimal digits");
    if (digits % 2 != 0) {
        throw notAToken(options, "it holds an odd number of hexadecimal digits (" + std::to_string(digits) +
                                     "), and a token has two for each byte");
    }
}

// The first byte of the input that no token holds, where the token's end
// showed there is one.
Failure firstForeignByte(const Options& options, const Source& input) {
    TokenDigits digits;
    Source::Chunks chunks = input.chunks();
    for (std::span<char> chunk; !digits.foreign() && !(chunk = chunks.next()).empty();) {
        digits.count(chunk.data(), chunk.size());
    }
    if (!digits.finish()) return notAToken(options, *digits.foreign(), bytesAt(input, digits.foreign()->offset));
    return inputChanged();
}

// Where a token's last characters stand, read from its end: the count
// assumes the token holds no white space before them (a decryption pass
// counts them all, and says when it does). `assumed` is where the
// characters read from the end begin. Nothing when a byte read there
// belongs in no token. The input is read back a piece at a time and only
// its digits are kept, so that white space after the token (a file padded
// with it, or one that holds nothing else) costs no memory.
std::optional<TokenEnd> endOf(const Source& input, std::uint64_t& assumed) {
    std::string digits;  // those of the input from `at` on
    std::uint64_t at = input.size();
    char piece[4096];
    while (at > 0 && digits.size() < TokenEnd::kCharacters) {
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(at, sizeof piece));
        input.read(at - size, piece, size);
        // Bytes that continue a character begun before the piece are left
        // to the next piece.
        const std::size_t skipped = at > size ? characterStartAfter(std::string_view(piece, size)) : 0;
        TokenDigits scan;
        const std::size_t kept = scan.take(piece + skipped, size - skipped);
        if (!scan.finish()) return std::nullopt;
        digits.insert(0, piece + skipped, kept);
        at -= size - skipped;
    }
    // The digits stand for the input from `at` on, as a tail with no white space.
    TokenTail read = readTokenTail(digits, at + digits.size());
    assumed = read.assumed;
    return std::move(read.end);
}

// One pass over the token: the restored text goes to `output`, or only
// into the checks when there is none. A first pass that meets white space
// where the end's count assumed none (before `assumed`) only counts the
// characters from there on: the pass has to be made again with the right
// count.
Opened openPass(const Source& input, const TokenEnd& end, std::uint64_t assumed, const Secret& password,
                const Options& options, std::vector<std::uint32_t>& checkpoints, Target* output) {
    Opened opened;
    // The first pass notes the checksum after each chunk; the second writes
    // a chunk's text only when it is the one checked: a token changed in
    // between stops it before any text not checked goes out.
    Checkpoints notes(checkpoints, /*checking=*/output != nullptr);
    TokenReader reader(end, password.view(), textFormOf(options),
                       static_cast<std::size_t>(std::min<std::uint64_t>(input.size(), kChunk)));
    const auto put = [&](std::string_view restored) {
        notes.note(reader.textChecksum());
        const std::string_view text = reader.text(restored);
        if (output != nullptr) output->write(text);
    };
    Source::Chunks chunks = input.chunks();
    bool countOnly = false;
    std::uint64_t offset = 0;
    for (std::span<char> chunk; !reader.foreign() && !(chunk = chunks.next()).empty(); offset += chunk.size()) {
        if (countOnly) {  // the characters are counted, nothing is moved
            reader.countDigits(chunk.data(), chunk.size());
            continue;
        }
        // A pasted token may carry line breaks or spaces. The part of the
        // chunk before `assumed` is looked at apart.
        const auto front =
            static_cast<std::size_t>(std::min<std::uint64_t>(assumed - std::min(assumed, offset), chunk.size()));
        const std::size_t frontDigits = reader.digits(chunk.data(), front);
        const std::size_t backDigits = reader.digits(chunk.data() + front, chunk.size() - front);
        if (reader.foreign()) break;
        if (frontDigits < front) std::memmove(chunk.data() + frontDigits, chunk.data() + front, backDigits);
        countOnly = output == nullptr && frontDigits < front;
        if (!countOnly) put(reader.restore(std::string_view(chunk.data(), frontDigits + backDigits)));
    }
    if (!reader.endOfInput()) {
        opened.foreign = reader.foreign();
        return opened;
    }
    opened.characters = reader.characters();
    if (countOnly) return opened;
    put(reader.finishRestoring());
    const std::string_view last = reader.finishText();
    if (output != nullptr) output->write(last);
    opened.verified = reader.finished().verified;
    opened.asAnnounced = reader.finished().asAnnounced;
    opened.checksum = reader.textChecksum();
    opened.firstBadByte = reader.restoredText().firstBadByte();
    return opened;
}

}  // namespace

// A byte that no token holds ends the run where it is met: a spooled input
// is looked at as it comes, so that an endless one (/dev/zero) stops at once.
void decrypt(const Options& options, std::optional<std::uint64_t> split) {
    Target::check(options.output, options.input);
    TokenDigits spooled;
    std::uint64_t spooledSize = 0;
    std::string lastBytes;  // the previous piece's last three: a character it cut short begins there
    Source input = Source::openToken(options.input, [&](std::span<char> piece) {
        const std::string_view came(piece.data(), piece.size());
        const std::string last(came.substr(came.size() - std::min<std::size_t>(came.size(), 3)));
        const std::size_t digits = spooled.take(piece.data(), piece.size());
        const std::uint64_t pieceStart = spooledSize;
        spooledSize += piece.size();
        // The bytes from a foreign one on are as they came: digits only move
        // to places before them.
        if (const std::optional<TokenDigits::Foreign>& foreign = spooled.foreign()) {
            std::string from;  // the bytes from the foreign one on
            if (foreign->offset >= pieceStart) {
                from = came.substr(static_cast<std::size_t>(foreign->offset - pieceStart), 4);
            } else {  // a character begun in the last bytes of the previous piece
                const auto before = static_cast<std::size_t>(pieceStart - foreign->offset);
                if (before <= lastBytes.size()) from = lastBytes.substr(lastBytes.size() - before);
                from += came.substr(0, 3);
            }
            throw notAToken(options, *foreign, from);
        }
        lastBytes = last;
        return digits;
    });
    // A white space character that the input's end cut short is none.
    if (input.spooled() && !spooled.finish()) throw notAToken(options, *spooled.foreign());
    std::uint64_t assumed = 0;
    std::optional<TokenEnd> end = endOf(input, assumed);
    if (!end) throw firstForeignByte(options, input);
    if (assumed == 0) checkDigitCount(options, input, end->characters);  // all of it was read
    const Secret password = passwordFor(options, /*confirm=*/false);
    // A long token is read in two halves at once where that pays; one pass
    // where the halves cannot say what it says.
    std::optional<OpenedInHalves> inHalves;
    if (const std::uint64_t at = split ? *split : splitPoint(input); at > 0) {
        try {
            inHalves = openInHalves(input, *end, at, password, options);
        } catch (const std::bad_alloc&) {
            // Too little memory for the halves (ulimit -v): one pass needs
            // less, and nothing has been written yet.
        }
    }
    std::vector<std::uint32_t> checkpoints;
    Opened checked =
        inHalves ? inHalves->opened : openPass(input, *end, assumed, password, options, checkpoints, nullptr);
    if (checked.foreign) {
        input.checkUnchanged();  // a byte written there meanwhile is no fault of the token
        throw notAToken(options, *checked.foreign, bytesAt(input, checked.foreign->offset));
    }
    if (!inHalves && recount(*end, checked.characters)) {  // white space inside the token: now counted
        checked = openPass(input, *end, 0, password, options, checkpoints, nullptr);
        if (checked.foreign) throw inputChanged();  // the first pass let it through
    }
    input.checkUnchanged();
    checkDigitCount(options, input, checked.characters);
    if (!checked.asAnnounced || checked.characters != end->characters) throw inputChanged();
    if (options.verify && !checked.verified) {
        // With --raw, a password beyond ASCII may have come as UTF-8 where
        // the token was made with its code page 936 bytes: say so.
        const std::string_view bytes = password.view();
        const bool beyondAscii = std::any_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; });
        std::string message = "wrong password or damaged token";
        if (options.raw && beyondAscii) {
            message +=
                "; --raw takes the password's bytes as they are, so it must be given in code page 936 "
                "(converted with iconv -t CP936)";
        }
        throw Failure{kWrongPassword, message};
    }
    if (checked.firstBadByte) {
        throw Failure{kBadInput, "the text holds bytes that are not code page 936 text (first at byte " +
                                     byteNumber(*checked.firstBadByte) + "); --raw writes them as they are" +
                                     kRawPassword};
    }
    Target output = Target::open(options.output, input.file());
    std::optional<Opened> written;
    if (inHalves) written = writeInHalves(input, *end, inHalves->halves, password, options, output);
    if (!written) {
        // One pass, as the halves could not both have their memory: it
        // notes its own checkpoints first, then writes.
        if (inHalves) checked = openPass(input, *end, 0, password, options, checkpoints, nullptr);
        written = openPass(input, *end, 0, password, options, checkpoints, &output);
    }
    if (written->foreign || written->checksum != checked.checksum || written->verified != checked.verified ||
        !written->asAnnounced || written->firstBadByte) {
        throw inputChanged();
    }
    input.checkUnchanged();
    input.finish();
    output.commit();
}

}  // namespace qorvane::cli
