// Fuzz target for the code page layer.
//
// The input is taken as UTF-8 to encode and, on its own, as code page bytes
// to decode; its first byte also says where to cut it in two pieces for the
// streaming conversions. glibc's own UTF-8 decoder and converters are the
// independent judges of what is valid and what can travel.
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/code_page.h"

namespace {

using namespace qorvane;

// Aborting makes the fuzzing engine record the current input as a crash, with the message on
// stderr.
void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// What glibc makes of `in`: how many bytes of it convert, and the output.
struct Judged {
    // The number of leading bytes iconv converted before it stopped, or the whole input size when
    // it converted everything.
    std::size_t valid;
    std::string out;
};

// Converts `in` with one iconv call. The output room of four bytes per input byte plus 16 covers
// UTF-8 to UTF-32LE (at most four bytes per input byte) and UTF-16LE to UTF-8 (at most three bytes
// per two input bytes).
Judged judge(const char* to, const char* from, std::string_view in) {
    const iconv_t handle = iconv_open(to, from);
    check(handle != reinterpret_cast<iconv_t>(-1), "iconv_open");
    std::string out(4 * in.size() + 16, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    // On failure iconv returns (size_t)-1 and leaves `srcLeft` counting from the byte it could not
    // convert, so `in.size() - srcLeft` is the length of the accepted prefix.
    const std::size_t result = iconv(handle, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(handle);
    out.resize(out.size() - dstLeft);
    return {result == static_cast<std::size_t>(-1) ? in.size() - srcLeft : in.size(), out};
}

// Whether glibc can encode the character in code page 936 or GB18030 at all
// (writing something for it, not skipping it).
bool glibcEncodes(char32_t c) {
    // The character as four little-endian bytes, matching UTF-32LE. For example, U+4E2D becomes 2D
    // 4E 00 00.
    const char utf32[4] = {static_cast<char>(c), static_cast<char>(c >> 8), static_cast<char>(c >> 16),
                           static_cast<char>(c >> 24)};
    for (const char* codePage : {"CP936", "GB18030"}) {
        const iconv_t handle = iconv_open(codePage, "UTF-32LE");
        char out[16];
        char* src = const_cast<char*>(utf32);
        std::size_t srcLeft = 4;
        char* dst = out;
        std::size_t dstLeft = sizeof out;
        const std::size_t result = iconv(handle, &src, &srcLeft, &dst, &dstLeft);
        iconv_close(handle);
        // A result of 0 means no irreversible conversion, and `dst != out` means bytes were
        // written. Either code page passing this test is enough.
        if (result == 0 && dst != out) return true;
    }
    return false;
}

// Two absent refusals count as equal. Otherwise every field must match.
bool sameRefusal(const std::optional<Refusal>& a, const std::optional<Refusal>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a ||
           (a->reason == b->reason && a->character == b->character && a->offset == b->offset && a->index == b->index);
}

void encodeUtf8(std::string_view input, std::size_t cut) {
    const CodePageText whole = utf8ToCodePage(input);

    CodePageText pieces;
    Utf8ToCodePage stream;
    // The `||` chain stops at the first failing call. The refusal is then read from the stream,
    // while `pieces.bytes` keeps what was written before the stop.
    if (!stream.convert(input.substr(0, cut), pieces.bytes) || !stream.convert(input.substr(cut), pieces.bytes) ||
        !stream.finish()) {
        pieces.refusal = stream.refusal();
    }
    check(pieces.bytes == whole.bytes && sameRefusal(pieces.refusal, whole.refusal), "pieces give the one-shot result");

    // The length of the prefix glibc accepts as UTF-8, the judge of which input is malformed.
    const std::size_t valid = judge("UTF-32LE", "UTF-8", input).valid;
    if (!whole.refusal) {
        check(valid == input.size(), "only valid UTF-8 converts");
        check(input.find('\0') == std::string_view::npos, "no zero character converts");
        check(codePageToUtf8(whole.bytes) == input, "the text comes back");
        return;
    }
    const Refusal& r = *whole.refusal;
    check(r.offset <= input.size(), "refusal inside the input");
    // Converting only the bytes before the refusal must succeed and give exactly the bytes the
    // refused conversion had already written.
    const CodePageText before = utf8ToCodePage(input.substr(0, r.offset));
    check(!before.refusal && before.bytes == whole.bytes, "what comes before a refusal converts");
    switch (r.reason) {
        case Refusal::Reason::Malformed:
            // A malformed sequence is reported at the first byte glibc rejects.
            check(r.offset == valid, "malformed exactly where glibc stops");
            break;
        case Refusal::Reason::ZeroCharacter:
            // The other two reasons lie inside the valid prefix and point at the refused character
            // itself.
            check(r.offset < valid && input[r.offset] == '\0', "a zero character is a zero byte");
            break;
        case Refusal::Reason::NotInCodePage:
            check(r.offset < valid && !glibcEncodes(r.character), "refused characters are ones glibc cannot encode");
            break;
    }
}

void decodeBytes(std::string_view bytes, std::size_t cut) {
    const std::string shown = codePageToUtf8(bytes);
    check(judge("UTF-32LE", "UTF-8", shown).valid == shown.size(), "decoding gives valid UTF-8");

    // The buffer holds one UTF-16 unit per input byte, and the count `codePageToUtf16` returns
    // trims it.
    std::u16string utf16(bytes.size(), u'\0');
    utf16.resize(codePageToUtf16(bytes, utf16.data()));
    // The units' own bytes are handed to glibc read as UTF-16LE, then compared with the UTF-8
    // decoding.
    const std::string_view utf16Bytes(reinterpret_cast<const char*>(utf16.data()), 2 * utf16.size());
    check(judge("UTF-8", "UTF-16LE", utf16Bytes).out == shown, "UTF-16 and UTF-8 decoding agree");

    // The stream without refusal must always succeed. The refusing stream may stop only at a bad
    // byte.
    for (const bool refuse : {false, true}) {
        CodePageToUtf8 stream(refuse);
        std::string out;
        const bool ok =
            stream.convert(bytes.substr(0, cut), out) && stream.convert(bytes.substr(cut), out) && stream.finish(out);
        if (ok) {
            check(out == shown, "pieces give the one-shot text");
            // What decodes cleanly travels back.
            const CodePageText again = utf8ToCodePage(out);
            // A zero byte decodes to U+0000, which `utf8ToCodePage` refuses, so that refusal is
            // the one allowed.
            check(!again.refusal || again.refusal->reason == Refusal::Reason::ZeroCharacter,
                  "decoded text travels back");
            if (!again.refusal) check(codePageToUtf8(again.bytes) == out, "and reads the same");
        } else {
            check(refuse && stream.firstBadByte() && *stream.firstBadByte() < bytes.size(), "only bad bytes stop it");
            CodePageToUtf8 prefix(true);
            std::string good;
            // The bytes before the first bad one must read without stopping a refusing stream.
            check(prefix.convert(bytes.substr(0, *stream.firstBadByte()), good), "what comes before bad bytes reads");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The cut lies in 0..size. For a 10-byte input starting with 0x25 (37), 37 % 11 gives 4.
    const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    encodeUtf8(input, cut);
    decodeBytes(input, cut);
    return 0;
}
