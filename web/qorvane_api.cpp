// The page's way into the core: a few C functions over the same encryption,
// decryption and code page routines that the window and qorvane-cli use.
//
// The page writes its inputs into buffers it takes with malloc and frees
// itself. A typed text (or password) comes as the UTF-16 of its box, whose
// line breaks travel as CR LF, as in the window; a file comes as its bytes,
// UTF-8 text carried as qorvane-cli carries it. Each call keeps its result
// (the token, or the restored text in UTF-8) until the next call, for the
// page to copy out, and describes a refusal through the qorvane_refusal_*
// functions.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cipher/decrypt.h"
#include "cipher/encrypt.h"
#include "text/code_page.h"
#include "text/whitespace.h"

namespace {

// What a call returns.
enum Status : int {
    kDone = 0,
    kNotOpened = 1,  // the token does not check out under the password (or opens to the empty text)
    kRefused = 2,    // a character of the text or password cannot travel
};

// Where a refused character was.
enum Where : int { kInText = 0, kInPassword = 1 };

struct Last {
    std::string result;
    std::optional<qorvane::Refusal> refusal;
    int where = kInText;
};

Last& last() {
    static Last state;
    return state;
}

void start() {
    Last& state = last();
    std::string().swap(state.result);  // the memory of a large result goes back too
    state.refusal.reset();
}

qorvane::CodePageText typed(const char16_t* units, std::size_t count) {
    return qorvane::utf16ToCodePage(std::u16string_view(units, count), /*lineFeedsAsCrLf=*/true);
}

int refuse(const qorvane::Refusal& refusal, int where) {
    last().refusal = refusal;
    last().where = where;
    return kRefused;
}

int encrypt(const qorvane::CodePageText& text, const char16_t* password, std::size_t passwordUnits) {
    if (text.refusal) return refuse(*text.refusal, kInText);
    const qorvane::CodePageText key = typed(password, passwordUnits);
    if (key.refusal) return refuse(*key.refusal, kInPassword);
    last().result = qorvane::encryptText(text.bytes, key.bytes);
    return kDone;
}

// Opens a token whose white space is already gone.
int decrypt(std::string_view token, const char16_t* password, std::size_t passwordUnits) {
    const qorvane::CodePageText key = typed(password, passwordUnits);
    // A password that cannot travel never made a token.
    if (key.refusal) return kNotOpened;
    const qorvane::Text text = qorvane::decryptToken(token, key.bytes);
    if (text.empty()) return kNotOpened;
    last().result = qorvane::codePageToUtf8(text);
    return kDone;
}

}  // namespace

extern "C" {

// A text typed into the page's first box.
int qorvane_encrypt_typed(const char16_t* text, std::size_t units, const char16_t* password,
                          std::size_t passwordUnits) {
    start();
    return encrypt(typed(text, units), password, passwordUnits);
}

// The bytes of a file, UTF-8 with its line breaks as they are.
int qorvane_encrypt_file(const char* bytes, std::size_t size, const char16_t* password, std::size_t passwordUnits) {
    start();
    return encrypt(qorvane::utf8ToCodePage(std::string_view(bytes, size)), password, passwordUnits);
}

// A token typed or pasted into the first box; white space in it is ignored.
int qorvane_decrypt_typed(const char16_t* token, std::size_t units, const char16_t* password,
                          std::size_t passwordUnits) {
    start();
    std::u16string digits;
    digits.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        if (!qorvane::isTokenSpace(token[i])) digits.push_back(token[i]);
    }
    const qorvane::CodePageText bytes = typed(digits.data(), digits.size());
    // A token holding a character that cannot travel never came from encryption.
    if (bytes.refusal) return kNotOpened;
    return decrypt(bytes.bytes, password, passwordUnits);
}

// A token file, as qorvane-cli reads one: white space anywhere (a byte order
// mark among it) is ignored, and a file holding anything else is no token.
// The page's buffer is changed.
int qorvane_decrypt_file(char* bytes, std::size_t size, const char16_t* password, std::size_t passwordUnits) {
    start();
    qorvane::TokenDigits digits;
    const std::size_t kept = digits.take(bytes, size);
    if (!digits.finish()) return kNotOpened;
    return decrypt(std::string_view(bytes, kept), password, passwordUnits);
}

// The last call's result: the token's characters, or the restored text in UTF-8.
const char* qorvane_result_data() { return last().result.data(); }
std::size_t qorvane_result_size() { return last().result.size(); }

// The last refusal: its reason (0 not in the code page, 1 U+0000, 2 not
// UTF-8 or an unpaired surrogate), the character (or the first byte or unit
// of a malformed one), the characters and the bytes or units before it, and
// which input held it (0 the text, 1 the password).
int qorvane_refusal_reason() { return last().refusal ? static_cast<int>(last().refusal->reason) : -1; }
std::uint32_t qorvane_refusal_character() { return last().refusal ? last().refusal->character : 0; }
double qorvane_refusal_index() { return last().refusal ? static_cast<double>(last().refusal->index) : 0; }
double qorvane_refusal_offset() { return last().refusal ? static_cast<double>(last().refusal->offset) : 0; }
int qorvane_refusal_where() { return last().where; }

// Gives back the memory of the last result.
void qorvane_release() { start(); }

}  // extern "C"
