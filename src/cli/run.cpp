#include "cli/run.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cipher/decrypt.h"
#include "cipher/encrypt.h"
#include "cli/files.h"
#include "cli/options.h"
#include "cli/password.h"
#include "values/codepage.h"

namespace qorvane::cli {

namespace {

constexpr int kWrongPassword = 1;
constexpr int kBadInput = 2;

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Turns the user's bytes into code page bytes, unless they are raw already.
std::string toCodePage(std::string bytes, bool raw, const char* what) {
    if (!raw) {
        auto converted = utf8ToCodePage(std::move(bytes));
        if (!converted) {
            throw Failure{kBadInput, std::string(what) + " is not valid UTF-8 (--raw takes code page 936 bytes as they are)"};
        }
        bytes = std::move(*converted);
    }
    if (const auto zero = bytes.find('\0'); zero != std::string::npos) {
        throw Failure{kBadInput, std::string(what) + " holds a zero byte (at byte " + std::to_string(zero + 1) +
                                     "), which a token cannot carry"};
    }
    return bytes;
}

void encrypt(const Options& options) {
    const std::string text = toCodePage(readAll(options.input), options.raw, "the text");
    std::string password = toCodePage(obtainPassword(options.passwordFile, /*confirm=*/true), options.raw, "the password");
    const std::string token = encryptText(text, password);
    wipe(password);
    writeAll(options.output, {token, "\n"});
}

void decrypt(const Options& options) {
    std::string token = readAll(options.input);
    // Tokens hold no white space; a pasted one may carry line breaks or spaces.
    token.erase(std::remove_if(token.begin(), token.end(), isAsciiSpace), token.end());
    std::string password = toCodePage(obtainPassword(options.passwordFile, /*confirm=*/false), options.raw, "the password");
    OpenedToken opened = openToken(token, password);
    wipe(password);
    if (options.verify && !opened.verified) throw Failure{kWrongPassword, "wrong password or damaged token"};
    if (!options.raw) opened.text = codePageToUtf8(std::move(opened.text));
    writeAll(options.output, {opened.text});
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
