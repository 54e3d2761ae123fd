#include "app/handlers.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "app/text_bridge.h"
#include "cipher/decrypt.h"
#include "cipher/encrypt.h"

namespace qorvane::app {

namespace {

// The box's own text, with its line separators; toPlainText() would also
// turn no-break spaces into spaces.
QString textOf(const QPlainTextEdit* box) { return box->document()->toRawText(); }

// Puts the caret after the last character, scrolls it into view and inserts
// the text there, leaving the earlier text as it was.
void appendText(QPlainTextEdit* box, const QString& text) {
    QTextCursor cursor = box->textCursor();
    cursor.movePosition(QTextCursor::End);
    box->setTextCursor(cursor);
    box->ensureCursorVisible();
    box->insertPlainText(text);
}

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

void onEncryptClick(const Boxes& boxes) {
    const Text token = encryptText(toCipherText(textOf(boxes.input)), toCipherText(textOf(boxes.password)));
    const QString shown = QString::fromLatin1(token.data(), static_cast<qsizetype>(token.size()));
    appendText(boxes.log, QString::fromUtf16(kLogPrefix) + shown + QStringLiteral("\r\n"));
    boxes.result->setPlainText(shown);
}

void onDecryptClick(const Boxes& boxes) {
    Text token = toCipherText(textOf(boxes.input));
    token.erase(std::remove_if(token.begin(), token.end(), isAsciiSpace), token.end());
    Text text = decryptToken(token, toCipherText(textOf(boxes.password)));
    boxes.result->setPlainText(text.empty() ? QString::fromUtf16(kDecryptFailed) : fromCipherText(std::move(text)));
}

}  // namespace qorvane::app
