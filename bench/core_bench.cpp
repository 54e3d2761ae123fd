// Throughput of the checksum, the hexadecimal decoding, the shuffle's gather
// and the whole cipher on large texts, in bytes of plain text per second,
// for every kernel this machine runs. Run: build/bin/qorvane_bench, and
// QORVANE_CPU=portable build/bin/qorvane_bench for the cipher on the
// portable kernels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "cipher/decrypt.h"
#include "cipher/encrypt.h"
#include "cipher/gather.h"
#include "cipher/shuffle_path.h"
#include "digest/crc32.h"
#include "platform/cpu.h"
#include "text/whitespace.h"
#include "values/hex.h"

namespace {

using namespace qorvane;

const std::string& textOf(std::size_t size) {
    static std::string text;
    if (text.size() != size) {
        std::mt19937 random(42);
        text.assign(size, '\0');
        for (char& c : text) c = static_cast<char>(' ' + random() % 95);
    }
    return text;
}

void crc32Kernel(benchmark::State& state, crc32::Kernel kernel) {
    const std::string& text = textOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(kernel.update(0, text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void encrypt(benchmark::State& state, ShufflePath path) {
    const std::string& text = textOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(encryptText(text, "password", Draws{0x5A, {1, 2, 3}}, path));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void decrypt(benchmark::State& state, ShufflePath path) {
    const std::string& text = textOf(static_cast<std::size_t>(state.range(0)));
    const std::string token = encryptText(text, "password");
    for (auto _ : state) benchmark::DoNotOptimize(openToken(token, "password", path));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// The block path as a stream, the way qorvane-cli runs it: the text (or the
// token) goes through the sealer (or the opener) a megabyte at a time, into
// one output buffer used again for every piece, so that no fresh memory is
// touched after the first round.
void sealStream(benchmark::State& state) {
    const std::string& text = textOf(static_cast<std::size_t>(state.range(0)));
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::string out(2 * kPiece + TokenSealer::kSlack, '\0');
    for (auto _ : state) {
        TokenSealer sealer(text.size(), "password", Draws{0x5A, {1, 2, 3}});
        for (std::size_t at = 0; at < text.size(); at += kPiece) {
            benchmark::DoNotOptimize(sealer.feed(std::string_view(text).substr(at, kPiece), out.data()));
        }
        benchmark::DoNotOptimize(sealer.finish(out.data()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void openStream(benchmark::State& state) {
    const std::string& text = textOf(static_cast<std::size_t>(state.range(0)));
    const std::string token = encryptText(text, "password");
    constexpr std::size_t kPiece = std::size_t{2} << 20;
    std::string out(kPiece / 2 + TokenOpener::kSlack, '\0');
    for (auto _ : state) {
        TokenOpener opener(tokenEndOf(token), "password");
        for (std::size_t at = 0; at < token.size(); at += kPiece) {
            benchmark::DoNotOptimize(opener.feed(std::string_view(token).substr(at, kPiece), out.data()));
        }
        if (!opener.finish(out.data()).verified) state.SkipWithError("not verified");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// The white space filter of qorvane-cli over a token as it reads it, a
// megabyte at a time: on one line (arg 0), and wrapped every 76 characters
// with CR LF (arg 1). Token characters per second.
void tokenDigits(benchmark::State& state) {
    const std::string token = hexEncode(textOf(std::size_t{32} << 20));
    std::string input;
    for (std::size_t at = 0; at < token.size(); at += 76) {
        input.append(token, at, 76);
        if (state.range(0) != 0) input += "\r\n";
    }
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::string piece(kPiece, '\0');
    for (auto _ : state) {
        TokenDigits digits;
        for (std::size_t at = 0; at < input.size(); at += kPiece) {
            const std::size_t size = std::min(kPiece, input.size() - at);
            std::memcpy(piece.data(), input.data() + at, size);
            benchmark::DoNotOptimize(digits.take(piece.data(), size));
        }
        if (!digits.finish()) state.SkipWithError("not a token");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(input.size()));
}

// Token characters to bytes: bytes out per second.
void hexDecodeKernel(benchmark::State& state, hex::Kernel kernel) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const std::string token = hexEncode(textOf(size));
    std::string out(size, '\0');
    for (auto _ : state) {
        kernel.decodeInto(token, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// The shuffle kernels alone, on a text that stays in the cache: bytes of text
// per second, gathered and written as hexadecimal (encryption) or as bytes
// (decryption).
void gatherKernel(benchmark::State& state, gather::Kernel kernel, bool hex) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const std::string& text = textOf(size + 64);
    gather::Sources sources{};
    for (std::size_t t = 0; t < 32; ++t) sources[t] = static_cast<std::uint8_t>(t + 1 + (t * 7) % 32);
    const gather::Plan plan = gather::makePlan(sources);
    std::string out(2 * size, '\0');
    const auto* window = reinterpret_cast<const std::uint8_t*>(text.data());
    for (auto _ : state) {
        if (hex) {
            kernel.gatherHex(plan, window, size / 32, 0x5A, out.data());
        } else {
            kernel.gather(plan, window, size / 32, 0x5A, reinterpret_cast<std::uint8_t*>(out.data()));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

const auto registered = [] {
    for (const gather::Kernel& kernel : gather::kernels()) {
        benchmark::RegisterBenchmark((std::string("gatherHex/") + kernel.name).c_str(), gatherKernel, kernel, true)
            ->Arg(1 << 20);
        benchmark::RegisterBenchmark((std::string("gather/") + kernel.name).c_str(), gatherKernel, kernel, false)
            ->Arg(1 << 20);
    }
    for (const hex::Kernel& kernel : hex::kernels()) {
        benchmark::RegisterBenchmark((std::string("hexDecode/") + kernel.name).c_str(), hexDecodeKernel, kernel)
            ->Arg(1 << 20);
    }
    for (const crc32::Kernel& kernel : crc32::kernels()) {
        benchmark::RegisterBenchmark((std::string("crc32Of/") + kernel.name).c_str(), crc32Kernel, kernel)
            ->Arg(1 << 20)
            ->Arg(64 << 20)
            ->Unit(benchmark::kMillisecond);
    }
    for (const auto& [name, path] :
         {std::pair{"blocks", ShufflePath::Blocks}, std::pair{"steps", ShufflePath::StepByStep}}) {
        benchmark::RegisterBenchmark((std::string("encryptText/") + name).c_str(), encrypt, path)
            ->Arg(1 << 20)
            ->Arg(64 << 20)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("decryptToken/") + name).c_str(), decrypt, path)
            ->Arg(1 << 20)
            ->Arg(64 << 20)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("TokenSealer/stream", sealStream)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TokenOpener/stream", openStream)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TokenDigits/stream", tokenDigits)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace

// Google Benchmark's own main, after the kernels' setting is checked.
int main(int argc, char** argv) {
    if (!qorvane::cpu::settingUnderstood()) return 2;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
