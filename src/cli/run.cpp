#include "cli/run.h"

#include <cstdio>
#include <cstring>

#include "cipher/decrypt.h"
#include "cipher/encrypt.h"
#include "cli/files.h"
#include "cli/options.h"
#include "cli/password.h"
#include "values/codepage.h"
#include "values/whitespace.h"

namespace qorvane::cli {

namespace {

constexpr int kWrongPassword = 1;
constexpr int kBadInput = 2;

// Code page bytes from the user's UTF-8.
std::string fromUtf8(std::string bytes, const char* what) {
    auto converted = utf8ToCodePage(std::move(bytes));
    if (!converted) {
        throw Failure{kBadInput, std::string(what) + " is not valid UTF-8 (--raw takes code page 936 bytes as they are)"};
    }
    return std::move(*converted);
}

// Texts, passwords among them, hold no zero byte: a token could not bring
// one back, since the restored text ends at the first.
void refuseZeroByte(std::string_view bytes, const char* what) {
    if (const auto zero = bytes.find('\0'); zero != std::string_view::npos) {
        throw Failure{kBadInput, std::string(what) + " holds a zero byte (at byte " + std::to_string(zero + 1) +
                                     "), which a token cannot carry"};
    }
}

std::string passwordFor(const Options& options, bool confirm) {
    std::string password = obtainPassword(options.passwordFile, confirm);
    if (!options.raw) password = fromUtf8(std::move(password), "the password");
    refuseZeroByte(password, "the password");
    return password;
}

void encrypt(const Options& options) {
    Input input = Input::open(options.input);
    std::string_view text = input.view();
    std::string converted;  // ASCII reads the same in both encodings and needs none
    if (!options.raw && !isAscii(text)) text = converted = fromUtf8(std::string(text), "the text");
    refuseZeroByte(text, "the text");
    std::string password = passwordFor(options, /*confirm=*/true);
    Output output = Output::open(options.output);
    // The token leaves in pieces as it is made: a large text is not held a
    // third time over.
    encryptTextTo(text, password, [&](std::string_view piece) { output.write(piece); });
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
    if (!options.raw) opened.text = codePageToUtf8(std::move(opened.text));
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
