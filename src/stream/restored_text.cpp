/*
 * Passes a token's restored bytes out as text, one piece at a time. take() cuts the text at its
 * first zero byte and, unless the form keeps code page bytes, converts the piece to UTF-8 in
 * utf8_; finish() flushes a character cut short at the end. give() counts every byte put out.
 */
#include "stream/restored_text.h"

namespace qorvane {

namespace {

// Each code page byte can become up to 3 UTF-8 bytes, and 16 more cover what finish() flushes:
// 1000 bytes need 3016.
std::size_t utf8RoomFor(std::size_t bytes) { return 3 * bytes + 16; }

}  // namespace

RestoredText::RestoredText(TextForm form, std::size_t longest)
    : form_(form),
      converter_(/*refuseBadBytes=*/form == TextForm::Utf8OrNothing),
      utf8_(form == TextForm::CodePage ? 0 : utf8RoomFor(longest), '\0') {}

std::string_view RestoredText::take(std::string_view restored) {
    // Once a zero byte has ended the text, every later piece gives nothing.
    if (ended_) return {};
    if (const auto zero = restored.find('\0'); zero != std::string_view::npos) {
        restored = restored.substr(0, zero);
        ended_ = true;
    }
    if (form_ == TextForm::CodePage) return give(restored);
    // With Utf8OrNothing, once a byte that spells nothing has stopped the converter, nothing more
    // goes out.
    if (!converter_.ok()) return {};
    if (utf8_.size() < utf8RoomFor(restored.size())) utf8_.resize(utf8RoomFor(restored.size()));
    // An all-ASCII piece may come back as `restored` itself rather than as a view into utf8_.
    return give(converter_.pass(restored, utf8_.data()));
}

std::string_view RestoredText::finish() {
    if (form_ == TextForm::CodePage || !converter_.ok()) return {};
    if (utf8_.size() < utf8RoomFor(0)) utf8_.resize(utf8RoomFor(0));
    const std::size_t size = converter_.finish(utf8_.data());
    return converter_.ok() ? give(std::string_view(utf8_.data(), size)) : std::string_view();
}

std::string_view RestoredText::give(std::string_view text) {
    written_ += text.size();
    return text;
}

}  // namespace qorvane
