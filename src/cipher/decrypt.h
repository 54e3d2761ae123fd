// Token and password back to text.
#pragma once

#include <string_view>

#include "cipher/encrypt.h"
#include "values/bytes.h"

namespace qorvane {

// What a token opens to: the restored text (up to its first zero byte), and
// whether the checksum that travelled in the token matches it. A wrong
// password or a damaged token gives verified == false and scrambled text.
struct OpenedToken {
    Text text;
    bool verified;
};

OpenedToken openToken(std::string_view token, std::string_view password, ShufflePath path = ShufflePath::Blocks);

// The restored text. With verify on, a token that does not check out gives
// the empty text; with verify off, whatever the restored bytes spell. The
// empty text is also what the token of the empty text opens to.
Text decryptToken(std::string_view token, std::string_view password, bool verify = true);

}  // namespace qorvane
