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
#include "cli/failure.h"
#include "cli/password.h"
#include "cli/refusal.h"
#include "cli/secret.h"
#include "cli/source.h"
#include "cli/target.h"
#include "cli/token_halves.h"
#include "cli/worker.h"
#include "text/code_page.h"
#include "text/whitespace.h"

namespace qorvane::cli {

namespace {

constexpr std::size_t kChunk = Source::kChunk;

// A decryption's input that is not a token, and why (in the words of
// `why`): named as the user named it.
Failure notAToken(const Options& options, const std::string& why) {
    return Failure{kBadInput, (options.input ? *options.input : "standard input") + " is not a token: " + why};
}

// The character that `bytes` begin with when they begin with one beyond
// ASCII in well-formed UTF-8.
std::optional<char32_t> characterAt(std::string_view bytes) {
    const auto lead = bytes.empty() ? 0u : static_cast<unsigned char>(bytes[0]);
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0 || bytes.size() < length) return std::nullopt;
    char32_t c = lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (next & 0x3Fu);
    }
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    return c;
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
    if (input.size() == 0) throw notAToken(options, "it is empty");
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
// counts them all, and says when it does). `counted` is where the characters
// read from the end begin, at the start of a character. Nothing when a byte
// read there belongs in no token.
std::optional<TokenEnd> endOf(const Source& input, std::uint64_t& counted) {
    TokenEnd end{0, ""};
    std::uint64_t at = input.size();
    char piece[4096];
    while (at > 0 && end.last.size() < TokenEnd::kCharacters) {
        const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(at, sizeof piece));
        input.read(at - size, piece, size);
        // Bytes that continue a character begun before the piece are left
        // to the next piece.
        std::size_t skipped = 0;
        while (at > size && skipped < std::min<std::size_t>(size, 3) && (piece[skipped] & 0xC0) == 0x80) ++skipped;
        TokenDigits digits;
        const std::size_t kept = digits.take(piece + skipped, size - skipped);
        if (!digits.finish()) return std::nullopt;
        end.last.insert(0, piece + skipped, kept);
        at -= size - skipped;
    }
    end.characters = at + end.last.size();
    counted = at;
    if (end.last.size() > TokenEnd::kCharacters) end.last.erase(0, end.last.size() - TokenEnd::kCharacters);
    return end;
}

// One pass over the token: the restored text goes to `output`, or only
// into the checks when there is none. The text ends at its first zero byte.
// A first pass that meets white space where the end's count assumed none
// (before `counted`) only counts the characters from there on: the pass
// has to be made again with the right count.
Opened openPass(const Source& input, const TokenEnd& end, std::uint64_t counted, const Secret& password,
                const Options& options, std::vector<std::uint32_t>& checkpoints, Target* output) {
    Opened opened;
    if (output == nullptr) checkpoints.clear();
    std::size_t checkpoint = 0;
    TokenOpener opener(end, password.view());
    CodePageToUtf8 converter(/*refuseBadBytes=*/true);
    const auto chunkSize = static_cast<std::size_t>(std::min<std::uint64_t>(input.size(), kChunk));
    std::string restored(chunkSize / 2 + TokenOpener::kSlack, '\0');
    std::string utf8(3 * restored.size() + 16, '\0');
    bool ended = false;  // at a zero byte
    const auto take = [&](std::size_t size) {
        // The first pass notes the checksum after each chunk; the second
        // writes a chunk's text only when it is the one checked: a token
        // changed in between stops it before any text not checked goes out.
        if (output == nullptr) {
            checkpoints.push_back(opener.textChecksum());
        } else if (checkpoint >= checkpoints.size() || checkpoints[checkpoint] != opener.textChecksum()) {
            throw inputChanged();
        }
        ++checkpoint;
        std::string_view text(restored.data(), ended ? 0 : size);
        if (const auto zero = text.find('\0'); zero != std::string_view::npos) {
            text = text.substr(0, zero);
            ended = true;
        }
        // Nothing of a text that is not code page text is written.
        if (!options.raw) text = converter.ok() ? converter.pass(text, utf8.data()) : std::string_view();
        if (output != nullptr) output->write(text);
    };
    Source::Chunks chunks = input.chunks();
    TokenDigits digits;  // white space is left out, and a byte no token holds stops the pass
    bool countOnly = false;
    std::uint64_t offset = 0;
    for (std::span<char> chunk; !digits.foreign() && !(chunk = chunks.next()).empty(); offset += chunk.size()) {
        if (countOnly) {  // the characters are counted, nothing is moved
            opened.characters += digits.count(chunk.data(), chunk.size());
            continue;
        }
        // A pasted token may carry line breaks or spaces. The part of the
        // chunk before `counted` is looked at apart.
        const auto assumed =
            static_cast<std::size_t>(std::min<std::uint64_t>(counted - std::min(counted, offset), chunk.size()));
        const std::size_t front = digits.take(chunk.data(), assumed);
        const std::size_t back = digits.take(chunk.data() + assumed, chunk.size() - assumed);
        if (digits.foreign()) break;
        if (front < assumed) std::memmove(chunk.data() + front, chunk.data() + assumed, back);
        opened.characters += front + back;
        countOnly = countOnly || (output == nullptr && front < assumed);
        if (!countOnly) take(opener.feed(std::string_view(chunk.data(), front + back), restored.data()));
    }
    if (!digits.finish()) {
        opened.foreign = digits.foreign();
        return opened;
    }
    if (countOnly) return opened;
    const TokenOpener::Finished finished = opener.finish(restored.data());
    take(finished.written);
    if (!options.raw && converter.ok()) {
        const std::size_t last = converter.finish(utf8.data());
        if (output != nullptr && converter.ok()) output->write(std::string_view(utf8.data(), last));
    }
    opened.verified = finished.verified;
    opened.asAnnounced = finished.asAnnounced;
    opened.checksum = opener.textChecksum();
    opened.firstBadByte = converter.firstBadByte();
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
    Source input = Source::open(options.input, [&](std::string_view piece) {
        spooled.count(piece.data(), piece.size());
        const std::uint64_t pieceStart = spooledSize;
        spooledSize += piece.size();
        if (const std::optional<TokenDigits::Foreign>& foreign = spooled.foreign()) {
            std::string from;  // the bytes from the foreign one on
            if (foreign->offset >= pieceStart) {
                from = piece.substr(static_cast<std::size_t>(foreign->offset - pieceStart), 4);
            } else {  // a character begun in the last bytes of the previous piece
                const auto before = static_cast<std::size_t>(pieceStart - foreign->offset);
                if (before <= lastBytes.size()) from = lastBytes.substr(lastBytes.size() - before);
                from += piece.substr(0, 3);
            }
            throw notAToken(options, *foreign, from);
        }
        lastBytes.assign(piece.substr(piece.size() - std::min<std::size_t>(piece.size(), 3)));
    });
    std::uint64_t counted = 0;
    std::optional<TokenEnd> end = endOf(input, counted);
    if (!end) throw firstForeignByte(options, input);
    if (counted == 0) checkDigitCount(options, input, end->characters);  // all of it was read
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
        inHalves ? inHalves->opened : openPass(input, *end, counted, password, options, checkpoints, nullptr);
    if (checked.foreign) {
        input.checkUnchanged();  // a byte written there meanwhile is no fault of the token
        throw notAToken(options, *checked.foreign, bytesAt(input, checked.foreign->offset));
    }
    if (!inHalves && checked.characters != end->characters) {  // white space inside the token: now counted
        end->characters = checked.characters;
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
