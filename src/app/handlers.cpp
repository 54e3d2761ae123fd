#include "app/handlers.h"

#include <algorithm>

#include "app/text_box.h"
#include "app/text_bridge.h"
#include "cipher/decrypt.h"
#include "cipher/encrypt.h"

namespace qorvane::app {

namespace {

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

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
    token.erase(std::remove_if(token.begin(), token.end(), isAsciiSpace), token.end());
    Text text = decryptToken(token, toCipherText(boxes.password->text()));
    boxes.result->setText(text.empty() ? QString::fromUtf16(kDecryptFailed) : fromCipherText(std::move(text)));
}

}  // namespace qorvane::app
