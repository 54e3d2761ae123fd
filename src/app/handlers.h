// What the two buttons do.
#pragma once

namespace qorvane::app {

class TextBox;

// The window's text boxes, by their roles.
struct Boxes {
    TextBox* input;     // 编辑框1: text to encrypt, or token to decrypt
    TextBox* password;  // 编辑框3
    TextBox* result;    // 编辑框4
    TextBox* log;       // 编辑框2: one line per token made in this run
};

inline constexpr char16_t kLogPrefix[] = u"加密：";
inline constexpr char16_t kDecryptFailed[] = u"解密失败，请确认密匙是否正确";
// How a refusal names the box it found the character in.
inline constexpr char16_t kTextName[] = u"正文";
inline constexpr char16_t kPasswordName[] = u"密码";

// Encrypts the input under the password: the token goes to the result box
// and, as one more line, to the log. A text or password holding a character
// that cannot travel (or U+0000, or half a surrogate pair) makes no token: the
// result box says which character it is and where.
void onEncryptClick(const Boxes& boxes);

// Opens the token in the input box with the password and shows the text, or
// the failure message when the token does not check out. White space in the
// token (a pasted line break, a mail program's wrapping) is ignored.
void onDecryptClick(const Boxes& boxes);

}  // namespace qorvane::app
