// Fuzz target for hexDecode, decryptToken and the round trip.
//
// Input layout: byte 0 sets the password length (mod 16), the password
// follows, the rest is both a token to open and a text to seal and open.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cipher/decrypt.h"
#include "cipher/encrypt.h"
#include "cipher/shuffle_path.h"
#include "stream/token_end.h"
#include "stream/token_reader.h"
#include "text/whitespace.h"
#include "values/hex.h"

namespace {

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

std::uint8_t nonZero(std::string_view bytes, std::size_t at) {
    const auto b = at < bytes.size() ? static_cast<std::uint8_t>(bytes[at]) : std::uint8_t{0};
    return b == 0 ? std::uint8_t{1} : b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qorvane;
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const ByteString decoded = hexDecode(input);
    check(decoded.size() == input.size() / 2, "hexDecode length");
    for (const auto& kernel : hex::kernels()) {
        ByteString byKernel(decoded.size(), '\0');
        kernel.decodeInto(input, byKernel.data());
        check(byKernel == decoded, "hexDecode kernels agree");
    }

    const std::size_t passwordLength = input.empty() ? 0 : static_cast<std::uint8_t>(input[0]) % 16;
    const std::string_view rest = input.substr(std::min(input.size(), 1 + passwordLength));
    const std::string_view password =
        input.substr(input.empty() ? 0 : 1, input.size() - rest.size() - (input.empty() ? 0 : 1));

    // Any token: no crash, and both shuffle paths agree, also when the
    // token comes in two pieces.
    const OpenedToken steps = openToken(rest, password, ShufflePath::StepByStep);
    const OpenedToken blocks = openToken(rest, password, ShufflePath::Blocks);
    check(steps.text == blocks.text && steps.verified == blocks.verified, "openToken paths agree");
    // The text is the body less its checksum, cut at a zero byte: never longer.
    const std::size_t sealedBytes = rest.size() / 2;
    check(steps.text.size() + 10 <= std::max<std::size_t>(sealedBytes, 10), "restored text no longer than its body");
    const std::size_t cut = input.empty() ? 0 : static_cast<std::uint8_t>(input.back()) % (rest.size() + 1);
    TokenOpener opener(tokenEndOf(rest), password);
    std::string restored(rest.size() / 2 + 2 * TokenOpener::kSlack, '\0');
    std::size_t length = opener.feed(rest.substr(0, cut), restored.data());
    length += opener.feed(rest.substr(cut), restored.data() + length);
    const TokenOpener::Finished finished = opener.finish(restored.data() + length);
    restored.resize(length + finished.written);
    check(bytesToText(restored) == steps.text && finished.verified == steps.verified,
          "pieces give the one-shot result");

    // The same bytes as a token file, read in two pieces through the token
    // reader, its end from its last bytes as the command line and the page
    // read it: where they hold only digits and white space, the reader
    // restores what openToken restores from the digits alone, once a pass
    // has put the count right.
    std::string digits(rest);
    TokenDigits scan;
    digits.resize(scan.take(digits.data(), digits.size()));
    if (scan.finish()) {
        const OpenedToken whole = openToken(digits, password);
        TokenTail tail = readTokenTail(rest.substr(rest.size() - std::min<std::size_t>(rest.size(), 100)), rest.size());
        if (tail.outcome == TokenTail::Outcome::TooFewDigits) tail = readTokenTail(rest, rest.size());
        check(tail.outcome == TokenTail::Outcome::Found, "a tail of digits and white space gives an end");
        for (int pass = 0;; ++pass) {
            check(pass < 2, "one recount puts the count right");
            TokenReader reader(tail.end, password, TextForm::CodePage, 16);
            std::string bytes(rest), text;
            const std::size_t first = reader.digits(bytes.data(), cut);
            text += reader.read(std::string_view(bytes.data(), first));
            const std::size_t second = reader.digits(bytes.data() + cut, bytes.size() - cut);
            text += reader.read(std::string_view(bytes.data() + cut, second));
            check(reader.endOfInput(), "digits and white space only");
            text += reader.text(reader.finishRestoring());
            if (recount(tail.end, reader.characters())) continue;
            check(text == whole.text && reader.finished().verified == whole.verified,
                  "the reader restores what openToken restores");
            break;
        }
    }

    // Round trip: texts hold no zero byte.
    std::string text(rest);
    std::erase(text, '\0');
    const Draws draws{nonZero(input, 1), {nonZero(input, 2), nonZero(input, 3), nonZero(input, 4)}};
    const Text token = encryptText(text, password, draws, ShufflePath::Blocks);
    check(token == encryptText(text, password, draws, ShufflePath::StepByStep), "encryptText paths agree");
    TokenSealer sealer(text.size(), password, draws);
    std::string sealed(2 * text.size() + 2 * TokenSealer::kSlack, '\0');
    std::size_t sealedLength = sealer.feed(std::string_view(text).substr(0, cut), sealed.data());
    sealedLength +=
        sealer.feed(std::string_view(text).substr(std::min(cut, text.size())), sealed.data() + sealedLength);
    sealedLength += sealer.finish(sealed.data() + sealedLength);
    check(sealed.substr(0, sealedLength) == token, "pieces give the one-shot token");
    check(token.size() == 2 * (text.size() + 10), "token length");
    check(decryptToken(token, password) == text, "round trip");
    return 0;
}
