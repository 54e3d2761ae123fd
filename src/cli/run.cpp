#include "cli/run.h"

#include <cstdio>
#include <cstring>

#include "cipher/decrypt.h"
#include "cipher/encrypt.h"
#include "cli/files.h"
#include "cli/options.h"
#include "cli/password.h"
#include "text/code_page.h"
#include "values/whitespace.h"

namespace qorvane::cli {

namespace {

constexpr int kWrongPassword = 1;
constexpr int kBadInput = 2;

const char* const kNoConverter =
    "this system has no converter for code page 936 (glibc's gconv modules are missing); "
    "--raw takes and gives code page 936 bytes as they are";

std::string byteNumber(std::uint64_t offset) { return std::to_string(offset + 1); }

// Why a text or password (`what`) cannot become code page bytes, in one line.
std::string describe(const Refusal& refusal, const std::string& what) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(refusal.character));
    switch (refusal.reason) {
        case Refusal::Reason::NotInCodePage:
            return what + " holds " + code + " (character " + std::to_string(refusal.index + 1) + ", byte " +
                   byteNumber(refusal.offset) + "), which neither code page 936 nor GB18030 can carry";
        case Refusal::Reason::ZeroCharacter:
            return what + " holds a zero byte (at byte " + byteNumber(refusal.offset) + "), which a token cannot carry";
        case Refusal::Reason::Malformed:
            return what + " is not valid UTF-8 (first at byte " + byteNumber(refusal.offset) +
                   "); --raw takes code page 936 bytes as they are";
        case Refusal::Reason::NoConverter:
            break;
    }
    return kNoConverter;
}

// Code page bytes from the user's UTF-8.
std::string fromUtf8(std::string_view utf8, const std::string& what) {
    CodePageText converted = utf8ToCodePage(utf8);
    if (converted.refusal) throw Failure{kBadInput, describe(*converted.refusal, what)};
    return std::move(converted.bytes);
}

// Texts, passwords among them, hold no zero byte: a token could not bring
// one back, since the restored text ends at the first.
void refuseZeroByte(std::string_view bytes, const std::string& what) {
    if (const auto zero = bytes.find('\0'); zero != std::string_view::npos) {
        throw Failure{kBadInput, describe({Refusal::Reason::ZeroCharacter, 0, zero, 0}, what)};
    }
}

std::string passwordFor(const Options& options, bool confirm) {
    std::string password = obtainPassword(options.passwordFile, confirm);
    if (options.raw) {
        refuseZeroByte(password, "the password");
        return password;
    }
    std::string converted = fromUtf8(password, "the password");
    wipe(password);
    return converted;
}

// The UTF-8 of a restored text; bytes that spell no code page 936 or
// GB18030 character are refused rather than replaced.
std::string toUtf8(std::string_view text) {
    std::string utf8;
    CodePageToUtf8 converter(/*refuseBadBytes=*/true);
    if (converter.convert(text, utf8) && converter.finish(utf8)) return utf8;
    if (converter.noConverter()) throw Failure{kBadInput, kNoConverter};
    throw Failure{kBadInput, "the text holds bytes that are not code page 936 text (first at byte " +
                                 byteNumber(*converter.firstBadByte()) + "); --raw writes them as they are"};
}

void encrypt(const Options& options) {
    Input input = Input::open(options.input);
    std::string_view text = input.view();
    std::string converted;  // ASCII reads the same in both encodings and needs none
    if (!options.raw && !isAscii(text)) {
        text = converted = fromUtf8(text, "the text");
    } else {
        refuseZeroByte(text, "the text");
    }
    std::string password = passwordFor(options, /*confirm=*/true);
    Output output = Output::open(options.output);
    // The token leaves in pieces as it is made: a large text is not held a
    // third time over.
    TokenSealer sealer(text.size(), password, freshDraws());
    std::string token(2 * text.size() + TokenSealer::kSlack, '\0');
    std::size_t length = sealer.feed(text, token.data());
    length += sealer.finish(token.data() + length);
    output.write(std::string_view(token).substr(0, length));
    wipe(password);
    output.write("\n");
    output.commit();
}

void decrypt(const Options& options) {
    Input token = Input::open(options.input);
    // Tokens hold no white space; a pasted one may carry line breaks or spaces.
    token.shrink(dropAsciiWhitespace(token.data(), token.size()));
    std::string password = passwordFor(options, /*confirm=*/false);
    OpenedToken opened = openToken(token.view(), password);
    wipe(password);
    if (options.verify && !opened.verified) throw Failure{kWrongPassword, "wrong password or damaged token"};
    if (!options.raw && !isAscii(opened.text)) opened.text = toUtf8(opened.text);
    Output output = Output::open(options.output);
    output.write(opened.text);
    output.commit();
}

}  // namespace

int run(const std::vector<std::string>& args) {
    try {
        const Options options = parseOptions(args);
        switch (options.command) {
            case Command::Help:
                std::fputs(kUsage, stdout);
                return 0;
            case Command::Version:
                std::puts("qorvane-cli " QORVANE_VERSION);
                return 0;
            case Command::Encrypt:
                encrypt(options);
                return 0;
            case Command::Decrypt:
                decrypt(options);
                return 0;
        }
    } catch (const UsageError& error) {
        std::fprintf(stderr, "qorvane-cli: %s\n\n%s", error.message.c_str(), kUsage);
        return kBadInput;
    } catch (const Failure& failure) {
        std::fprintf(stderr, "qorvane-cli: %s\n", failure.message.c_str());
        return failure.exitStatus;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "qorvane-cli: not enough memory for this input\n");
        return kBadInput;
    }
    return kBadInput;
}

}  // namespace qorvane::cli
