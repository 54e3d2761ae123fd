// The page's way into the core: a few C functions over the same encryption,
// decryption and code page routines that the window and qorvane-cli use.
//
// The page writes its inputs into buffers it takes with malloc and frees
// itself. A typed text (or password) comes as the UTF-16 of its box, whose
// line breaks travel as CR LF, as in the window; a file comes as its bytes,
// UTF-8 text carried as qorvane-cli carries it. Each call keeps its result
// (the token, or the restored text in UTF-8) until the next call, for the
// page to copy out, and describes a refusal through the qorvane_refusal_*
// functions. A token file that is no token at all is told apart from one
// that does not open, and the qorvane_not_token_* functions say why, as
// qorvane-cli does.
//
// A file can also be given piece by piece as the page reads it (the
// qorvane_*_begin, _take and _end functions), so that the work on one piece
// goes on while the browser reads the next; its token is then sealed and
// copied out piece by piece too (qorvane_encrypt_seal), so that the module
// never holds the whole token beside the text.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "cipher/decrypt.h"
#include "cipher/encrypt.h"
#include "stream/token_end.h"
#include "stream/token_reader.h"
#include "text/utf8.h"
#include "text/code_page.h"
#include "text/whitespace.h"

#include "page_values.h"

namespace {

// The codes the page reads (Status, NotATokenReason, RefusalReason, Where),
// from page_values.h, which the build makes of web/values.mjs: the page's
// scripts take the same values from there.
using namespace qorvane::page;

// A refusal's reason goes to the page as the core's own.
static_assert(kNotInCodePage == static_cast<int>(qorvane::Refusal::Reason::NotInCodePage));
static_assert(kZeroCharacter == static_cast<int>(qorvane::Refusal::Reason::ZeroCharacter));
static_assert(kMalformed == static_cast<int>(qorvane::Refusal::Reason::Malformed));

struct NotAToken {
    int reason;
    std::uint64_t at;  // the foreign byte's offset, or the number of digits
    unsigned char byte;
};

// A file's encryption while its pieces come: the code page bytes so far;
// once all have come, the sealer and how far it has taken them.
struct Encrypting {
    qorvane::Utf8ToCodePage converter;
    qorvane::Text bytes;
    std::optional<qorvane::TokenSealer> sealer;
    std::size_t sealed = 0;
    bool finished = false;
};

// A token file's decryption while its pieces come. The token's end, read
// first, counts its characters as if no white space stood before the end;
// where some does, the pass counts them all and the file is given again.
struct Decrypting {
    qorvane::TokenEnd end{0, {}};
    qorvane::Text password;
    std::optional<qorvane::TokenReader> reader;
    std::uint64_t fileSize = 0;
    bool again = false;  // the count has been put right once
};

struct Last {
    std::string result;
    std::uint64_t taken = 0;  // result bytes the page has copied out and emptied (qorvane_result_taken)
    std::optional<qorvane::Refusal> refusal;
    int where = kInText;
    NotAToken notToken{kEmpty, 0, 0};
    std::optional<Encrypting> encrypting;
    std::optional<Decrypting> decrypting;
};

Last& last() {
    static Last state;
    return state;
}

void start() {
    Last& state = last();
    std::string().swap(state.result);  // the memory of a large result goes back too
    state.taken = 0;
    state.refusal.reset();
    state.encrypting.reset();
    state.decrypting.reset();
}

qorvane::CodePageText typed(const char16_t* units, std::size_t count) {
    return qorvane::utf16ToCodePage(std::u16string_view(units, count), /*lineFeedsAsCrLf=*/true);
}

int notAToken(int reason, std::uint64_t at = 0, unsigned char byte = 0) {
    last().notToken = {reason, at, byte};
    return kNotAToken;
}

int notAToken(const qorvane::TokenDigits::Foreign& foreign) {
    return notAToken(kForeignByte, foreign.offset, foreign.byte);
}

// A file's digits, all counted, that cannot be a token's: none, or an odd number.
std::optional<int> badDigitCount(std::uint64_t fileSize, std::uint64_t digits) {
    if (fileSize == 0) return notAToken(kEmpty);
    if (digits == 0) return notAToken(kNoDigits);
    if (digits % 2 != 0) return notAToken(kOddDigits, digits);
    return std::nullopt;
}

int refuse(const qorvane::Refusal& refusal, int where) {
    last().refusal = refusal;
    last().where = where;
    return kRefused;
}

// Code page bytes of a text that can travel, under the password.
int encryptBytes(std::string_view bytes, const char16_t* password, std::size_t passwordUnits) {
    const qorvane::CodePageText key = typed(password, passwordUnits);
    if (key.refusal) return refuse(*key.refusal, kInPassword);
    last().result = qorvane::encryptText(bytes, key.bytes);
    return kDone;
}

int encrypt(const qorvane::CodePageText& text, const char16_t* password, std::size_t passwordUnits) {
    if (text.refusal) return refuse(*text.refusal, kInText);
    return encryptBytes(text.bytes, password, passwordUnits);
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

// A fresh pass over the token's pieces: the restored text goes into the
// result as UTF-8, up to its first zero byte.
void startPass(Decrypting& run) {
    run.reader.emplace(run.end, run.password, qorvane::TextForm::Utf8, 0);
    std::string().swap(last().result);
    last().taken = 0;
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
    const qorvane::CodePageText bytes = qorvane::tokenToCodePage(std::u16string_view(token, units));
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
    if (!digits.finish()) return notAToken(*digits.foreign());
    if (const auto bad = badDigitCount(size, kept)) return *bad;
    return decrypt(std::string_view(bytes, kept), password, passwordUnits);
}

// A file given piece by piece: qorvane_encrypt_begin with its size, each
// piece in turn to qorvane_encrypt_take (which says kRefused, and why, at a
// character that cannot travel: the rest need not be read), then
// qorvane_encrypt_end with the password.
void qorvane_encrypt_begin(double fileSize) {
    start();
    Encrypting& run = last().encrypting.emplace();
    run.bytes.reserve(static_cast<std::size_t>(fileSize) + 64);
}

int qorvane_encrypt_take(const char* piece, std::size_t size) {
    Encrypting& run = *last().encrypting;
    if (!run.converter.convert(std::string_view(piece, size), run.bytes))
        return refuse(*run.converter.refusal(), kInText);
    return kDone;
}

int qorvane_encrypt_end(const char16_t* password, std::size_t passwordUnits) {
    Encrypting& run = *last().encrypting;
    if (!run.converter.finish()) return refuse(*run.converter.refusal(), kInText);
    const qorvane::CodePageText key = typed(password, passwordUnits);
    if (key.refusal) return refuse(*key.refusal, kInPassword);
    run.sealer.emplace(run.bytes.size(), key.bytes, qorvane::freshDraws());
    return kDone;
}

// After qorvane_encrypt_end said kDone: seals up to `size` more bytes of the
// text and makes the token characters they settle the result (the last call
// adds the token's end); 0 once the token is whole. The result holds only
// these characters, for the page to copy out before the next call.
std::size_t qorvane_encrypt_seal(std::size_t size) {
    Encrypting& run = *last().encrypting;
    std::string& token = last().result;
    if (run.finished) {
        std::string().swap(token);
        return 0;
    }
    const std::string_view text = std::string_view(run.bytes).substr(run.sealed, size);
    const std::size_t room = 2 * text.size() + qorvane::TokenSealer::kSlack;
    if (token.size() < room) token.resize(room);
    std::size_t written = run.sealer->feed(text, token.data());
    run.sealed += text.size();
    if (run.sealed == run.bytes.size()) {
        written += run.sealer->finish(token.data() + written);
        run.finished = true;
    }
    token.resize(written);
    return written;
}

// A token file given piece by piece. First its last bytes (up to 64 KiB)
// to qorvane_decrypt_begin, with the file's size and the password: kAgain
// there means that the file must be given whole, to qorvane_decrypt_file
// (its end holds too few digits, or a byte that no token holds). Then each
// piece in turn to qorvane_decrypt_take (which says kNotOpened at a byte no
// token holds: the rest need not be read), and qorvane_decrypt_end. That
// says kAgain, once, when white space inside the token made its count
// wrong: the pieces are then given again from the first. Each piece's
// buffer is changed.
int qorvane_decrypt_begin(const char* tail, std::size_t tailSize, double fileSize, const char16_t* password,
                          std::size_t passwordUnits) {
    start();
    const qorvane::CodePageText key = typed(password, passwordUnits);
    if (key.refusal) return kNotOpened;
    const auto size = static_cast<std::uint64_t>(fileSize);
    qorvane::TokenTail read = qorvane::readTokenTail(std::string_view(tail, tailSize), size);
    if (read.outcome != qorvane::TokenTail::Outcome::Found) return kAgain;
    Decrypting& run = last().decrypting.emplace();
    run.end = std::move(read.end);
    run.fileSize = size;
    run.password = key.bytes;
    startPass(run);
    return kDone;
}

int qorvane_decrypt_take(char* piece, std::size_t size) {
    Decrypting& run = *last().decrypting;
    qorvane::TokenReader& reader = *run.reader;
    const std::size_t kept = reader.digits(piece, size);
    if (reader.foreign()) return notAToken(*reader.foreign());
    // More characters than the end announced: the file grew while read,
    // and the end's check fails. They are only counted.
    if (reader.characters() > run.end.characters) return kDone;
    last().result.append(reader.read(std::string_view(piece, kept)));
    return kDone;
}

int qorvane_decrypt_end() {
    Decrypting& run = *last().decrypting;
    qorvane::TokenReader& reader = *run.reader;
    if (!reader.endOfInput()) return notAToken(*reader.foreign());
    if (const auto bad = badDigitCount(run.fileSize, reader.characters())) return *bad;
    if (!run.again && qorvane::recount(run.end, reader.characters())) {
        run.again = true;
        startPass(run);
        return kAgain;
    }
    const bool counted = reader.characters() == run.end.characters;
    last().result.append(reader.text(reader.finishRestoring()));
    last().result.append(reader.finishText());
    const bool opened = reader.finished().verified && reader.finished().asAnnounced && counted;
    last().decrypting.reset();
    if (!opened || (last().result.empty() && last().taken == 0)) {
        std::string().swap(last().result);
        return kNotOpened;
    }
    return kDone;
}

// The last call's result: the token's characters, or the restored text in UTF-8.
const char* qorvane_result_data() { return last().result.data(); }
std::size_t qorvane_result_size() { return last().result.size(); }

// The page has copied the result out: it is emptied, its memory kept for
// what comes next. A token file given piece by piece has its restored text
// taken after each piece, so that the module never holds all of it; the
// text is the pieces taken since qorvane_decrypt_begin (or since
// qorvane_decrypt_end said kAgain), and what the result holds after
// qorvane_decrypt_end.
void qorvane_result_taken() {
    last().taken += last().result.size();
    last().result.clear();
}

// The last refusal: its reason (RefusalReason, or -1 for none), the
// character (or the first byte or unit of a malformed one), the characters
// and the bytes or units before it, and which input held it (Where).
int qorvane_refusal_reason() { return last().refusal ? static_cast<int>(last().refusal->reason) : -1; }
std::uint32_t qorvane_refusal_character() { return last().refusal ? last().refusal->character : 0; }
double qorvane_refusal_index() { return last().refusal ? static_cast<double>(last().refusal->index) : 0; }
double qorvane_refusal_offset() { return last().refusal ? static_cast<double>(last().refusal->offset) : 0; }
int qorvane_refusal_where() { return last().where; }

// Why the last token file was no token (kNotAToken): the reason
// (NotATokenReason), the foreign byte's offset (0 for the first) or the
// number of digits, and the foreign byte.
int qorvane_not_token_reason() { return last().notToken.reason; }
double qorvane_not_token_at() { return static_cast<double>(last().notToken.at); }
unsigned qorvane_not_token_byte() { return last().notToken.byte; }

// The character beyond ASCII that `size` bytes begin with, where they are
// one in well-formed UTF-8 (a foreign byte of a token file that starts an
// invisible character pasted into it is named by it, as qorvane-cli names
// it); else 0.
std::uint32_t qorvane_character_at(const char* bytes, std::size_t size) {
    return qorvane::characterAt(std::string_view(bytes, size)).value_or(0);
}

// Gives back the memory of the last result.
void qorvane_release() { start(); }

}  // extern "C"
