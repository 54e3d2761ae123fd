// Every gather kernel, driven through the streaming sealer and opener,
// against the step-by-step walks on the same texts, keys and tokens.
#include "cipher/gather.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cipher/decrypt.h"
#include "cipher/encrypt.h"
#include "cipher/shuffle_path.h"
#include "platform/kernel_test.h"
#include "test_fixtures.h"

namespace qorvane {
namespace {

std::string sealInPieces(const gather::Kernel& kernel, std::string_view text, std::string_view password,
                         const Draws& draws, std::size_t piece) {
    TokenSealer sealer(text.size(), password, draws, kernel);
    std::string token;
    std::string room;
    for (std::size_t at = 0; at < text.size(); at += piece) {
        const std::string_view part = text.substr(at, piece);
        room.assign(2 * part.size() + TokenSealer::kSlack, '\0');
        token.append(room.data(), sealer.feed(part, room.data()));
    }
    room.assign(TokenSealer::kSlack, '\0');
    token.append(room.data(), sealer.finish(room.data()));
    return token;
}

OpenedToken openInPieces(const gather::Kernel& kernel, std::string_view token, std::string_view password,
                         std::size_t piece) {
    TokenOpener opener(tokenEndOf(token), password, kernel);
    std::string restored;
    std::string room;
    for (std::size_t at = 0; at < token.size(); at += piece) {
        const std::string_view part = token.substr(at, piece);
        room.assign(part.size() / 2 + TokenOpener::kSlack, '\0');
        restored.append(room.data(), opener.feed(part, room.data()));
    }
    room.assign(TokenOpener::kSlack, '\0');
    const TokenOpener::Finished finished = opener.finish(room.data());
    restored.append(room.data(), finished.written);
    return {bytesToText(restored), finished.verified};
}

// Lengths below the first block, around the block edges, and a few long
// ones; a fresh key for each, so that the kernels meet many plans.
std::vector<std::size_t> lengths() {
    std::vector<std::size_t> all;
    for (std::size_t n = 0; n < 260; ++n) all.push_back(n);
    for (std::size_t n : {1000u, 4099u, 70000u}) all.push_back(n);
    return all;
}

class GatherKernel : public testing::KernelTest<gather::Kernel> {};

TEST_P(GatherKernel, SealsTheStepByStepToken) {
    std::mt19937 random(21);
    for (const std::size_t length : lengths()) {
        const std::string text = testing::randomBytes(random, length, 1);
        const std::string password = std::to_string(random());
        const Draws draws = testing::randomDraws(random);
        const std::string expected = encryptText(text, password, draws, ShufflePath::StepByStep);
        for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{33}}) {
            ASSERT_EQ(sealInPieces(GetParam(), text, password, draws, piece), expected)
                << "length " << length << ", pieces of " << piece;
        }
    }
}

// Tokens as made, and damaged ones (a digit changed in the body, the walk
// index or salt cut short), opened with the right and a wrong password.
TEST_P(GatherKernel, OpensLikeTheStepByStepWalk) {
    std::mt19937 random(22);
    for (const std::size_t length : lengths()) {
        const std::string token =
            encryptText(testing::randomBytes(random, length, 1), "pw", testing::randomDraws(random));
        std::string changed = token;
        changed[token.size() / 3] = changed[token.size() / 3] == '1' ? '2' : '1';
        for (const std::string& variant : {token, changed, token.substr(0, token.size() - 6)}) {
            for (const std::string_view password : {"pw", "wrong"}) {
                const OpenedToken expected = openToken(variant, password, ShufflePath::StepByStep);
                for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{67}}) {
                    const OpenedToken opened = openInPieces(GetParam(), variant, password, piece);
                    ASSERT_EQ(opened.text, expected.text) << "length " << length << ", pieces of " << piece;
                    ASSERT_EQ(opened.verified, expected.verified) << "length " << length << ", pieces of " << piece;
                }
            }
        }
    }
}

QORVANE_KERNEL_TESTS(GatherKernel, gather::allKernels);

}  // namespace
}  // namespace qorvane
