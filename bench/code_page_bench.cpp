// The code page conversion both ways, in bytes of UTF-8 per second, on texts
// that leave the ASCII fast path: emoji (GB18030 four-byte sequences), Chinese
// (code page 936 pairs) and Korean with accented Latin (a mix of both).
// Emoji at 1, 4 and 16 MiB show that the time grows linearly. And the maps'
// start-up cost: building them from the table in the tree, as the first
// character outside ASCII does.
#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <string>

#include "text/code_page.h"
#include "text/code_page_map.h"

namespace {

using namespace qorvane;

// `size` bytes of UTF-8 drawn at random from the characters given.
std::string textOf(const std::vector<std::string>& characters, std::size_t size) {
    std::mt19937 random(7);
    std::string text;
    text.reserve(size + 8);
    while (text.size() < size) text += characters[random() % characters.size()];
    return text;
}

const std::string& sample(const std::string& kind, std::size_t size) {
    static std::map<std::pair<std::string, std::size_t>, std::string> made;
    std::string& text = made[{kind, size}];
    if (text.empty()) {
        if (kind == "emoji")
            text = textOf({"\xF0\x9F\x98\x80", "\xF0\x9F\x8E\x89", "\xF0\x9F\x91\x8D", "\xF0\x9F\x8C\x8F"}, size);
        if (kind == "chinese")
            text = textOf({"\xE4\xB8\xAD", "\xE6\x96\x87", "\xE5\xAD\x97", "\xE7\xAC\xA6", "\xEF\xBC\x8C"}, size);
        if (kind == "korean_latin")
            text = textOf({"\xED\x95\x9C", "\xEA\xB8\x80", "\xC3\xA9", "\xC3\xA0", "\xC3\xB1", " "}, size);
    }
    return text;
}

void toCodePage(benchmark::State& state, std::string kind) {
    const std::string& text = sample(kind, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const CodePageText converted = utf8ToCodePage(text);
        if (converted.refusal) state.SkipWithError("refused");
        benchmark::DoNotOptimize(converted.bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void fromCodePage(benchmark::State& state, std::string kind) {
    const std::string& text = sample(kind, static_cast<std::size_t>(state.range(0)));
    const std::string bytes = utf8ToCodePage(text).bytes;
    for (auto _ : state) benchmark::DoNotOptimize(codePageToUtf8(bytes).data());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void buildMaps(benchmark::State& state) {
    for (auto _ : state) {
        const CodePageMap map(kCodePageTable);
        benchmark::DoNotOptimize(map.encode(0x4E2D));
    }
}
BENCHMARK(buildMaps)->Name("CodePageMap/fromTable")->Unit(benchmark::kMicrosecond);

const auto registered = [] {
    const std::pair<const char*, std::vector<std::int64_t>> texts[] = {
        {"emoji", {1 << 20, 4 << 20, 16 << 20}}, {"chinese", {64 << 20}}, {"korean_latin", {64 << 20}}};
    for (const auto& [kind, sizes] : texts) {
        auto* to = benchmark::RegisterBenchmark((std::string("utf8ToCodePage/") + kind).c_str(), toCodePage, kind);
        auto* from = benchmark::RegisterBenchmark((std::string("codePageToUtf8/") + kind).c_str(), fromCodePage, kind);
        for (const auto size : sizes) {
            to->Arg(size)->Unit(benchmark::kMillisecond);
            from->Arg(size)->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

}  // namespace
