#include "app/handlers.h"

#include "app/text_box.h"
#include "app/text_bridge.h"
#include "cipher/decrypt.h"
#include "cipher/encrypt.h"

namespace qorvane::app {

namespace {

// The token of the text, made in a byte array of its own that the log then
// keeps as it is, with no copy. The window's large buffers do not ask for
// huge pages: on the virtual machines measured, a huge page was often memory
// the host had yet to back, and a first click in them cost twice what it did
// in ordinary pages.
QByteArray encryptedToken(std::string_view text, std::string_view password) {
    const auto length = static_cast<qsizetype>(tokenLengthOf(text.size()));
    QByteArray token(length, Qt::Uninitialized);
    encryptTextTo(text, password, freshDraws(), token.data());
    return token;
}

}  // namespace

void onEncryptClick(const Boxes& boxes) {
    const CodePageText text = toCipherText(boxes.input->text());
    const CodePageText password = toCipherText(boxes.password->text());
    // A text that cannot travel whole makes no token: it would open to
    // something else.
    if (text.refusal || password.refusal) {
        const bool inText = text.refusal.has_value();
        boxes.result->setText(refusalMessage(inText ? *text.refusal : *password.refusal,
                                             QString::fromUtf16(inText ? kTextName : kPasswordName)));
        return;
    }
    const QByteArray token = encryptedToken(text.bytes, password.bytes);
    // The log line in three pieces; the log keeps the token at one byte a
    // character, since no one looks at it. The result box widens it to
    // UTF-16 straight from those bytes.
    boxes.log->appendText(QString::fromUtf16(kLogPrefix));
    boxes.log->appendLatin1(token);
    boxes.log->appendText(QStringLiteral("\r\n"));
    boxes.result->setLatin1(token);
}

void onDecryptClick(const Boxes& boxes) {
    const CodePageText token = toCipherToken(boxes.input->text());
    const CodePageText password = toCipherText(boxes.password->text());
    Text text;
    // A token or password that cannot travel never came from Encrypt.
    if (!token.refusal && !password.refusal) {
        text = decryptToken(token.bytes, password.bytes);
    }
    boxes.result->setText(text.empty() ? QString::fromUtf16(kDecryptFailed) : fromCipherText(text));
}

}  // namespace qorvane::app
