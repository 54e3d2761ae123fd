#include "cipher/shuffle.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace qorvane {

namespace {

// The key positions of decryption: walkIndex, walkIndex - 1, .., 1, then
// L, L - 1, .., 1 over and over. A walk index of 0 or below starts at L.
// A walk index above L (only in damaged tokens) counts down from itself for
// L steps and starts again, and positions above L give partner 3.
class BackwardKeyWalk {
public:
    BackwardKeyWalk(std::int32_t walkIndex, int keyLength) : top_(walkIndex), length_(keyLength) {}

    std::int64_t next() {
        if (step_ > length_) step_ = 1;
        if (top_ < step_) {
            top_ = length_;
            step_ = 1;
        }
        return top_ - step_++ + 1;
    }

private:
    std::int64_t top_;
    std::int64_t step_ = 1;
    int length_;
};

}  // namespace

void swapBytes(ByteString& b, std::int64_t a, std::int64_t m) {
    const auto len = static_cast<std::int64_t>(b.size());
    if (a < 1 || a > len || m < 1 || m > len) {
        std::fprintf(stderr, "swapBytes: position %lld or %lld outside 1 .. %lld\n", static_cast<long long>(a),
                     static_cast<long long>(m), static_cast<long long>(len));
        std::abort();
    }
    std::swap(b[static_cast<std::size_t>(a - 1)], b[static_cast<std::size_t>(m - 1)]);
}

std::int32_t shuffleWalk(ByteString& body, const KeyPartners& key) {
    const auto n = static_cast<std::int64_t>(body.size());
    std::int64_t g = 1;
    for (std::int64_t i = 1; i <= n; ++i) {
        if (g > key.length()) g = 1;
        const int m = key.at(g);
        ++g;
        if (m > n) continue;
        swapBytes(body, n - i + 1, m);
    }
    return static_cast<std::int32_t>(g - 1);
}

bool unshuffleWalk(ByteString& body, const KeyPartners& key, std::int32_t walkIndex) {
    const auto n = static_cast<std::int64_t>(body.size());
    if (n > 0 && n < walkIndex) return false;
    BackwardKeyWalk walk(walkIndex, key.length());
    for (std::int64_t i = 1; i <= n; ++i) {
        const int m = key.at(walk.next());
        if (m > n) continue;
        swapBytes(body, i, m);
    }
    return true;
}

std::array<std::uint8_t, 32> unshufflePartners(const KeyPartners& key, std::int32_t walkIndex) {
    BackwardKeyWalk walk(walkIndex, key.length());
    std::array<std::uint8_t, 32> partners{};
    for (auto& m : partners) m = static_cast<std::uint8_t>(key.at(walk.next()));
    return partners;
}

}  // namespace qorvane
