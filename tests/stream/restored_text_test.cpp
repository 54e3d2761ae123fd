/*
 * Checks `RestoredText`, which turns restored bytes given in pieces into text as its `TextForm`
 * says. The `through` helper feeds each piece to `take`, then calls `finish`, and records the
 * text, the first bad byte and whether a zero byte ended it. One table-driven test covers cutting
 * at a zero byte, code-page-to-UTF-8 conversion with replacement or stopping, and bytes passed as
 * they are.
 */
#include "stream/restored_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qorvane {
namespace {

using namespace std::string_literals;

// The text of restored bytes given in pieces, and where it stopped.
struct Out {
    std::string text;
    // The offset of the byte that stopped the text, counted over all pieces. Empty when nothing
    // stopped it.
    std::optional<std::uint64_t> firstBadByte;
    // Set once a zero byte has cut the text off.
    bool ended;
};

Out through(TextForm form, const std::vector<std::string>& pieces) {
    // 4 is the room first taken. The first case's pieces are longer than it.
    RestoredText restored(form, 4);
    Out out;
    for (const std::string& piece : pieces) out.text += restored.take(piece);
    out.text += restored.finish();
    // `written()` must equal the total of what `take` and `finish` returned.
    EXPECT_EQ(restored.written(), out.text.size());
    out.firstBadByte = restored.firstBadByte();
    out.ended = restored.ended();
    return out;
}

TEST(RestoredText, CutAtTheFirstZeroByteAndConvertedAsItsFormSays) {
    const struct {
        const char* name;
        TextForm form;
        std::vector<std::string> pieces;
        std::string text;
        std::optional<std::uint64_t> firstBadByte;
        bool ended;
    } cases[] = {
        // 中 (D6 D0) cut between two pieces, and pieces longer than the room first taken.
        {"character across pieces",
         TextForm::Utf8OrNothing,
         {"ab\xD6", "\xD0 longer than four"},
         "ab\xE4\xB8\xAD longer than four",
         {},
         false},
        {"zero byte", TextForm::Utf8, {"ab", "c\0de"s, "fg"}, "abc", {}, true},
        {"zero byte, as it is", TextForm::CodePage, {"\xD6\xD0\0\xFF"s}, "\xD6\xD0", {}, true},
        {"bad byte replaced",
         TextForm::Utf8,
         {"a\xFF"
          "b"},
         "a\xEF\xBF\xBD"
         "b",
         {},
         false},
        {"bad byte stops",
         TextForm::Utf8OrNothing,
         {"ab",
          "c\xFF"
          "d"},
         "abc",
         3,
         false},
        {"cut short at the end, replaced", TextForm::Utf8, {"a\xD6"}, "a\xEF\xBF\xBD", {}, false},
        {"cut short at the end, stops", TextForm::Utf8OrNothing, {"a\xD6"}, "a", 1, false},
        {"bytes as they are", TextForm::CodePage, {"a\xFF", "\xD6"}, "a\xFF\xD6", {}, false},
    };
    // Each case is tagged with its name, so a failure says which one.
    for (const auto& c : cases) {
        const Out out = through(c.form, c.pieces);
        EXPECT_EQ(out.text, c.text) << c.name;
        EXPECT_EQ(out.firstBadByte, c.firstBadByte) << c.name;
        EXPECT_EQ(out.ended, c.ended) << c.name;
    }
}

}  // namespace
}  // namespace qorvane
