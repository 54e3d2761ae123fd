// A token's restored bytes on their way out as text: cut at the text's
// first zero byte (a text ends there), and converted from the code page to
// UTF-8, or kept as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/code_page.h"

namespace qorvane {

// How a restored text goes out.
enum class TextForm {
    CodePage,      // its bytes as they are
    Utf8,          // converted; bytes that spell nothing become U+FFFD
    Utf8OrNothing  // converted, up to the first byte that spells nothing
};

class RestoredText {
public:
    // The room for converted text is taken at once, for pieces of up to
    // `longest` bytes, so that a run can hold all its memory before it
    // writes; a longer piece grows it.
    RestoredText(TextForm form, std::size_t longest);

    // The text of the next restored bytes: valid until the next call.
    std::string_view take(std::string_view restored);

    // The end of the text: what a character cut short at its end leaves
    // (with Utf8OrNothing: nothing, and the text stops there).
    std::string_view finish();

    bool ended() const { return ended_; }               // at a zero byte
    std::uint64_t written() const { return written_; }  // bytes of text put out
    // With Utf8OrNothing: the restored byte (counted from the first taken)
    // where the text stopped, as it spells nothing.
    std::optional<std::uint64_t> firstBadByte() const { return converter_.firstBadByte(); }

private:
    std::string_view give(std::string_view text);

    TextForm form_;
    CodePageToUtf8 converter_;
    std::string utf8_;
    bool ended_ = false;
    std::uint64_t written_ = 0;
};

}  // namespace qorvane
