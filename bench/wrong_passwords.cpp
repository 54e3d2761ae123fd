// How often a wrong password opens a token with verification on: for texts
// of a few bytes up to a few hundred, the share of wrong passwords under
// which the checksum still holds.
// Run: build/bin/qorvane_wrong_passwords [trials [length ...]]
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "cipher/decrypt.h"
#include "cipher/encrypt.h"
#include "platform/cpu.h"

// Counts, for each text length, how many wrong passwords still open a token with its checksum
// verified, and prints the count and its share of the trials. Each trial makes a fresh text,
// either all 'a' or random printable characters from '!' to '~', seals it under "the right
// password" with random draws each in 1..255 so none is zero, then opens it with "wrong " and a
// random number. Both kinds of text run the full trial count, so each percentage is out of
// `trials`, 200000 unless the first argument gives another. Later arguments replace the default
// lengths. The fixed seed makes repeated runs print the same figures.
int main(int argc, char** argv) {
    using namespace qorvane;
    if (!cpu::settingUnderstood()) return 2;
    const long trials = argc > 1 ? std::atol(argv[1]) : 200000;
    std::mt19937_64 random(2026);
    const auto randomText = [&](std::size_t length, bool equalBytes) {
        std::string text(length, 'a');
        if (!equalBytes) {
            for (char& c : text) c = static_cast<char>('!' + random() % 94);
        }
        return text;
    };
    std::printf("wrong passwords that open a token, out of %ld each (a fresh token and password every time)\n", trials);
    std::printf("%6s  %22s  %22s\n", "bytes", "text of equal bytes", "random printable text");
    std::vector<std::size_t> lengths;
    for (int i = 2; i < argc; ++i) lengths.push_back(static_cast<std::size_t>(std::atol(argv[i])));
    if (lengths.empty()) lengths = {1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 16, 24, 32, 64, 256};
    for (const std::size_t length : lengths) {
        long opened[2] = {0, 0};
        for (const bool equalBytes : {true, false}) {
            for (long t = 0; t < trials; ++t) {
                const std::string text = randomText(length, equalBytes);
                const Draws draws{
                    static_cast<std::uint8_t>(1 + random() % 255),
                    {static_cast<std::uint8_t>(1 + random() % 255), static_cast<std::uint8_t>(1 + random() % 255),
                     static_cast<std::uint8_t>(1 + random() % 255)}};
                const std::string token = encryptText(text, "the right password", draws);
                const std::string wrong = "wrong " + std::to_string(random());
                if (openToken(token, wrong).verified) ++opened[equalBytes ? 0 : 1];
            }
        }
        std::printf("%6zu  %12ld (%7.4f%%)  %12ld (%7.4f%%)\n", length, opened[0], 100.0 * opened[0] / trials,
                    opened[1], 100.0 * opened[1] / trials);
    }
}
