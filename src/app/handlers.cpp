#include "app/handlers.h"

#include "app/text_box.h"
#include "app/text_bridge.h"
#include "cipher/decrypt.h"
#include "cipher/encrypt.h"
#include "values/whitespace.h"

namespace qorvane::app {

void onEncryptClick(const Boxes& boxes) {
    const Text token = encryptText(toCipherText(boxes.input->text()), toCipherText(boxes.password->text()));
    const QString shown = QString::fromLatin1(token.data(), static_cast<qsizetype>(token.size()));
    QString line;
    line.reserve(shown.size() + 8);
    line.append(QString::fromUtf16(kLogPrefix)).append(shown).append(QStringLiteral("\r\n"));
    boxes.log->appendText(line);
    boxes.result->setText(shown);
}

void onDecryptClick(const Boxes& boxes) {
    Text token = toCipherText(boxes.input->text());
    dropAsciiWhitespace(token);
    Text text = decryptToken(token, toCipherText(boxes.password->text()));
    boxes.result->setText(text.empty() ? QString::fromUtf16(kDecryptFailed) : fromCipherText(std::move(text)));
}

}  // namespace qorvane::app
