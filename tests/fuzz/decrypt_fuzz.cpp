// Fuzz target for hexDecode, decryptToken and the round trip.
//
// Input layout: byte 0 sets the password length (mod 16), the password
// follows, the rest is both a token to open and a text to seal and open.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cipher/decrypt.h"
#include "cipher/encrypt.h"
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

    const auto decodePaths = hexDecodePaths();
    const ByteString decoded = decodePaths.front().decode(input);
    check(decoded.size() == input.size() / 2, "hexDecode length");
    for (const auto& path : decodePaths) check(path.decode(input) == decoded, "hexDecode paths agree");

    const std::size_t passwordLength = input.empty() ? 0 : static_cast<std::uint8_t>(input[0]) % 16;
    const std::string_view rest = input.substr(std::min(input.size(), 1 + passwordLength));
    const std::string_view password = input.substr(input.empty() ? 0 : 1, input.size() - rest.size() - (input.empty() ? 0 : 1));

    // Any token: no crash, and both shuffle paths agree.
    const OpenedToken steps = openToken(rest, password, ShufflePath::StepByStep);
    const OpenedToken blocks = openToken(rest, password, ShufflePath::Blocks);
    check(steps.text == blocks.text && steps.verified == blocks.verified, "openToken paths agree");
    check(steps.text.find('\0') == std::string::npos, "restored text holds no zero byte");

    // Round trip: texts hold no zero byte.
    std::string text(rest);
    std::erase(text, '\0');
    const Draws draws{nonZero(input, 1), {nonZero(input, 2), nonZero(input, 3), nonZero(input, 4)}};
    const Text token = encryptText(text, password, draws, ShufflePath::Blocks);
    check(token == encryptText(text, password, draws, ShufflePath::StepByStep), "encryptText paths agree");
    check(token.size() == 2 * (text.size() + 10), "token length");
    check(decryptToken(token, password) == text, "round trip");
    return 0;
}
