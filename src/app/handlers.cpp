#include "app/handlers.h"

#include "app/text_box.h"
#include "app/text_bridge.h"
#include "cipher/decrypt.h"
#include "cipher/encrypt.h"

namespace qorvane::app {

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
    const Text token = encryptText(text.bytes, password.bytes);
    const auto size = static_cast<qsizetype>(token.size());
    // The log line in three pieces; the log keeps the token at one byte a
    // character, since no one looks at it.
    boxes.log->appendText(QString::fromUtf16(kLogPrefix));
    boxes.log->appendLatin1(QByteArray(token.data(), size));
    boxes.log->appendText(QStringLiteral("\r\n"));
    boxes.result->setText(QString::fromLatin1(token.data(), size));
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
